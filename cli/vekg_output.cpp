// The vekg command: where a picture goes (a file named by -o, or standard
// output by way of a private temporary folder), the --lazy freshness test,
// and the reason a picture cannot be written, worked out from the file and
// its directory when the library gives no reason of its own.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// ---- The private folder of "-o -" ----

// "vekg-PID-XXXXXX": the process id tells a folder whose writer is gone.
const char kFolderPrefix[] = "vekg-";

// What a signal handler removes: set before the handlers are installed.
char g_signalPicture[PATH_MAX];
char g_signalFolder[PATH_MAX];

extern "C" void removeFolderAndDie(int signal)
{
    unlink(g_signalPicture);
    rmdir(g_signalFolder);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// SIGTERM, SIGHUP and SIGINT remove the folder before they end the process;
// a signal ignored from the start (a background job's SIGINT) stays ignored.
void removeFolderOnSignals(const std::string &picture, const std::string &folder)
{
    std::snprintf(g_signalPicture, sizeof g_signalPicture, "%s", picture.c_str());
    std::snprintf(g_signalFolder, sizeof g_signalFolder, "%s", folder.c_str());
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction now, before;
        std::memset(&now, 0, sizeof now);
        now.sa_handler = removeFolderAndDie;
        sigemptyset(&now.sa_mask);
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &now, nullptr);
    }
}

bool processIsGone(long pid)
{
    return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Empties and removes one folder that a killed "-o -" left: this user's own,
// its process gone and its lock free. Only pictures and the library's
// temporaries can be in it.
void removeStaleFolder(int tmpFd, const char *name)
{
    char *end = nullptr;
    long pid = std::strtol(name + sizeof kFolderPrefix - 1, &end, 10);
    if (end == nullptr || *end != '-' || !processIsGone(pid))
        return;
    int fd = openat(tmpFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    DIR *dir = nullptr;
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
        dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (struct dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            unlinkat(dirfd(dir), entry->d_name, 0);
    unlinkat(tmpFd, name, AT_REMOVEDIR);
    closedir(dir);
}

void removeStaleFolders(const char *tmp)
{
    DIR *dir = opendir(tmp);
    if (dir == nullptr)
        return;
    while (struct dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, kFolderPrefix, sizeof kFolderPrefix - 1) == 0)
            removeStaleFolder(dirfd(dir), entry->d_name);
    closedir(dir);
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
    if (tempDir_.empty())
        return;
    unlink(path_.c_str());
    rmdir(tempDir_.c_str());
    close(tempDirLock_);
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
    if (tmp == nullptr || *tmp == '\0')
        tmp = "/tmp";
    removeStaleFolders(tmp);
    char pattern[PATH_MAX];
    std::snprintf(pattern, sizeof pattern, "%s/%s%ld-XXXXXX", tmp, kFolderPrefix, long(getpid()));
    char folder[PATH_MAX];
    std::memcpy(folder, pattern, sizeof folder);
    if (mkdtemp(folder) == nullptr)
        throw Failure{EXIT_NOT_WRITTEN, std::string("cannot create a temporary folder from ") +
                                            pattern + ": " + std::strerror(errno)};
    tempDir_ = folder;
    tempDirLock_ = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempDirLock_ >= 0)
        flock(tempDirLock_, LOCK_EX);
    base_ = tempDir_ + "/picture";
    path_ = outputPath(base_, png_);
    removeFolderOnSignals(path_, tempDir_);
}

void PictureOutput::finish(int32_t result, const std::string &size)
{
    finishPicture(path_, result);
    if (!toStdout_)
        stampPicture(path_, readStart_);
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
