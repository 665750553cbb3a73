// The file sink: a picture's bytes into a file, and how they get there without
// a window for a broken, redirected or lost file. It knows no device.
//
// The target is resolved by the kernel (an open, so the kernel's rules for
// symbolic links in shared directories apply), and everything after that is
// relative to the directory it resolved to. The picture is written to an
// unnamed file (O_TMPFILE), or where the file system cannot make one to a
// named temporary ".vekg-<target hash>-<pid>-<random>" held under a lock, and
// fsynced; it is given a name and renamed over the target only after a
// successful close, and the directory is fsynced after the rename. A replaced
// file's mode, owner and group carry over (its ACL and extended attributes do
// not). Where no file can be created beside an existing writable target (a
// read-only directory, a bind-mounted file), the target is rewritten in place,
// which is not atomic.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/sinks.h"

namespace
{

using Route = FileSinkRoute;

const char kTempPrefix[] = ".vekg-";
constexpr int kMaxLinks = 40; // the kernel's own limit of links in one resolution

constexpr FileSinkCalls kOwnCalls{};

// The calls a test stands in for; the C library's own (null) without switches.
const FileSinkCalls &calls(const FileSink *out)
{
    return out->switches ? out->switches->calls : kOwnCalls;
}

// An fsync, which the benchmarks may switch off.
int syncFile(const FileSink *out, int fd)
{
    if (out->switches && !out->switches->fsync)
        return 0;
    return calls(out).fsync ? calls(out).fsync(fd) : fsync(fd);
}

int closeFile(const FileSink *out, FILE *file)
{
    return calls(out).fclose ? calls(out).fclose(file) : std::fclose(file);
}

int changeMode(const FileSink *out, int fd, mode_t mode)
{
    return calls(out).fchmod ? calls(out).fchmod(fd, mode) : fchmod(fd, mode);
}

int linkFile(const FileSink *out, int fromDir, const char *from, int toDir, const char *to,
             int flags)
{
    return calls(out).linkat ? calls(out).linkat(fromDir, from, toDir, to, flags)
                             : linkat(fromDir, from, toDir, to, flags);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Keeps errno across clean-up calls that may change it.
struct SavedErrno {
    int value = errno;
    ~SavedErrno()
    {
        errno = value;
    }
};

// A directory for the *at calls. One this process may search and write but not
// read is opened as a path only: it gets no directory fsync and no clean-up.
int openDirectory(int at, const char *path)
{
    int fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Splits path at its last '/': opens the directory part (".", "/" or the
// prefix) and copies the last component to name.
int openParent(const char *path, char *name)
{
    const char *slash = std::strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    size_t baseLength = std::strlen(base);
    if (baseLength == 0 || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
        errno = EISDIR;
        return -1;
    }
    if (baseLength > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, base, baseLength + 1);
    char dir[kFileSinkMaxPath];
    if (!slash)
        std::strcpy(dir, ".");
    else if (slash == path)
        std::strcpy(dir, "/");
    else
        std::snprintf(dir, sizeof dir, "%.*s", int(slash - path), path);
    return openDirectory(AT_FDCWD, dir);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Follows the symbolic links from (dirFd, name) to the directory entry of the
// file the kernel opened; moves dirFd and name there. The kernel already
// resolved the same chain, so this only finds where it led; a chain that
// changed in between does not end at the opened file and is refused.
bool locateEntry(int &dirFd, char *name, const struct stat &opened)
{
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISLNK(st.st_mode)) {
            if (sameFile(st, opened))
                return true;
            errno = EAGAIN;
            return false;
        }
        char link[PATH_MAX];
        ssize_t n = readlinkat(dirFd, name, link, sizeof link - 1);
        if (n <= 0)
            return false;
        link[n] = '\0';
        char *slash = std::strrchr(link, '/');
        const char *base = slash ? slash + 1 : link;
        if (*base == '\0' || std::strlen(base) > NAME_MAX) {
            errno = EISDIR;
            return false;
        }
        if (slash) {
            const char *dir = link;
            if (slash == link)
                dir = "/";
            else
                *slash = '\0';
            int next = openDirectory(dirFd, dir);
            if (next < 0)
                return false;
            close(dirFd);
            dirFd = next;
        }
        std::memmove(name, base, std::strlen(base) + 1);
    }
    errno = ELOOP;
    return false;
}

// A dangling link at the target: its file is created through the kernel, so
// the link is followed under the kernel's rules, then removed again once its
// place is known, so that nothing is left at the target until the close.
int createThroughLink(int dirFd, const char *name)
{
    return openat(dirFd, name, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
}

bool createdByUs(const struct stat &st)
{
    return st.st_size == 0 && st.st_uid == geteuid();
}

// One attempt at resolving path into out->dirFd, out->name and, for an
// existing target, out->targetFd. False with errno set on failure.
bool resolveOnce(FileSink *out, const char *path, struct stat *target)
{
    out->dirFd = openParent(path, out->name);
    if (out->dirFd < 0)
        return false;
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = openat(out->dirFd, out->name, flags);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        struct stat st;
        if (fstatat(out->dirFd, out->name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT; // nothing there: a new file in this directory
        if (!S_ISLNK(st.st_mode)) {
            errno = EAGAIN; // created meanwhile
            return false;
        }
        fd = createThroughLink(out->dirFd, out->name);
        created = fd >= 0;
    }
    if (fd < 0)
        return false;
    if (fstat(fd, target) != 0 || !S_ISREG(target->st_mode)) {
        SavedErrno keep;
        keep.value = S_ISREG(target->st_mode) ? errno : EINVAL;
        close(fd);
        return false;
    }
    if (calls(out).targetOpened)
        calls(out).targetOpened();
    if (!locateEntry(out->dirFd, out->name, *target)) {
        SavedErrno keep;
        close(fd);
        return false;
    }
    if (created && createdByUs(*target)) {
        unlinkat(out->dirFd, out->name, 0);
        close(fd);
        return true;
    }
    out->targetFd = fd;
    return true;
}

bool resolveTarget(FileSink *out, const char *path, struct stat *target)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (resolveOnce(out, path, target))
            return true;
        SavedErrno keep;
        closeFd(out->dirFd);
        closeFd(out->targetFd);
        if (keep.value != EAGAIN)
            return false;
    }
    return false;
}

// The part of every temporary's name that ties it to its target:
// ".vekg-" and eight hex digits of a hash of the target's name.
void tempStem(const char *name, char *out, size_t outSize)
{
    uint32_t h = 2166136261u;
    for (const char *p = name; *p; ++p)
        h = (h ^ uint8_t(*p)) * 16777619u;
    std::snprintf(out, outSize, "%s%08x-", kTempPrefix, unsigned(h));
}

void makeTempName(FileSink *out, char *name, size_t nameSize)
{
    char stem[32];
    tempStem(out->name, stem, sizeof stem);
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t mix = (uint64_t(ts.tv_nsec) << 8) ^ uint64_t(ts.tv_sec) ^ ++out->tempCounter;
    mix *= 0x9E3779B97F4A7C15ull;
    std::snprintf(name, nameSize, "%s%ld-%08x", stem, long(getpid()), unsigned(mix >> 32));
}

// The process id in a temporary's name after its stem; 0 when it has none.
long writerOf(const char *entry, size_t stemLength)
{
    char *end = nullptr;
    long pid = std::strtol(entry + stemLength, &end, 10);
    return end && *end == '-' && pid > 0 ? pid : 0;
}

bool writerIsGone(long pid)
{
    return pid == long(getpid()) || (kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

// Removes the temporaries that a killed or crashed writer left for this
// target. A writer holds a lock on its temporary from creation to rename, and
// its process id is in the name: a temporary is removed only when its writer
// is gone and nobody holds its lock (the lock also covers a reused id and a
// writer in another pid namespace), and only when it is this user's own.
void removeStaleEntry(FileSink *out, const char *entry, size_t stemLength)
{
    long pid = writerOf(entry, stemLength);
    if (pid == 0 || !writerIsGone(pid))
        return;
    int t = openat(out->dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (t >= 0 && fstat(t, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(t, LOCK_EX | LOCK_NB) == 0)
        unlinkat(out->dirFd, entry, 0);
    closeFd(t);
}

// The directory is read with getdents64 into a buffer of our own: opendir
// would allocate behind the platform allocator's back.
void removeStaleTemporaries(FileSink *out)
{
    char stem[32];
    tempStem(out->name, stem, sizeof stem);
    const size_t stemLength = std::strlen(stem);
    int fd = openat(out->dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) char buffer[2048];
    long n;
    while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < n;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
            unsigned short reclen;
            std::memcpy(&reclen, buffer + at + 16, sizeof reclen);
            if (reclen == 0)
                break;
            const char *entry = buffer + at + 19;
            if (std::strncmp(entry, stem, stemLength) == 0)
                removeStaleEntry(out, entry, stemLength);
            at += reclen;
        }
    }
    closeFd(fd);
}

void removeNamedTemp(FileSink *out)
{
    if (out->tempName[0])
        unlinkat(out->dirFd, out->tempName, 0);
    out->tempName[0] = '\0';
}

// The mode a new file is created with: the replaced file's, so that it is
// never wider, even for a moment, than the file it replaces.
mode_t creationMode(FileSink *out)
{
    return out->replacing ? out->mode & 0777 : 0666;
}

// A named temporary beside the target, locked for as long as it exists.
int createNamedTemp(FileSink *out)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        makeTempName(out, out->tempName, sizeof out->tempName);
        int fd = openat(out->dirFd, out->tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        creationMode(out));
        if (fd >= 0) {
            flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    out->tempName[0] = '\0';
    return -1;
}

bool unnamedUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

bool cannotCreateHere(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The mount id of an open file from its file handle; 0 where the file system
// gives none. Older kernels (and emulators) lack statx's mount id.
int mountIdOf(int fd)
{
    struct {
        struct file_handle head;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle;
    handle.head.handle_bytes = MAX_HANDLE_SZ;
    int id = 0;
    if (name_to_handle_at(fd, "", &handle.head, &id, AT_EMPTY_PATH) != 0 && errno != EOVERFLOW)
        return 0;
    return id;
}

// A target that is a mount point of its own (a bind-mounted file) cannot be
// renamed over. Its mount differs from its directory's; where the kernel
// does not tell the mount, a different device shows the other file system.
bool isMountPoint(int fileFd, int dirFd)
{
#ifdef STATX_MNT_ID
    struct statx fx, dx;
    if (statx(fileFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &fx) == 0 &&
        statx(dirFd, "", AT_EMPTY_PATH, STATX_MNT_ID, &dx) == 0 &&
        (fx.stx_mask & dx.stx_mask & STATX_MNT_ID) && fx.stx_mnt_id != 0 && dx.stx_mnt_id != 0)
        return fx.stx_mnt_id != dx.stx_mnt_id;
#endif
    const int fileMount = mountIdOf(fileFd), dirMount = mountIdOf(dirFd);
    if (fileMount != 0 && dirMount != 0)
        return fileMount != dirMount;
    struct stat f, d;
    return fstat(fileFd, &f) == 0 && fstat(dirFd, &d) == 0 && f.st_dev != d.st_dev;
}

void rememberTarget(FileSink *out, const struct stat &target)
{
    out->replacing = out->targetFd >= 0;
    out->mode = target.st_mode & 0777;
    out->uid = target.st_uid;
    out->gid = target.st_gid;
}

// The replaced file's owner and group carry over where the process may set
// them, and its mode (which the umask narrowed at creation) always; a new
// file keeps 0666 less the umask from its creation. False when the mode
// cannot be set.
bool keepOwnerAndMode(FileSink *out, int fd)
{
    if (!out->replacing)
        return true;
    if (out->uid != geteuid() || out->gid != getegid()) {
        if (fchown(fd, out->uid, out->gid) != 0 && fchown(fd, uid_t(-1), out->gid) != 0) {
            // Not permitted: the new file keeps this process's owner and group.
        }
    }
    return changeMode(out, fd, out->mode) == 0;
}

// Opens the file the picture is written to; -1 with errno set.
int openOutputFd(FileSink *out)
{
    const bool exists = out->targetFd >= 0;
    if (exists && isMountPoint(out->targetFd, out->dirFd)) {
        out->route = Route::InPlace;
        return dup(out->targetFd);
    }
    int fd = -1;
    const bool unnamed = !out->switches || out->switches->unnamedTemporaries;
    if (unnamed) {
        // Readable too: where it cannot be given a name, it is copied to a named one.
        fd = openat(out->dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, creationMode(out));
        out->route = Route::Unnamed;
    }
    if (fd < 0 && (!unnamed || unnamedUnsupported(errno))) {
        fd = createNamedTemp(out);
        out->route = Route::Named;
    }
    if (fd < 0 && exists && cannotCreateHere(errno)) {
        out->route = Route::InPlace;
        return dup(out->targetFd);
    }
    if (fd >= 0 && !keepOwnerAndMode(out, fd)) {
        SavedErrno keep;
        closeFd(fd);
        if (out->route == Route::Named)
            removeNamedTemp(out);
    }
    return fd;
}

void resetOutput(FileSink *out)
{
    closeFd(out->dirFd);
    closeFd(out->targetFd);
    out->route = Route::None;
    out->name[0] = '\0';
    out->tempName[0] = '\0';
    out->replacing = false;
}

// Links the unnamed file through the name /proc gives its descriptor, and
// checks that the name led to this very file: where /proc is a plain folder
// (a chroot), self/fd/N may lead anywhere.
bool linkThroughProc(FileSink *out, int fd, const struct stat &written)
{
    char proc[PATH_MAX];
    std::snprintf(proc, sizeof proc, "%s/%d",
                  calls(out).procFds ? calls(out).procFds : "/proc/self/fd", fd);
    if (linkFile(out, AT_FDCWD, proc, out->dirFd, out->tempName, AT_SYMLINK_FOLLOW) != 0)
        return false;
    struct stat linked;
    if (fstatat(out->dirFd, out->tempName, &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(linked, written))
        return true;
    unlinkat(out->dirFd, out->tempName, 0);
    errno = EXDEV;
    return false;
}

// Gives the closed unnamed file (still open as fd) a temporary name, directly
// or, where the kernel refuses AT_EMPTY_PATH to a process without
// CAP_DAC_READ_SEARCH (before Linux 6.10), through /proc.
bool linkUnnamed(FileSink *out, int fd)
{
    struct stat written;
    if (fstat(fd, &written) != 0)
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        makeTempName(out, out->tempName, sizeof out->tempName);
        if (linkFile(out, fd, "", out->dirFd, out->tempName, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST && linkThroughProc(out, fd, written))
            return true;
        if (errno != EEXIST) // taken: try another name
            break;
    }
    out->tempName[0] = '\0';
    return false;
}

// Where the unnamed file cannot be given a name, its picture is copied to a
// named temporary (with the target's owner and mode), which then holds the
// lock in place of the unnamed one. The descriptor kept becomes the copy's.
bool copyToNamedTemp(FileSink *out, int &keep)
{
    int fd = createNamedTemp(out);
    if (fd < 0)
        return false;
    bool ok = keepOwnerAndMode(out, fd);
    char buffer[8192];
    off_t at = 0;
    ssize_t n = 0;
    while (ok && (n = pread(keep, buffer, sizeof buffer, at)) > 0) {
        ok = write(fd, buffer, size_t(n)) == n;
        at += n;
    }
    ok = ok && n == 0 && syncFile(out, fd) == 0;
    if (!ok) {
        SavedErrno saved;
        close(fd);
        removeNamedTemp(out);
        return false;
    }
    close(keep);
    keep = fd;
    return true;
}

// A file system that cannot sync a directory has nothing to sync; a
// directory opened as a path only cannot be synced.
bool syncDirectory(FileSink *out)
{
    return syncFile(out, out->dirFd) == 0 || errno == EINVAL || errno == EBADF;
}

// Writes everything down, closes, and only then gives the picture its name.
bool publish(FileSink *out, FILE *file)
{
    const int fd = fileno(file);
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    if (ok && out->route == Route::InPlace) {
        off_t end = ftello(file);
        ok = end >= 0 && ftruncate(fd, end) == 0;
    }
    ok = ok && syncFile(out, fd) == 0;
    // A temporary stays open up to the rename: the unnamed one to be linked,
    // the named one to keep its lock.
    int keep = ok && out->route != Route::InPlace ? dup(fd) : -1;
    ok = ok && (out->route == Route::InPlace || keep >= 0);
    ok = closeFile(out, file) == 0 && ok;
    if (ok && out->route == Route::Unnamed)
        ok = linkUnnamed(out, keep) || copyToNamedTemp(out, keep);
    if (ok && out->route != Route::InPlace)
        ok = renameat(out->dirFd, out->tempName, out->dirFd, out->name) == 0;
    if (ok && out->route != Route::InPlace)
        out->tempName[0] = '\0';
    closeFd(keep);
    return ok && syncDirectory(out);
}

} // namespace

int32_t FileSinkOpen(FileSink *out, const char *path)
{
    resetOutput(out);
    struct stat target;
    if (!resolveTarget(out, path, &target)) {
        FileSinkDiscard(out);
        return -1;
    }
    rememberTarget(out, target);
    removeStaleTemporaries(out);
    int fd = openOutputFd(out);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        {
            SavedErrno keep;
            closeFd(fd);
        }
        FileSinkDiscard(out);
        return -1;
    }
    out->file = file;
    return 0;
}

int32_t FileSinkFinish(FileSink *out, bool written)
{
    // A picture not written completely is never published: the discard closes
    // its file. A published one's file is closed already; the discard then
    // removes what is left (a temporary the rename did not take) and keeps errno.
    bool ok = false;
    if (written) {
        ok = publish(out, out->file);
        out->file = nullptr;
    }
    FileSinkDiscard(out);
    return ok ? 0 : -1;
}

void FileSinkDiscard(FileSink *out)
{
    SavedErrno keep; // the failure's errno, whatever the clean-up leaves
    if (out->file)
        closeFile(out, out->file);
    out->file = nullptr;
    removeNamedTemp(out);
    resetOutput(out);
}

namespace
{

int32_t writeFile(void *context, const void *data, size_t size)
{
    return SinkWriteStream(static_cast<FileSink *>(context)->file, data, size, nullptr);
}

int32_t writeFileWithFaults(void *context, const void *data, size_t size)
{
    FileSink *out = static_cast<FileSink *>(context);
    return SinkWriteStream(out->file, data, size, &out->switches->writeFaultBudget);
}

} // namespace

SinkWriteFn FileSinkWriter(const FileSink *out)
{
    return out->switches && out->switches->writeFaultBudget >= 0 ? writeFileWithFaults : writeFile;
}

int32_t SinkWriteStream(FILE *stream, const void *data, size_t size, int64_t *faultBudget)
{
    size_t allowed = size;
    if (faultBudget && *faultBudget >= 0) {
        if (uint64_t(*faultBudget) < size)
            allowed = size_t(*faultBudget);
        *faultBudget -= int64_t(allowed);
    }
    size_t written = allowed ? std::fwrite(data, 1, allowed, stream) : 0;
    if (written == size)
        return 0;
    // The fault budget stands for a full disk.
    errno = written < allowed && errno ? errno : ENOSPC;
    return -1;
}
