// How a picture reaches its file under attack and failure: symbolic links
// planted or swapped by another user, a close that fails, a file system that
// fills during the write, a process killed at any moment, a replaced file's
// mode and owner, read-only directories and permissions as a user without
// privileges. Each case runs with unnamed files and with named temporaries.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "include/vekg.h"
#include "support/files.h"

namespace
{

const std::vector<uint8_t> kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
// Longer than any picture here: a rewrite in place that keeps its tail shows.
const std::vector<uint8_t> kLongEarlier(20000, 'L');
constexpr uid_t kNobody = 65534;
constexpr int kSkip = 77;

struct Outcome {
    int32_t status;
    int error;
};

// Draws a w x h BMP picture at base + ".bmp"; the close status and the reason.
Outcome drawPicture(const std::string &base, int32_t w = 16, int32_t h = 12)
{
    GC *gc = grInit(base.c_str(), w, h, 0);
    if (!gc)
        return {-1, VekLastError()};
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GDrawLineCoord(gc, 0, 0, w - 1, h - 1);
    grClose(gc);
    return {BmpLastCloseStatus(), VekLastError()};
}

std::vector<uint8_t> referencePicture(int32_t w = 16, int32_t h = 12)
{
    TempDir scratch;
    drawPicture(scratch.file("ref"), w, h);
    return readFile(scratch.file("ref.bmp"));
}

std::vector<std::string> temporariesIn(const std::string &dir)
{
    std::vector<std::string> found;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, ".vekg-", 6) == 0)
                found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

std::string linkText(const std::string &path)
{
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Runs every test body once with unnamed files and once with named temporaries.
class SafeWrites : public ::testing::TestWithParam<bool>
{
  protected:
    TempDir dir;
    void SetUp() override
    {
        BmpUseUnnamedTemporaries(GetParam() ? 1 : 0);
    }
    void TearDown() override
    {
        BmpUseUnnamedTemporaries(1);
        BmpSetCloseFault(0);
        BmpSetFileCalls(nullptr);
        BmpSetWriteFaultAfter(-1);
    }
};

INSTANTIATE_TEST_SUITE_P(Routes, SafeWrites, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return std::string(p.param ? "Unnamed" : "Named");
                         });

int runInChild(int (*body)(const std::string &), const std::string &arg)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // An exception must end the child here, not run the rest of the suite in it.
        int rc = 1;
        try {
            rc = body(arg);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "in the child: %s\n", e.what());
        }
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_P(SafeWrites, FailingCloseLeavesNoFileAndKeepsTheEarlierOne)
{
    BmpSetCloseFault(1);
    Outcome fresh = drawPicture(dir.file("new"));
    EXPECT_EQ(fresh.status, -1);
    EXPECT_EQ(fresh.error, EIO);
    EXPECT_TRUE(dir.list().empty()) << "nothing may appear at a new target";

    writeFile(dir.file("old.bmp"), kEarlier);
    Outcome replaced = drawPicture(dir.file("old"));
    EXPECT_EQ(replaced.status, -1);
    EXPECT_EQ(replaced.error, EIO);
    EXPECT_EQ(readFile(dir.file("old.bmp")), kEarlier);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"old.bmp"});

    BmpSetCloseFault(0);
    EXPECT_EQ(drawPicture(dir.file("old")).status, 0);
    EXPECT_EQ(readFile(dir.file("old.bmp")), referencePicture());
}

