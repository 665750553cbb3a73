// Write failures seen through every graph entry point and renderer: a target
// directory that does not exist, a parent that is a regular file, a read-only
// filesystem, a full disk (the device's write-fault hook and a real small
// tmpfs), file names too long for the device. Each call must return -1 with
// its reason, print nothing, release everything, leave no partial file and
// keep an earlier file intact.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/bmpdev.h"
#include "support/files.h"
#include "support/quiet.h"

namespace
{

const std::vector<uint8_t> kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};

struct EntryPoint {
    const char *name;
    const char *ext;
    std::function<int32_t(const std::string &base)> call;
};

void fillBlock(VekData *d)
{
    d->time = 1700000000;
    for (int i = 0; i < VEK_HOURS; ++i) {
        d->downRate1[i] = 7000 + 50 * i;
        d->downRefRate[i] = 9000;
        d->downFillRate[i] = 4000;
        d->upRate1[i] = 800;
        d->upRefRate[i] = 1000;
        d->upBer[i] = uint32_t(i % 4);
    }
}

const int32_t kSamples[] = {370, 120, 0, 55, 260, 180};
const uint16_t kXs[] = {100, 300, 450, 20};
const uint16_t kYs[] = {200, 500, 10, 580};

std::vector<EntryPoint> entryPoints()
{
    return {
        {"GrTest", ".png",
         [](const std::string &b) {
             VekData d = {};
             fillBlock(&d);
             return GrTest(b.c_str(), 240, 160, 1, &d);
         }},
        {"GrTestBmp", ".bmp",
         [](const std::string &b) {
             VekData d = {};
             fillBlock(&d);
             return GrTest(b.c_str(), 240, 160, 0, &d);
         }},
        {"GrZovCreateImage", ".png",
         [](const std::string &b) {
             return GrZovCreateImage(b.c_str(), 160, 100, 1, "V", 0, 60, 6, kSamples);
         }},
        {"GrZovCreateTempImage", ".bmp",
         [](const std::string &b) {
             std::vector<int32_t> v = {-20, 30, 45};
             return GrZovCreateTempImage(b.c_str(), 160, 100, 2, "C", 1, 60, 3, v.data());
         }},
        {"GrPlcCreateImage", ".png",
         [](const std::string &b) {
             return GrPlcCreateImage(b.c_str(), 200, 150, 1, 4, kXs, kYs, "800", "x", "y", "t");
         }},
        {"ZovCreateImage", ".png",
         [](const std::string &b) {
             return ZovCreateImage(b.c_str(), 160, 100, "V", 1, 60, 6, kSamples);
         }},
        {"ZovCreateTempImage", ".png",
         [](const std::string &b) {
             std::vector<int32_t> v = {-120, 40, 75};
             return ZovCreateTempImage(b.c_str(), 160, 100, "C", 0, 60, 3, v.data());
         }},
        {"PlcCreateImage", ".png",
         [](const std::string &b) {
             return PlcCreateImage(b.c_str(), 200, 150, 4, kXs, kYs, nullptr, "x", nullptr,
                                   nullptr);
         }},
        // The block is released by the call (flags bit 0), also when it fails.
        {"VekDrawGraph", ".png",
         [](const std::string &b) {
             VekData *d = VekAllocData();
             if (!d)
                 return int32_t(-2);
             fillBlock(d);
             return VekDrawGraph(b.c_str(), d);
         }},
        {"VekDrawGraphKeepsBlock", ".png",
         [](const std::string &b) {
             VekData *d = VekAllocData();
             if (!d)
                 return int32_t(-2);
             fillBlock(d);
             d->flags = 0;
             int32_t r = VekDrawGraph(b.c_str(), d);
             slab_cbcontext_free(d, "test_write_faults", __LINE__);
             return r;
         }},
    };
}

std::string nameOf(const char *stem, const EntryPoint &e)
{
    return std::string(stem) + e.ext;
}

class WriteFaults : public ::testing::Test
{
  protected:
    TempDir dir;
    void TearDown() override
    {
        BmpSetWriteFaultAfter(-1);
    }

