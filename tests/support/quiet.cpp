/*
 * Points descriptors 1 and 2 at one unlinked temporary file and reads it back from the start once
 * finish has restored the saved descriptors.
 */
#include "support/quiet.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

OutputCapture::OutputCapture()
{
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/vekg-output-XXXXXX";
    file_ = mkstemp(&name[0]);
    if (file_ < 0)
        throw std::runtime_error("mkstemp failed");
    unlink(name.c_str());
    // Empties the stdio buffers first, or earlier text would land in the capture.
    std::fflush(nullptr);
    for (int fd : {1, 2}) {
        saved_[fd - 1] = dup(fd);
        dup2(file_, fd);
    }
}

OutputCapture::~OutputCapture()
{
    finish();
}

std::string OutputCapture::finish()
{
    // A second call, such as the destructor's after an explicit finish, returns nothing.
    if (file_ < 0)
        return std::string();
    std::fflush(nullptr);
    for (int fd : {1, 2}) {
        dup2(saved_[fd - 1], fd);
        close(saved_[fd - 1]);
    }
    std::string text;
    char buf[256];
    ssize_t n;
    lseek(file_, 0, SEEK_SET);
    while ((n = read(file_, buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(file_);
    file_ = -1;
    return text;
}