TEST_P(SafeWrites, ReplacedFileKeepsModeOwnerAndItsOtherLinksKeepTheOldPicture)
{
    const std::string target = dir.file("pic.bmp");
    const bool root = geteuid() == 0;
    // Owner and group told apart: both differing, swapped, only one differing.
    struct Owner {
        uid_t uid;
        gid_t gid;
    };
    std::vector<Owner> owners = {{geteuid(), getegid()}};
    if (root)
        owners = {{1234, 5678}, {5678, 1234}, {0, 5678}, {1234, 0}};
    for (const Owner &owner : owners) {
        const std::string what = std::to_string(owner.uid) + ":" + std::to_string(owner.gid);
        writeFile(target, kEarlier);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        ASSERT_EQ(chown(target.c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(link(target.c_str(), dir.file("hard").c_str()), 0);

        mode_t old = umask(022);
        Outcome o = drawPicture(dir.file("pic"));
        umask(old);
        ASSERT_EQ(o.status, 0) << what;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
        EXPECT_EQ(st.st_uid, owner.uid) << what;
        EXPECT_EQ(st.st_gid, owner.gid) << what;
        EXPECT_EQ(st.st_nlink, 1u) << what << ": a new file, not the old one rewritten";
        EXPECT_EQ(readFile(target), referencePicture()) << what;
        EXPECT_EQ(readFile(dir.file("hard")), kEarlier) << what;
        ASSERT_EQ(unlink(dir.file("hard").c_str()), 0);
    }
    if (!root)
        std::printf("owner carry-over not checked: needs root to give a file away\n");
}

// The file calls a test stands in for, recorded; each test sets what it needs.
struct CallLog {
    int failFsyncOfFile = 0; // errno for the file's fsync; 0: the real one
    int failFchmod = 0;
    int refuseEmptyPath = 0; // errno for linkat with AT_EMPTY_PATH; 0: the real one
    int takenNames = 0;      // so many linkat calls first find their name taken
    std::string target;      // the picture's path, to see when it is renamed
    mode_t createdMode = 0;  // the temporary's mode before its fchmod
    int fileSyncs = 0;       // fsyncs of a complete picture before it was renamed
    int lateFileSyncs = 0;   // fsyncs of the file after it was renamed
    int directorySyncs = 0;  // of the directory, once the picture was in place
    int procLinks = 0;       // links through the /proc name that succeeded
    size_t pictureSize = 0;
    std::string swapLink, swapA, swapB; // targetOpened points swapLink at swapA, swapB in turn
    int swaps = 0;
};
CallLog g_log;

ino_t inodeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

int recordFsync(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    const bool renamed = inodeOf(g_log.target) == st.st_ino;
    if (S_ISDIR(st.st_mode)) {
        g_log.directorySyncs += inodeOf(g_log.target) != 0;
    } else {
        if (g_log.failFsyncOfFile) {
            errno = g_log.failFsyncOfFile;
            return -1;
        }
        g_log.lateFileSyncs += renamed;
        g_log.fileSyncs += !renamed && size_t(st.st_size) == g_log.pictureSize;
    }
    return fsync(fd);
}

int recordFchmod(int fd, mode_t mode)
{
    struct stat st;
    if (fstat(fd, &st) == 0)
        g_log.createdMode = st.st_mode & 07777;
    if (g_log.failFchmod) {
        errno = g_log.failFchmod;
        return -1;
    }
    return fchmod(fd, mode);
}

int recordLinkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    if (g_log.takenNames > 0) {
        --g_log.takenNames;
        errno = EEXIST;
        return -1;
    }
    if ((flags & AT_EMPTY_PATH) && g_log.refuseEmptyPath) {
        errno = g_log.refuseEmptyPath;
        return -1;
    }
    int r = linkat(fromDir, from, toDir, to, flags);
    g_log.procLinks += r == 0 && (flags & AT_SYMLINK_FOLLOW);
    return r;
}

void swapLinkTarget()
{
    unlink(g_log.swapLink.c_str());
    const std::string &to = g_log.swaps++ % 2 == 0 ? g_log.swapB : g_log.swapA;
    if (symlink(to.c_str(), g_log.swapLink.c_str()) != 0)
        std::fprintf(stderr, "cannot swap the link\n");
}

// Installs the recording calls for one test and returns them; the fixture's
// TearDown takes them away.
BmpFileCalls recordCalls(const std::string &target)
{
    BmpSetFileCalls(nullptr);
    const size_t size = referencePicture().size();
    g_log = CallLog();
    g_log.target = target;
    g_log.pictureSize = size;
    BmpFileCalls calls;
    calls.fsync = recordFsync;
    calls.fchmod = recordFchmod;
    calls.linkat = recordLinkat;
    BmpSetFileCalls(&calls);
    return calls;
}

// The picture is complete and synced before it gets its name, and its
// directory is synced once it has.
TEST_P(SafeWrites, PictureIsSyncedBeforeTheRenameAndItsDirectoryAfter)
{
    for (bool replacing : {false, true}) {
        if (replacing)
            writeFile(dir.file("pic.bmp"), kEarlier);
        recordCalls(dir.file("pic.bmp"));
        ASSERT_EQ(drawPicture(dir.file("pic")).status, 0);
        EXPECT_EQ(g_log.fileSyncs, 1) << "replacing " << replacing;
        EXPECT_EQ(g_log.lateFileSyncs, 0) << "replacing " << replacing;
        EXPECT_EQ(g_log.directorySyncs, 1) << "replacing " << replacing;
        EXPECT_EQ(readFile(dir.file("pic.bmp")), referencePicture());
    }
}

// A call that fails as on a failing disk publishes nothing: the earlier
// picture stays, with the call's reason, and no temporary is left.
TEST_P(SafeWrites, FailingFileCallsKeepTheEarlierPicture)
{
    struct Case {
        const char *what;
        int CallLog::*fault;
        int error;
    };
    const Case cases[] = {
        {"fsync of the file", &CallLog::failFsyncOfFile, EIO},
        {"fchmod of the temporary", &CallLog::failFchmod, EPERM},
    };
    for (const Case &c : cases) {
        writeFile(dir.file("pic.bmp"), kEarlier);
        recordCalls(dir.file("pic.bmp"));
        g_log.*c.fault = c.error;
        Outcome o = drawPicture(dir.file("pic"));
        EXPECT_EQ(o.status, -1) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
        EXPECT_EQ(readFile(dir.file("pic.bmp")), kEarlier) << c.what;
        EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.bmp"}) << c.what;
    }
}

// A temporary is never wider than the file it replaces, not even before its
// mode is set.
TEST_P(SafeWrites, TemporaryIsCreatedWithTheReplacedFilesMode)
{
    writeFile(dir.file("pic.bmp"), kEarlier);
    ASSERT_EQ(chmod(dir.file("pic.bmp").c_str(), 0600), 0);
    recordCalls(dir.file("pic.bmp"));
    mode_t old = umask(0);
    Outcome o = drawPicture(dir.file("pic"));
    umask(old);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(g_log.createdMode, 0600u);
    struct stat st;
    ASSERT_EQ(stat(dir.file("pic.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The link is resolved once, at open: swapping it before the close moves
// nothing, and a target turned into a link is replaced, never written through.
TEST_P(SafeWrites, LinkSwappedBetweenOpenAndCloseRedirectsNothing)
{
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    writeFile(dir.file("a/pic.bmp"), kEarlier);
    writeFile(dir.file("b/victim"), kEarlier);
    const std::string link = dir.file("pic.bmp");
    ASSERT_EQ(symlink("a/pic.bmp", link.c_str()), 0);

    GC *gc = grInit(dir.file("pic").c_str(), 16, 12, 0);
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink("b/victim", link.c_str()), 0);
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GDrawLineCoord(gc, 0, 0, 15, 11);
    grClose(gc);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
    EXPECT_EQ(readFile(dir.file("a/pic.bmp")), referencePicture());
    EXPECT_EQ(readFile(dir.file("b/victim")), kEarlier);
    EXPECT_EQ(linkText(link), "b/victim");

    // A directory on the way swapped for a link to another one: the picture
    // stays in the directory that was resolved at open.
    ASSERT_EQ(symlink("a", dir.file("d").c_str()), 0);
    writeFile(dir.file("b/pic.bmp"), kEarlier);
    writeFile(dir.file("a/pic.bmp"), kEarlier);
    gc = grInit(dir.file("d/pic").c_str(), 16, 12, 0);
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(unlink(dir.file("d").c_str()), 0);
    ASSERT_EQ(symlink("b", dir.file("d").c_str()), 0);
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GDrawLineCoord(gc, 0, 0, 15, 11);
    grClose(gc);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
    EXPECT_EQ(readFile(dir.file("a/pic.bmp")), referencePicture());
    EXPECT_EQ(readFile(dir.file("b/pic.bmp")), kEarlier);

    // A regular target replaced by a link while the picture is open.
    writeFile(dir.file("plain.bmp"), kEarlier);
    gc = grInit(dir.file("plain").c_str(), 16, 12, 0);
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(unlink(dir.file("plain.bmp").c_str()), 0);
    ASSERT_EQ(symlink("b/victim", dir.file("plain.bmp").c_str()), 0);
    GSetFGColor(gc, SetColorRGB(200, 10, 10));
    GDrawLineCoord(gc, 0, 0, 15, 11);
    grClose(gc);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
    struct stat st;
    ASSERT_EQ(lstat(dir.file("plain.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the planted link is replaced";
    EXPECT_EQ(readFile(dir.file("b/victim")), kEarlier);
    EXPECT_TRUE(temporariesIn(dir.path()).empty());
}

// A chain of symbolic links is followed as far as the kernel follows it (40
// links) and refused beyond.
TEST_P(SafeWrites, LinkChainsUpToTheKernelsLimit)
{
    struct Case {
        int links;
        int32_t status;
        int error;
    };
    for (const Case &c : {Case{40, 0, 0}, Case{41, -1, ELOOP}}) {
        TempDir chain;
        writeFile(chain.file("real.bmp"), kEarlier);
        for (int i = 1; i <= c.links; ++i) {
            const std::string from = i == 1 ? "pic.bmp" : "l" + std::to_string(i);
            const std::string to = i == c.links ? "real.bmp" : "l" + std::to_string(i + 1);
            ASSERT_EQ(symlink(to.c_str(), chain.file(from).c_str()), 0);
        }
        Outcome o = drawPicture(chain.file("pic"));
        EXPECT_EQ(o.status, c.status) << c.links << " links";
        EXPECT_EQ(o.error, c.error) << c.links << " links";
        EXPECT_EQ(readFile(chain.file("real.bmp")), c.status == 0 ? referencePicture() : kEarlier)
            << c.links << " links";
        EXPECT_EQ(linkText(chain.file("pic.bmp")), "l2") << c.links << " links";
        EXPECT_TRUE(temporariesIn(chain.path()).empty()) << c.links << " links";
    }
}

// The kernel opened one file, and the link was then swapped to another before
// its directory entry was looked up: the entry found is not the opened file's,
// and the other file must not be replaced. Here the link is swapped at every
// open, so that every attempt finds another file.
TEST_P(SafeWrites, LinkSwappedBetweenTheOpenAndTheLookUpReplacesNothingElse)
{
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    writeFile(dir.file("a/pic.bmp"), kEarlier);
    writeFile(dir.file("b/victim"), kEarlier);
    ASSERT_EQ(symlink("a/pic.bmp", dir.file("pic.bmp").c_str()), 0);
    BmpFileCalls calls = recordCalls(dir.file("pic.bmp"));
    g_log.swapLink = dir.file("pic.bmp");
    g_log.swapA = "a/pic.bmp";
    g_log.swapB = "b/victim";
    calls.targetOpened = swapLinkTarget;
    BmpSetFileCalls(&calls);
    Outcome o = drawPicture(dir.file("pic"));
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.error, EAGAIN);
    EXPECT_GE(g_log.swaps, 2) << "the open was tried again";
    EXPECT_EQ(readFile(dir.file("b/victim")), kEarlier);
    EXPECT_EQ(readFile(dir.file("a/pic.bmp")), kEarlier);
    EXPECT_TRUE(temporariesIn(dir.file("a")).empty());
    EXPECT_TRUE(temporariesIn(dir.file("b")).empty());
}

bool readSysctl(const char *path, int *value)
{
    std::ifstream in(path);
    return bool(in >> *value);
}

bool writeSysctl(const char *path, int value)
{
    std::ofstream out(path);
    return bool(out << value << "\n") && bool(out.flush());
}

// Turns a global setting on for one test where the machine lets root change
// it, and puts the earlier value back.
class SysctlOn
{
  public:
    explicit SysctlOn(const char *path) : path_(path)
    {
        if (!readSysctl(path, &before_))
            return;
        if (before_ == 1 || (geteuid() == 0 && writeSysctl(path, 1)))
            on_ = true;
    }
    ~SysctlOn()
    {
        if (on_ && before_ != 1)
            writeSysctl(path_, before_);
    }
    bool on() const
    {
        return on_;
    }

  private:
    const char *path_;
    int before_ = 0;
    bool on_ = false;
};

// Another user plants graph.bmp -> a file of root's in a sticky, world-
// writable directory; root drawing there must not replace that file.
TEST_P(SafeWrites, LinkPlantedInAStickyDirectoryIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link owned by another user";
    SysctlOn protectedLinks("/proc/sys/fs/protected_symlinks");
    if (!protectedLinks.on())
        GTEST_SKIP() << "fs.protected_symlinks is not 1 and cannot be set here (a global setting)";
    const std::string shared = dir.file("shared"), victim = dir.file("passwd");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    writeFile(victim, kEarlier);
    for (const char *name : {"graph.bmp", "dangling.bmp"}) {
        const std::string link = shared + "/" + name;
        const std::string to = std::strcmp(name, "graph.bmp") == 0 ? victim : dir.file("created");
        ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
        std::string base = link.substr(0, link.size() - 4);
        Outcome o = drawPicture(base);
        EXPECT_EQ(o.status, -1) << name;
        EXPECT_EQ(o.error, EACCES) << name;
        EXPECT_EQ(linkText(link), to) << name;
    }
    EXPECT_EQ(readFile(victim), kEarlier);
    EXPECT_FALSE(fileExists(dir.file("created")));
    EXPECT_TRUE(temporariesIn(shared).empty());
}

// ---- As a user without privileges (a child that drops them when root) ----

bool dropPrivileges()
{
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

int report(bool ok, const char *what)
{
    if (!ok)
        std::fprintf(stderr, "in the child: %s\n", what);
    return ok ? 0 : 1;
}

// root holds: ro/ (not writable for the user) with mine.bmp (writable) and
// theirs.bmp (not writable), rw/ (writable) with theirs.bmp, and wx/
// (writable and searchable, not readable).
int unprivilegedChild(const std::string &root)
{
    // Drawn before the privileges go: the user may not create folders in TMPDIR.
    const std::vector<uint8_t> ref = referencePicture();
    if (!dropPrivileges())
        return kSkip;
    if (access(root.c_str(), X_OK) != 0 || access((root + "/ro").c_str(), W_OK) == 0)
        return kSkip;
    struct stat before, after;
    stat((root + "/ro/mine.bmp").c_str(), &before);
    Outcome inPlace = drawPicture(root + "/ro/mine");
    stat((root + "/ro/mine.bmp").c_str(), &after);
    int bad = 0;
    bad += report(inPlace.status == 0, "writable file in a read-only directory refused");
    bad += report(readFile(root + "/ro/mine.bmp") == ref, "in-place picture differs");
    bad += report(before.st_ino == after.st_ino && (after.st_mode & 0777) == 0646,
                  "in-place write replaced the file or changed its mode");

    Outcome theirs = drawPicture(root + "/ro/theirs");
    bad += report(theirs.status == -1 && theirs.error == EACCES, "unwritable file written (ro)");
    bad += report(readFile(root + "/ro/theirs.bmp") == kEarlier, "unwritable file changed (ro)");
    Outcome fresh = drawPicture(root + "/ro/fresh");
    bad += report(fresh.status == -1 && fresh.error == EACCES, "new file in read-only dir");
    bad += report(!fileExists(root + "/ro/fresh.bmp"), "new file appeared in read-only dir");

    // A directory this user may write and search but not list.
    Outcome blind = drawPicture(root + "/wx/new");
    bad += report(blind.status == 0 && readFile(root + "/wx/new.bmp") == ref,
                  "new file in a directory without read permission");

    Outcome rw = drawPicture(root + "/rw/theirs");
    bad += report(rw.status == -1 && rw.error == EACCES, "unwritable file replaced in rw dir");
    bad += report(readFile(root + "/rw/theirs.bmp") == kEarlier, "unwritable file changed (rw)");
    bad += report(temporariesIn(root + "/rw").empty(), "temporary left in rw dir");
    return bad ? 1 : 0;
}

TEST_P(SafeWrites, ReadOnlyDirectoryAndPermissionsAsAnUnprivilegedUser)
{
    const std::string root = dir.path();
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/ro").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/rw").c_str(), 0777), 0);
    ASSERT_EQ(chmod((root + "/rw").c_str(), 0777), 0);
    writeFile(root + "/ro/mine.bmp", kLongEarlier);
    for (const char *f : {"/ro/theirs.bmp", "/rw/theirs.bmp"})
        writeFile(root + f, kEarlier);
    ASSERT_EQ(chmod((root + "/ro/mine.bmp").c_str(), 0646), 0);
    ASSERT_EQ(chmod((root + "/ro/theirs.bmp").c_str(), 0444), 0);
    ASSERT_EQ(chmod((root + "/rw/theirs.bmp").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((root + "/wx").c_str(), 0755), 0);
    ASSERT_EQ(chmod((root + "/wx").c_str(), geteuid() == 0 ? 0773 : 0333), 0);
    if (geteuid() != 0) {
        // Without root the directory and file are this user's own: take write access away.
        ASSERT_EQ(chmod((root + "/ro").c_str(), 0555), 0);
    }
    int rc = runInChild(unprivilegedChild, root);
    chmod((root + "/ro").c_str(), 0755);
    chmod((root + "/wx").c_str(), 0755);
    if (rc == kSkip)
        GTEST_SKIP() << "cannot drop privileges or reach the test directory as user " << kNobody;
    EXPECT_EQ(rc, 0) << "see the messages above";
}

// ---- A file system that fills during the write ----

bool writeText(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        close(fd);
    return ok;
}

// A mount namespace of this child only: as root directly, otherwise inside a
// user namespace of its own where this user is root.
bool enterPrivateMounts()
{
    if (geteuid() == 0)
        return unshare(CLONE_NEWNS) == 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeText("/proc/self/setgroups", "deny") &&
           writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

int fillsDuringWriteChild(const std::string &mnt)
{
    if (!enterPrivateMounts() || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        return kSkip;
    writeFile(mnt + "/pic.bmp", kEarlier);
    int bad = 0;
    // 300 x 300 takes 91 078 bytes: the file system fills part way through.
    Outcome big = drawPicture(mnt + "/pic", 300, 300);
    bad += report(big.status == -1 && big.error == ENOSPC, "full file system not reported");
    bad += report(readFile(mnt + "/pic.bmp") == kEarlier, "earlier picture changed");
    bad += report(temporariesIn(mnt).empty(), "temporary left on the full file system");
    // Nothing of the failed picture holds space: a small one still fits.
    Outcome small = drawPicture(mnt + "/pic");
    bad += report(small.status == 0 && readFile(mnt + "/pic.bmp") == referencePicture(),
                  "a small picture no longer fits after the failure");
    umount2(mnt.c_str(), MNT_DETACH);
    return bad ? 1 : 0;
}

TEST_P(SafeWrites, FileSystemFillingDuringTheWrite)
{
    const std::string mnt = dir.file("small");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    int rc = runInChild(fillsDuringWriteChild, mnt);
    if (rc == kSkip)
        GTEST_SKIP() << "cannot mount a private tmpfs (no root, no user namespaces)";
    EXPECT_EQ(rc, 0) << "see the messages above";
}

// A file bind-mounted over the target cannot be renamed over: it is rewritten
// in place, keeping the earlier file's inode.
int bindMountedChild(const std::string &root)
{
    const std::string source = root + "/source.bmp", target = root + "/pic.bmp";
    writeFile(source, kLongEarlier);
    writeFile(target, kLongEarlier);
    if (!enterPrivateMounts() || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(source.c_str(), target.c_str(), "none", MS_BIND, nullptr) != 0)
        return kSkip;
    struct stat before, after;
    stat(target.c_str(), &before);
    Outcome o = drawPicture(root + "/pic");
    stat(target.c_str(), &after);
    int bad = 0;
    bad += report(o.status == 0, "bind-mounted file refused");
    bad += report(readFile(target) == referencePicture(), "bind-mounted file not rewritten");
    bad += report(before.st_ino == after.st_ino, "bind-mounted file replaced");
    bad += report(temporariesIn(root).empty(), "temporary left beside a bind-mounted file");
    umount2(target.c_str(), MNT_DETACH);
    return bad ? 1 : 0;
}

TEST_P(SafeWrites, BindMountedFileIsRewrittenInPlace)
{
    int rc = runInChild(bindMountedChild, dir.path());
    if (rc == kSkip)
        GTEST_SKIP() << "cannot bind-mount a file (no root, no user namespaces)";
    EXPECT_EQ(rc, 0) << "see the messages above";
}

// ---- Killed at any moment ----

// Draws the same picture over and over until killed.
[[noreturn]] void drawForever(const std::string &base)
{
    for (;;)
        drawPicture(base, 64, 48);
}

TEST_P(SafeWrites, KilledAtRandomMomentsLeavesOldOrNewAndNoDebris)
{
    const std::vector<uint8_t> ref = referencePicture(64, 48);
    const std::string base = dir.file("pic"), target = base + ".bmp";
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> delay(0, 3000);
    int leftBehind = 0;
    const int runs = 100; // per route, 200 in all
    for (int run = 0; run < runs; ++run) {
        writeFile(target, kEarlier);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            drawForever(base);
        usleep(useconds_t(delay(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::vector<uint8_t> now = readFile(target);
        ASSERT_TRUE(now == kEarlier || now == ref) << "run " << run << ": a broken picture";
        leftBehind += int(temporariesIn(dir.path()).size());
        // The next picture for the same target clears what the killed writer left.
        ASSERT_EQ(drawPicture(base, 64, 48).status, 0);
        ASSERT_TRUE(temporariesIn(dir.path()).empty()) << "run " << run;
        ASSERT_EQ(readFile(target), ref);
    }
    std::printf("%s: %d of %d kills left a temporary for the next open to remove\n",
                GetParam() ? "unnamed" : "named", leftBehind, runs);
}

// A live writer's temporary survives another writer's clean-up; a dead
// writer's is removed, and only for the same target.
TEST(SafeWritesNamed, CleanUpSparesLiveWritersAndOtherTargets)
{
    TempDir dir;
    BmpUseUnnamedTemporaries(0);
    int opened[2], release[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(release), 0);
    std::fflush(nullptr);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Holds its picture open until the parent has drawn the same target.
        GC *gc = grInit(dir.file("pic").c_str(), 16, 12, 0);
        char c = 1;
        bool ok = gc && write(opened[1], &c, 1) == 1 && read(release[0], &c, 1) == 1;
        if (gc)
            grClose(gc);
        _exit(ok && BmpLastCloseStatus() == 0 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(opened[0], &c, 1), 1);
    std::vector<std::string> live = temporariesIn(dir.path());
    ASSERT_EQ(live.size(), 1u);

    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead); // its pid names no process now
    std::string stem = live[0].substr(0, live[0].find('-', 6) + 1);
    std::string stale = stem + std::to_string(dead) + "-deadbeef";
    std::string other = ".vekg-00000000-" + std::to_string(dead) + "-deadbeef";
    writeFile(dir.file(stale), kEarlier);
    writeFile(dir.file(other), kEarlier);
    // A writer whose process id names nothing here (it runs in another pid
    // namespace) but which holds its temporary's lock.
    std::string hidden = stem + std::to_string(dead) + "-cafef00d";
    writeFile(dir.file(hidden), kEarlier);
    int held = open(dir.file(hidden).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Another user's, as root: not this writer's to remove.
    std::string foreign = stem + std::to_string(dead) + "-0ddba11f";
    if (geteuid() == 0) {
        writeFile(dir.file(foreign), kEarlier);
        ASSERT_EQ(chown(dir.file(foreign).c_str(), kNobody, kNobody), 0);
    }

    EXPECT_EQ(drawPicture(dir.file("pic")).status, 0);
    EXPECT_TRUE(fileExists(dir.file(live[0]))) << "a live writer's temporary was removed";
    EXPECT_FALSE(fileExists(dir.file(stale))) << "a dead writer's temporary stayed";
    EXPECT_TRUE(fileExists(dir.file(other))) << "another target's temporary was removed";
    EXPECT_TRUE(fileExists(dir.file(hidden))) << "a locked temporary was removed";
    if (geteuid() == 0) {
        EXPECT_TRUE(fileExists(dir.file(foreign))) << "another user's temporary was removed";
    }
    close(held);
    unlink(dir.file(hidden).c_str());
    unlink(dir.file(foreign).c_str());

    ASSERT_EQ(write(release[1], &c, 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the held picture failed";
    BmpUseUnnamedTemporaries(1);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{other});
    for (int fd : {opened[0], opened[1], release[0], release[1]})
        close(fd);
}

} // namespace

namespace
{

// ---- Naming the unnamed file ----

class NamingUnnamed : public ::testing::Test
{
  protected:
    TempDir dir;
    void TearDown() override
    {
        BmpSetFileCalls(nullptr);
    }
};

// Kernels before 6.10 refuse linkat(AT_EMPTY_PATH) to a process without
// CAP_DAC_READ_SEARCH: the file is linked through its /proc name instead.
TEST_F(NamingUnnamed, RefusedEmptyPathLinksThroughProc)
{
    writeFile(dir.file("pic.bmp"), kEarlier);
    recordCalls(dir.file("pic.bmp"));
    g_log.refuseEmptyPath = ENOENT;
    ASSERT_EQ(drawPicture(dir.file("pic")).status, 0);
    EXPECT_EQ(g_log.procLinks, 1);
    EXPECT_EQ(readFile(dir.file("pic.bmp")), referencePicture());
    EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.bmp"});
}

// Without /proc, or with a plain folder in its place (a chroot) whose
// self/fd/N lead to another file, the picture is copied to a named temporary:
// it still arrives, with the replaced file's mode, and the other file is not
// linked in its place.
TEST_F(NamingUnnamed, WithoutAUsableProcThePictureIsCopied)
{
    writeFile(dir.file("victim"), kEarlier);
    ASSERT_EQ(mkdir(dir.file("fakeproc").c_str(), 0755), 0);
    for (int fd = 0; fd < 1024; ++fd)
        ASSERT_EQ(
            symlink(dir.file("victim").c_str(), dir.file("fakeproc/" + std::to_string(fd)).c_str()),
            0);
    for (const char *proc : {"missing", "fakeproc"}) {
        ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
        writeFile(dir.file("out/pic.bmp"), kEarlier);
        ASSERT_EQ(chmod(dir.file("out/pic.bmp").c_str(), 0604), 0);
        BmpFileCalls calls = recordCalls(dir.file("out/pic.bmp"));
        g_log.refuseEmptyPath = EPERM;
        const std::string procFds = dir.file(proc);
        calls.procFds = procFds.c_str();
        BmpSetFileCalls(&calls);
        ASSERT_EQ(drawPicture(dir.file("out/pic")).status, 0) << proc;
        EXPECT_EQ(readFile(dir.file("out/pic.bmp")), referencePicture()) << proc;
        struct stat st;
        ASSERT_EQ(stat(dir.file("out/pic.bmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << proc;
        EXPECT_EQ(st.st_nlink, 1u) << proc;
        EXPECT_EQ(readFile(dir.file("victim")), kEarlier) << proc;
        ASSERT_EQ(stat(dir.file("victim").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << proc << ": the other file was linked";
        EXPECT_TRUE(temporariesIn(dir.file("out")).empty()) << proc;
        ASSERT_EQ(unlink(dir.file("out/pic.bmp").c_str()), 0);
        ASSERT_EQ(rmdir(dir.file("out").c_str()), 0);
    }
}

// A random name that another file took meanwhile is tried again with another.
TEST_F(NamingUnnamed, TakenNameIsTriedAgain)
{
    recordCalls(dir.file("pic.bmp"));
    g_log.takenNames = 3;
    ASSERT_EQ(drawPicture(dir.file("pic")).status, 0);
    EXPECT_EQ(g_log.takenNames, 0);
    EXPECT_EQ(g_log.procLinks, 0) << "linked directly once a free name was found";
    EXPECT_EQ(readFile(dir.file("pic.bmp")), referencePicture());
    EXPECT_EQ(dir.list(), std::vector<std::string>{"pic.bmp"});
}

} // namespace