    // Runs every entry point on the base name that make() gives; each must
    // return -1 with the reason and leave the directory listing and live
    // blocks as they were.
    void expectRefusedEverywhere(const std::function<std::string(const EntryPoint &)> &make,
                                 int32_t reason)
    {
        for (const EntryPoint &e : entryPoints()) {
            std::vector<std::string> before = dir.list();
            uint32_t live = liveBlocks();
            OutputCapture output;
            EXPECT_EQ(e.call(make(e)), -1) << e.name;
            EXPECT_EQ(VekLastError(), reason) << e.name;
            EXPECT_EQ(output.finish(), "") << e.name << ": the library printed";
            EXPECT_EQ(liveBlocks(), live) << e.name << ": blocks left behind";
            EXPECT_EQ(g_pGCList, nullptr) << e.name;
            EXPECT_EQ(dir.list(), before) << e.name << ": a file was created";
        }
    }
};

TEST_F(WriteFaults, DirectoryThatDoesNotExist)
{
    expectRefusedEverywhere([&](const EntryPoint &) { return dir.file("missing/sub/pic"); },
                            ENOENT);
}

TEST_F(WriteFaults, ParentThatIsARegularFile)
{
    writeFile(dir.file("plain"), kEarlier);
    expectRefusedEverywhere([&](const EntryPoint &) { return dir.file("plain/pic"); }, ENOTDIR);
    EXPECT_EQ(readFile(dir.file("plain")), kEarlier);
}

TEST_F(WriteFaults, ComposedNameOver255Characters)
{
    // Every component is short enough; only the whole name is too long.
    std::string base = dir.path() + "/";
    base += std::string(256 - 4 - base.size(), 'n');
    ASSERT_EQ(base.size() + 4, 256u);
    expectRefusedEverywhere([&](const EntryPoint &) { return base; }, ENAMETOOLONG);
}

TEST_F(WriteFaults, ComponentOverNameMax)
{
    std::string base = dir.file(std::string(NAME_MAX + 1, 'c'));
    expectRefusedEverywhere([&](const EntryPoint &) { return base; }, ENAMETOOLONG);
}

