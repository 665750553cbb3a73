// The vekg command: where a picture goes (a file named by -o, or standard
// output, drawn into memory and written out whole), the --lazy freshness
// test, and the reason a picture cannot be written, worked out from the file
// and its directory when the library gives no reason of its own.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

bool endsWith(const char *text, const char *tail)
{
    size_t size = strlen(text);
    size_t n = strlen(tail);
    return size >= n && memcmp(text + size - n, tail, n) == 0;
}

bool newerThan(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

Path directoryOf(const char *path)
{
    Path dir;
    const char *slash = strrchr(path, '/');
    if (slash == nullptr)
        snprintf(dir.text, sizeof dir.text, ".");
    else if (slash == path)
        snprintf(dir.text, sizeof dir.text, "/");
    else
        snprintf(dir.text, sizeof dir.text, "%.*s", static_cast<int>(slash - path), path);
    return dir;
}

// Gives the picture the time taken before its input was read. A picture this
// process may not stamp (another user's file rewritten in place) keeps the
// time of its writing.
void stampPicture(const char *path, const struct timespec &readStart)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = readStart;
    utimensat(AT_FDCWD, path, times, 0);
}

long long millisecondsSince(const struct timespec &start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<long long>(now.tv_sec) - start.tv_sec) * 1000 +
           (static_cast<long long>(now.tv_nsec) - start.tv_nsec) / 1000000;
}

} // namespace

Path outputPath(const char *base, bool png)
{
    Path path;
    snprintf(path.text, sizeof path.text, "%s%s", base, png ? ".png" : ".bmp");
    return path;
}

int checkedBase(const char *command, const char *option, const char *name, bool png, Path &base)
{
    const char *own = png ? ".png" : ".bmp";
    const char *other = png ? ".bmp" : ".png";
    if (name[0] == '\0')
        return failUsage(command, "%s: the output name is empty", option);
    if (endsWith(name, other))
        return failUsage(command, "%s %s: the picture is %s%s", option, name, png ? "PNG" : "BMP",
                         png ? "; add --bmp for a BMP file" : "; leave out --bmp for PNG");
    size_t length = strlen(name) - (endsWith(name, own) ? 4 : 0);
    if (length == 0 || name[length - 1] == '/')
        return failUsage(command, "%s %s: expected a file name, not a directory", option, name);
    if (length > kMaxPath)
        return fail(EXIT_NOT_WRITTEN, "cannot write %.*s%s: %s", static_cast<int>(length), name,
                    own, strerror(ENAMETOOLONG));
    snprintf(base.text, sizeof base.text, "%.*s", static_cast<int>(length), name);
    return EXIT_OK;
}

int openOutput(const char *command, const char *name, bool png, bool cgi, PictureOutput &out)
{
    out = PictureOutput{};
    out.png = png;
    out.cgi = cgi;
    out.toStdout = strcmp(name, "-") == 0;
    // The file system's coarse clock: a file changed after this moment gets
    // this time or a later one.
    clock_gettime(CLOCK_REALTIME_COARSE, &out.readStart);
    if (cgi && !out.toStdout)
        return failUsage(command, "--cgi writes the picture to standard output: use -o -");
    if (!out.toStdout) {
        VEKG_TRY(checkedBase(command, "-o", name, png, out.base));
        out.path = outputPath(out.base.text, png);
    }
    return EXIT_OK;
}

int setCache(const char *command, const char *name, PictureOutput &out)
{
    if (!out.toStdout)
        return failUsage(command,
                         "--cache keeps the picture of -o -: with -o NAME the file is kept");
    VEKG_TRY(checkedBase(command, "--cache", name, out.png, out.base));
    out.path = outputPath(out.base.text, out.png);
    out.cached = true;
    return EXIT_OK;
}

void closeOutput(PictureOutput &out)
{
    VekBufferFree(&out.memory);
}

VekTarget outputTarget(PictureOutput &out)
{
    if (out.toStdout && !out.cached)
        return VekTarget{nullptr, VekBufferWrite, &out.memory, out.png ? 1 : 0};
    return VekTarget{out.base.text, nullptr, nullptr, out.png ? 1 : 0};
}

void prepareOutput(PictureOutput &out)
{
    clock_gettime(CLOCK_MONOTONIC, &out.started);
    // A reader that goes away (a closed web connection) makes the write fail
    // with EPIPE instead of ending the process.
    if (out.toStdout)
        signal(SIGPIPE, SIG_IGN);
}

