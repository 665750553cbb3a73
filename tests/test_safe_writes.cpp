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
    writeFile(target, kEarlier);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(link(target.c_str(), dir.file("hard").c_str()), 0);

    mode_t old = umask(022);
    Outcome o = drawPicture(dir.file("pic"));
    umask(old);
    ASSERT_EQ(o.status, 0);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, root ? kNobody : geteuid());
    EXPECT_EQ(st.st_gid, root ? kNobody : getegid());
    EXPECT_EQ(st.st_nlink, 1u) << "a new file, not the old one rewritten";
    EXPECT_EQ(readFile(target), referencePicture());
    EXPECT_EQ(readFile(dir.file("hard")), kEarlier);
    if (!root)
        std::printf("owner carry-over not checked: needs root to give a file away\n");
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

bool readSysctl(const char *path, int *value)
{
    std::ifstream in(path);
    return bool(in >> *value);
}

// Another user plants graph.bmp -> a file of root's in a sticky, world-
// writable directory; root drawing there must not replace that file.
TEST_P(SafeWrites, LinkPlantedInAStickyDirectoryIsNotFollowed)
{
    int on = 0;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link owned by another user";
    if (!readSysctl("/proc/sys/fs/protected_symlinks", &on) || on != 1)
        GTEST_SKIP() << "fs.protected_symlinks is not 1 on this machine (a global setting)";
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
    for (const char *f : {"/ro/mine.bmp", "/ro/theirs.bmp", "/rw/theirs.bmp"})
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
    writeFile(source, kEarlier);
    writeFile(target, kEarlier);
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

    EXPECT_EQ(drawPicture(dir.file("pic")).status, 0);
    EXPECT_TRUE(fileExists(dir.file(live[0]))) << "a live writer's temporary was removed";
    EXPECT_FALSE(fileExists(dir.file(stale))) << "a dead writer's temporary stayed";
    EXPECT_TRUE(fileExists(dir.file(other))) << "another target's temporary was removed";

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