TEST_F(WriteFaults, NamesAtTheLimitsAreWritten)
{
    // A composed name of exactly 255 characters, and (relative to the current
    // directory) one whose only component is NAME_MAX characters long.
    std::string longBase = dir.path() + "/";
    longBase += std::string(255 - 4 - longBase.size(), 'm');
    std::string relative(NAME_MAX - 4, 'r');
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const EntryPoint &e : entryPoints()) {
        for (const std::string &base : {longBase, relative}) {
            uint32_t live = liveBlocks();
            EXPECT_EQ(e.call(base), 0) << e.name << " " << base.size() + 4;
            EXPECT_EQ(VekLastError(), 0) << e.name;
            EXPECT_EQ(liveBlocks(), live) << e.name;
            EXPECT_TRUE(fileExists(base + e.ext)) << e.name << " " << base.size() + 4;
            unlink((base + e.ext).c_str());
        }
        EXPECT_TRUE(dir.list().empty()) << e.name << ": stray file";
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(WriteFaults, FullDiskKeepsTheEarlierFile)
{
    for (const EntryPoint &e : entryPoints()) {
        std::string base = dir.file("pic"), target = base + e.ext;
        ASSERT_EQ(e.call(base), 0) << e.name << " clean run";
        std::vector<uint8_t> clean = readFile(target);
        int64_t size = int64_t(clean.size());
        for (int64_t budget : {int64_t(0), int64_t(1), int64_t(57), size / 2, size - 1}) {
            writeFile(target, kEarlier);
            uint32_t live = liveBlocks();
            BmpSetWriteFaultAfter(budget);
            OutputCapture output;
            int32_t r = e.call(base);
            const std::string printed = output.finish();
            BmpSetWriteFaultAfter(-1);
            std::string what = std::string(e.name) + ", disk full after " + std::to_string(budget) +
                               " of " + std::to_string(size) + " bytes";
            EXPECT_EQ(r, -1) << what;
            EXPECT_EQ(VekLastError(), ENOSPC) << what;
            EXPECT_EQ(printed, "") << what << ": the library printed";
            EXPECT_EQ(liveBlocks(), live) << what;
            EXPECT_EQ(readFile(target), kEarlier) << what;
            EXPECT_EQ(dir.list(), std::vector<std::string>{nameOf("pic", e)}) << what;
        }
        BmpSetWriteFaultAfter(size);
        EXPECT_EQ(e.call(base), 0) << e.name << ": exactly enough room";
        BmpSetWriteFaultAfter(-1);
        EXPECT_EQ(readFile(target), clean) << e.name;
        unlink(target.c_str());
    }
}

// ---- Real filesystems, mounted in a child's private mount namespace ----

constexpr int kSkip = 77;

// A tmpfs of the given size at root/mnt, visible to this process only.
bool mountPrivateTmpfs(const std::string &mnt, const char *options)
{
    // Source and type are ignored by the propagation change and the remount;
    // they are named anyway, as valgrind checks every pointer argument.
    return geteuid() == 0 && mkdir(mnt.c_str(), 0755) == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", mnt.c_str(), "tmpfs", 0, options) == 0;
}

std::vector<std::string> listing(const std::string &path)
{
    std::vector<std::string> names;
    for (const EntryPoint &e : entryPoints())
        if (fileExists(path + "/" + nameOf(e.name, e)))
            names.push_back(nameOf(e.name, e));
    return names;
}

// Every entry point must fail on mnt with the reason and keep the earlier
// file it finds there; the directory must hold exactly what it held before.
bool allRefusedOn(const std::string &mnt, const char *what, int32_t reason)
{
    bool ok = true;
    for (const EntryPoint &e : entryPoints()) {
        std::string target = mnt + "/" + nameOf(e.name, e);
        std::vector<std::string> before = listing(mnt);
        uint32_t live = liveBlocks();
        OutputCapture output;
        int32_t r = e.call(mnt + "/" + e.name);
        int32_t got = VekLastError();
        const std::string printed = output.finish();
        bool good = r == -1 && got == reason && printed.empty() && readFile(target) == kEarlier &&
                    liveBlocks() == live && listing(mnt) == before;
        if (!good)
            std::fprintf(stderr,
                         "%s, %s: result %d, reason %d, printed \"%s\", earlier file %s, "
                         "blocks %u -> %u\n",
                         what, e.name, int(r), int(got), printed.c_str(),
                         readFile(target) == kEarlier ? "intact" : "changed", live, liveBlocks());
        ok = ok && good;
    }
    return ok;
}

// Counts the entries of a directory, to see that no temporary stayed behind.
size_t entryCount(const std::string &path)
{
    size_t n = 0;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

void writeEarlierFiles(const std::string &mnt)
{
    for (const EntryPoint &e : entryPoints())
        writeFile(mnt + "/" + nameOf(e.name, e), kEarlier);
}

int readOnlyChild(const std::string &root)
{
    std::string mnt = root + "/ro";
    if (!mountPrivateTmpfs(mnt, "size=256k"))
        return kSkip;
    writeEarlierFiles(mnt);
    size_t entries = entryCount(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return kSkip;
    bool ok = allRefusedOn(mnt, "read-only tmpfs", EROFS) && entryCount(mnt) == entries;
    umount2(mnt.c_str(), MNT_DETACH);
    return ok ? 0 : 1;
}

int fullDiskChild(const std::string &root)
{
    std::string mnt = root + "/full";
    if (!mountPrivateTmpfs(mnt, "size=256k"))
        return kSkip;
    writeEarlierFiles(mnt);
    // Fill every block that is left, so each write (or the final flush) fails.
    int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    char block[4096] = {};
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    while (fd >= 0 && write(fd, block, 1) > 0) {
    }
    if (fd >= 0)
        close(fd);
    size_t entries = entryCount(mnt);
    bool ok = allRefusedOn(mnt, "full tmpfs", ENOSPC) && entryCount(mnt) == entries;
    umount2(mnt.c_str(), MNT_DETACH);
    return ok ? 0 : 1;
}

int runChild(int (*child)(const std::string &), const std::string &root)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(child(root));
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(WriteFaults, ReadOnlyFilesystem)
{
    int rc = runChild(readOnlyChild, dir.path());
    if (rc == kSkip)
        GTEST_SKIP() << "needs root and a private mount namespace to mount a read-only tmpfs";
    EXPECT_EQ(rc, 0) << "see the messages above";
}

TEST_F(WriteFaults, RealFullFilesystem)
{
    int rc = runChild(fullDiskChild, dir.path());
    if (rc == kSkip)
        GTEST_SKIP() << "needs root and a private mount namespace to mount a small tmpfs";
    EXPECT_EQ(rc, 0) << "see the messages above";
}

} // namespace