namespace
{

bool writeCgiHeader(const PictureOutput &out)
{
    return !out.cgi || printf("Content-Type: %s\r\n\r\n", out.png ? "image/png" : "image/bmp") >= 0;
}

// Writes the whole picture, after a CGI header where asked; false with errno set.
bool writeStandardOutput(const PictureOutput &out)
{
    return writeCgiHeader(out) &&
           fwrite(out.memory.data, 1, out.memory.size, stdout) == out.memory.size &&
           fflush(stdout) == 0;
}

int failStandardOutput()
{
    return fail(EXIT_NOT_WRITTEN, "cannot write standard output: %s", strerror(errno));
}

// Copies the open file to standard output.
int copyToStandardOutput(FILE *file, const char *path, long long &bytes)
{
    char buffer[8192];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (fwrite(buffer, 1, got, stdout) != got)
            return failStandardOutput();
        bytes += static_cast<long long>(got);
    }
    if (ferror(file))
        return fail(EXIT_NOT_WRITTEN, "cannot read %s: %s", path, strerror(errno));
    return fflush(stdout) == 0 ? EXIT_OK : failStandardOutput();
}

} // namespace

int sendKept(PictureOutput &out, long long &bytes)
{
    bytes = 0;
    if (!out.cached)
        return EXIT_OK;
    // A reader that goes away makes the write fail with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    // The library renames a whole picture into place: what opens is complete.
    FILE *file = fopen(out.path.text, "rb");
    if (file == nullptr)
        return fail(EXIT_NOT_WRITTEN, "cannot read %s: %s", out.path.text, strerror(errno));
    int status = writeCgiHeader(out) ? copyToStandardOutput(file, out.path.text, bytes)
                                     : failStandardOutput();
    fclose(file);
    return status;
}

int finishOutput(PictureOutput &out, int32_t result, Size size)
{
    long long bytes = 0;
    if (out.toStdout && !out.cached) {
        if (result != 0) {
            const int32_t code = VekLastError();
            return fail(EXIT_NOT_WRITTEN, "cannot draw the picture: %s",
                        code ? strerror(code) : "the library could not draw it");
        }
        if (!writeStandardOutput(out))
            return failStandardOutput();
        bytes = static_cast<long long>(out.memory.size);
    } else {
        VEKG_TRY(finishPicture(out.path.text, result));
        stampPicture(out.path.text, out.readStart);
        struct stat st;
        bytes = stat(out.path.text, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
        if (out.cached)
            VEKG_TRY(sendKept(out, bytes));
    }
    long long ms = millisecondsSince(out.started);
    if (console().verbose)
        fprintf(stderr, "vekg: wrote %s (%dx%d, %lld bytes) in %lld ms\n",
                out.toStdout ? "standard output" : out.path.text, static_cast<int>(size.width),
                static_cast<int>(size.height), bytes, ms);
    return EXIT_OK;
}

bool outputUpToDate(const char *output, const char *const *inputs, size_t inputCount)
{
    struct stat out;
    if (stat(output, &out) != 0 || !S_ISREG(out.st_mode))
        return false;
    for (size_t i = 0; i < inputCount; ++i) {
        struct stat in;
        if (strcmp(inputs[i], "-") == 0 || stat(inputs[i], &in) != 0 || !newerThan(out, in))
            return false;
    }
    return true;
}

const char *whyUnwritable(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return strerror(EISDIR);
        if (access(path, W_OK) != 0)
            return strerror(errno);
        return "";
    }
    if (errno != ENOENT)
        return strerror(errno);
    const Path dir = directoryOf(path);
    if (stat(dir.text, &st) != 0)
        return strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return strerror(ENOTDIR);
    if (access(dir.text, W_OK | X_OK) != 0)
        return strerror(errno);
    return "";
}

int finishPicture(const char *path, int32_t result)
{
    // The library's 0 means the picture is in place; the name may lead
    // elsewhere by now (a link swapped during the draw).
    if (result == 0)
        return EXIT_OK;
    const int32_t code = VekLastError();
    const char *reason = code != 0 ? strerror(code) : whyUnwritable(path);
    if (reason[0] == '\0')
        reason = "the library could not write the picture";
    return fail(EXIT_NOT_WRITTEN, "cannot write %s: %s", path, reason);
}

Console &console()
{
    static Console settings;
    return settings;
}

void warn(const char *format, ...)
{
    if (console().quiet)
        return;
    char message[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(stderr, "vekg: warning: %s\n", message);
}

} // namespace vekgtool
