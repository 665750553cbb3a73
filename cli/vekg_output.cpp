// The vekg command: where a picture goes (a file named by -o, or standard
// output by way of a private temporary folder), the --lazy freshness test,
// and the reason a picture cannot be written, worked out from the file and
// its directory when the library gives no reason of its own.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Copies the file to standard output; false with errno set on a failure.
bool copyToStandardOutput(const std::string &path)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, stdout) == n;
    ok = ok && !std::ferror(in);
    int savedErrno = errno;
    std::fclose(in);
    errno = savedErrno;
    return ok;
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
    if (cgi && !toStdout_)
        failUsage(command, "--cgi writes the picture to standard output: use -o -");
    if (!toStdout_) {
        base_ = checkedBase(command, "-o", name, png);
        path_ = outputPath(base_, png);
    }
}

PictureOutput::~PictureOutput()
{
    if (tempDir_.empty())
        return;
    unlink(path_.c_str());
    rmdir(tempDir_.c_str());
}

std::string PictureOutput::shownName() const
{
    return toStdout_ ? std::string("standard output") : path_;
}

void PictureOutput::prepare()
{
    started_ = std::chrono::steady_clock::now();
    if (!toStdout_)
        return; // the library resolves and checks the target itself
    // A reader that goes away (a closed web connection) makes the copy fail
    // with EPIPE instead of ending the process, so the folder is still removed.
    std::signal(SIGPIPE, SIG_IGN);
    // A folder of its own keeps the picture away from other users and from
    // other runs (several CGI requests may draw at once).
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vekg.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw Failure{EXIT_NOT_WRITTEN, "cannot create a temporary folder from " + pattern + ": " +
                                            std::strerror(errno)};
    tempDir_ = buffer.data();
    base_ = tempDir_ + "/picture";
    path_ = outputPath(base_, png_);
}

void PictureOutput::finish(int32_t result, const std::string &size)
{
    finishPicture(path_, result);
    struct stat st;
    long long bytes = stat(path_.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    if (toStdout_) {
        if (cgi_)
            std::printf("Content-Type: %s\r\n\r\n", png_ ? "image/png" : "image/bmp");
        if (!copyToStandardOutput(path_) || std::fflush(stdout) != 0)
            throw Failure{EXIT_NOT_WRITTEN,
                          std::string("cannot write standard output: ") + std::strerror(errno)};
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
    struct stat st;
    if (result == 0 && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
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
