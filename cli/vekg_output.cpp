// The vekg command: where a picture goes (a file named by -o, or standard
// output, drawn into memory and written out whole), the --lazy freshness
// test, and the reason a picture cannot be written, worked out from the file
// and its directory when the library gives no reason of its own.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vekg_tool.h"

namespace vekgtool
{

namespace
{

bool endsWith(const std::string &text, const char *tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool newerThan(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

std::string directoryOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Gives the picture the time taken before its input was read. A picture this
// process may not stamp (another user's file rewritten in place) keeps the
// time of its writing.
void stampPicture(const std::string &path, const struct timespec &readStart)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = readStart;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

std::string outputPath(const std::string &base, bool png)
{
    return base + (png ? ".png" : ".bmp");
}

std::string checkedBase(const std::string &command, const std::string &option,
                        const std::string &name, bool png)
{
    const char *own = png ? ".png" : ".bmp";
    const char *other = png ? ".bmp" : ".png";
    if (name.empty())
        failUsage(command, option + ": the output name is empty");
    if (endsWith(name, other))
        failUsage(command, option + " " + name + ": the picture is " + (png ? "PNG" : "BMP") +
                               (png ? "; add --bmp for a BMP file" : "; leave out --bmp for PNG"));
    std::string base = endsWith(name, own) ? name.substr(0, name.size() - 4) : name;
    if (base.empty() || base.back() == '/')
        failUsage(command, option + " " + name + ": expected a file name, not a directory");
    return base;
}

PictureOutput::PictureOutput(const std::string &command, const std::string &name, bool png,
                             bool cgi)
    : png_(png), cgi_(cgi), toStdout_(name == "-")
{
    // The file system's coarse clock: a file changed after this moment gets
    // this time or a later one.
    clock_gettime(CLOCK_REALTIME_COARSE, &readStart_);
    if (cgi && !toStdout_)
        failUsage(command, "--cgi writes the picture to standard output: use -o -");
    if (!toStdout_) {
        base_ = checkedBase(command, "-o", name, png);
        path_ = outputPath(base_, png);
    }
}

PictureOutput::~PictureOutput()
{
    VekBufferFree(&memory_);
}

std::string PictureOutput::shownName() const
{
    return toStdout_ ? std::string("standard output") : path_;
}

VekTarget PictureOutput::target()
{
    if (toStdout_)
        return VekTarget{nullptr, VekBufferWrite, &memory_, png_ ? 1 : 0};
    return VekTarget{base_.c_str(), nullptr, nullptr, png_ ? 1 : 0};
}

void PictureOutput::prepare()
{
    started_ = std::chrono::steady_clock::now();
    // A reader that goes away (a closed web connection) makes the write fail
    // with EPIPE instead of ending the process.
    if (toStdout_)
        std::signal(SIGPIPE, SIG_IGN);
}

// Writes the whole picture, after a CGI header where asked; false with errno set.
bool PictureOutput::writeStandardOutput() const
{
    if (cgi_ && std::printf("Content-Type: %s\r\n\r\n", png_ ? "image/png" : "image/bmp") < 0)
        return false;
    return std::fwrite(memory_.data, 1, memory_.size, stdout) == memory_.size &&
           std::fflush(stdout) == 0;
}

void PictureOutput::finish(int32_t result, const std::string &size)
{
    long long bytes = 0;
    if (toStdout_) {
        if (result != 0) {
            const int32_t code = VekLastError();
            throw Failure{EXIT_NOT_WRITTEN,
                          std::string("cannot draw the picture: ") +
                              (code ? std::strerror(code) : "the library could not draw it")};
        }
        if (!writeStandardOutput())
            throw Failure{EXIT_NOT_WRITTEN,
                          std::string("cannot write standard output: ") + std::strerror(errno)};
        bytes = static_cast<long long>(memory_.size);
    } else {
        finishPicture(path_, result);
        stampPicture(path_, readStart_);
        struct stat st;
        bytes = stat(path_.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    }
    auto elapsed = std::chrono::steady_clock::now() - started_;
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (console().verbose)
        std::fprintf(stderr, "vekg: wrote %s (%s, %lld bytes) in %lld ms\n", shownName().c_str(),
                     size.c_str(), bytes, ms);
}

bool outputUpToDate(const std::string &output, const std::vector<std::string> &inputs)
{
    struct stat out;
    if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode))
        return false;
    for (const std::string &input : inputs) {
        struct stat in;
        if (input == "-" || stat(input.c_str(), &in) != 0 || !newerThan(out, in))
            return false;
    }
    return true;
}

std::string whyUnwritable(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return std::strerror(EISDIR);
        if (access(path.c_str(), W_OK) != 0)
            return std::strerror(errno);
        return std::string();
    }
    if (errno != ENOENT)
        return std::strerror(errno);
    std::string dir = directoryOf(path);
    if (stat(dir.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return std::strerror(ENOTDIR);
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::string();
}

void finishPicture(const std::string &path, int32_t result)
{
    // The library's 0 means the picture is in place; the name may lead
    // elsewhere by now (a link swapped during the draw).
    if (result == 0)
        return;
    const int32_t code = VekLastError();
    std::string reason = code != 0 ? std::strerror(code) : whyUnwritable(path);
    if (reason.empty())
        reason = "the library could not write the picture";
    throw Failure{EXIT_NOT_WRITTEN, "cannot write " + path + ": " + reason};
}

Console &console()
{
    static Console settings;
    return settings;
}

void warn(const std::string &message)
{
    if (!console().quiet)
        std::fprintf(stderr, "vekg: warning: %s\n", message.c_str());
}

} // namespace vekgtool
