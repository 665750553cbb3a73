// The vekg command: output names, the --lazy freshness test, and the reason a
// picture cannot be written, worked out from the file and its directory
// (the library reports only that it failed).
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "vekg_tool.h"

namespace vekgtool
{

std::string outputPath(const std::string &base, bool png)
{
    return base + (png ? ".png" : ".bmp");
}

static bool newerThan(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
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

static std::string directoryOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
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
    std::string reason = whyUnwritable(path);
    if (reason.empty())
        reason = "the library could not write the picture (out of memory or a write error)";
    throw Failure{EXIT_NOT_WRITTEN, "cannot write " + path + ": " + reason};
}

} // namespace vekgtool
