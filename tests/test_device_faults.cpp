// Failures of the bitmap device: targets that cannot be written, a full disk
// (the write-fault hook and a real small tmpfs), an allocation failure at
// every allocation of a picture, an empty palette. None may crash, leak, leave
// a partial file at the target or harm an earlier file there, and the close
// status must tell whether the picture was written.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

// Stands for a file already at the target. It matches no picture the device can write, so finding
// these bytes afterwards proves that the target was not touched.
const std::vector<uint8_t> kOld = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// Returns a copy of the allocator's counters, so a test can keep one reading and compare it with a
// later one.
SlabStats stats()
{
    SlabStats s;
    SlabGetStats(&s);
    return s;
}

// A small picture with a few colours, or noise over 256 colours that does not compress.
void drawPicture(GC *gc, bool noise)
{
    // The loop sets 256 different colours, so every value drawn below has its colour. The
    // generator starts from a fixed state, which makes the noise the same in every run.
    if (noise) {
        for (int32_t i = 0; i < 256; ++i)
            GSetFGColor(gc, SetColorRGB(i, 255 - i, i / 2));
        uint32_t state = 99;
        for (int32_t y = 0; y < GGetHeight(gc); ++y)
            for (int32_t x = 0; x < GGetWidth(gc); ++x) {
                state = state * 1664525u + 1013904223u;
                // The top byte is used because the low bits of such a generator repeat after short
                // periods, which would let the picture compress.
                GDrawPixelDirect(gc, x, y, state >> 24);
            }
        return;
    }
    GSetBGColor(gc, SetColorRGB(0, 0, 128));
    GClear(gc);
    GSetFGColor(gc, SetColorRGB(255, 255, 0));
    GDrawLineCoord(gc, 0, 0, GGetWidth(gc) - 1, GGetHeight(gc) - 1);
    GSetBGColor(gc, SetColorRGBA(0, 255, 0, 100));
    GFillRectCoord(gc, 1, 2, 4, 3);
}

// Shows how far a picture got. An allocation failure may stop it at the registration, at the open
// or only at the close, and the tests tell these apart.
struct Cycle {
    bool registered = false;
    bool opened = false;
    int32_t status = -1; // BmpLastCloseStatus after the close, -1 without one
};

// Register, open, draw, close and free, as the graph code does.
Cycle runCycle(const std::string &base, int32_t png, int32_t width, int32_t height,
               bool noise = false)
{
    Cycle c;
    GC *gc = RegisterDeviceGC(&gbmpdev);
    if (!gc)
        return c;
    c.registered = true;
    GBmpOpenParams p = {base.c_str(), width, height, png};
    // OpenGC returns the registered GC itself, not a second object, so there is one FreeGC for it
    // below, whether or not the open succeeded.
    if (GC *open = OpenGC("BMP", &p)) {
        c.opened = true;
        drawPicture(open, noise);
        CloseGC(open);
        // Read only after a close of this picture. If the open failed, the status stays -1, so the
        // result of an earlier picture is never taken for this one.
        c.status = BmpLastCloseStatus();
    }
    FreeGC(gc);
    return c;
}

// The device appends the extension to the base name it is given, so the tests need ext to find the
// file.
struct Format {
    const char *name;
    int32_t png;
    const char *ext;
};
const Format kFormats[] = {{"BMP", 0, ".bmp"}, {"PNG", 1, ".png"}};

class DeviceFaults : public ::testing::Test
{
  protected:
    TempDir dir;
    void TearDown() override
    {
        // Both switches belong to the process, and a failed ASSERT leaves a test before its own
        // reset. Turning them off here (-1 and 0) keeps such a failure from spreading to later
        // tests.
        BmpSetWriteFaultAfter(-1);
        SlabFailAfter(0);
    }
};

TEST_F(DeviceFaults, UnwritableTargetsFailTheOpen)
{
    writeFile(dir.file("plain"), kOld);
    // The cases open with the PNG format, so the base name isdir leads to this directory.
    ASSERT_EQ(mkdir(dir.file("isdir.png").c_str(), 0755), 0);
    const struct {
        const char *name;
        const char *base;
    } cases[] = {
        {"directory that does not exist", "missing/sub/pic"},
        {"parent is a regular file", "plain/pic"},
        {"target is a directory", "isdir"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> before = dir.list();
        // Taken before the registration, so the comparison after FreeGC covers the GC as well as
        // whatever the failed open allocated.
        uint32_t live = stats().liveBlocks;
        GC *gc = RegisterDeviceGC(&gbmpdev);
        ASSERT_NE(gc, nullptr);
        std::string base = dir.file(c.base);
        GBmpOpenParams p = {base.c_str(), 10, 10, 1};
        EXPECT_EQ(OpenGC("BMP", &p), nullptr) << c.name;
        EXPECT_EQ(g_pMainBuffer, nullptr) << c.name;
        FreeGC(gc);
        EXPECT_EQ(stats().liveBlocks, live) << c.name;
        // An unchanged listing shows that the failed open left no temporary file and created no
        // directory.
        EXPECT_EQ(dir.list(), before) << c.name;
    }
    EXPECT_EQ(readFile(dir.file("plain")), kOld);
}

// Run as a user without privileges: root writes read-only directories and
// files. As root the opens run in a child that becomes nobody.
int readOnlyOpensFail(const std::string &root)
{
    // The groups go first and the user last, because after setuid the process may no longer change
    // its groups. An ordinary user skips all three calls. The result 2 reports a failed set-up;
    // the caller accepts only 0.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        return 2;
    int bad = 0;
    // The first path lies in a directory that cannot be written, the second leads to the existing
    // read-only locked.png.
    for (const char *base : {"ro/pic", "locked"}) {
        GC *gc = RegisterDeviceGC(&gbmpdev);
        if (gc == nullptr)
            return 2;
        std::string path = root + "/" + base;
        GBmpOpenParams p = {path.c_str(), 10, 10, 1};
        if (OpenGC("BMP", &p) != nullptr) {
            std::fprintf(stderr, "%s: opened\n", base);
            ++bad;
        }
        FreeGC(gc);
    }
    return bad;
}

TEST_F(DeviceFaults, ReadOnlyDirectoryAndFileFailTheOpen)
{
    // The child that gave up root must still be able to enter the directory; otherwise the opens
    // would fail for that reason and not for the one tested. For an ordinary user, who owns the
    // directory, it stays writable and a rename could replace locked.png, so the open itself has
    // to refuse the read-only file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0555), 0);
    writeFile(dir.file("locked.png"), kOld);
    ASSERT_EQ(chmod(dir.file("locked.png").c_str(), 0444), 0);
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves with _exit so that it runs neither gtest's remaining code nor the
    // destructor of dir, which the parent still uses.
    if (pid == 0)
        _exit(readOnlyOpensFail(dir.path()));
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the messages above";
    EXPECT_EQ(readFile(dir.file("locked.png")), kOld);
    EXPECT_TRUE(dir.list() == std::vector<std::string>({"locked.png", "ro"}));
}

TEST_F(DeviceFaults, FullDiskAtAnyByteKeepsTheEarlierFile)
{
    for (const Format &f : kFormats) {
        std::string base = dir.file("pic"), name = std::string("pic") + f.ext;
        ASSERT_EQ(runCycle(base, f.png, 40, 30).status, 0) << f.name;
        // The reference for this format: the picture drawn is the same each time, so a later
        // success must give these very bytes.
        std::vector<uint8_t> clean = readFile(base + f.ext);
        int64_t size = int64_t(clean.size());
        // The budgets fall on borders in the formats. A BMP has a file header of 14 bytes, an info
        // header up to 54 and 256 palette entries of 4 bytes up to 1078; a PNG has its signature
        // up to 8 and the first chunk up to 33. The last budget lacks a single byte.
        std::vector<int64_t> budgets = {0, 1, 2, 8, 14, 33, 54, 1078, size / 2, size - 1};
        for (int64_t budget : budgets) {
            // A budget that holds the whole file causes no failure. This leaves out the larger
            // ones where the picture is small.
            if (budget >= size)
                continue;
            writeFile(base + f.ext, kOld);
            BmpSetWriteFaultAfter(budget);
            Cycle c = runCycle(base, f.png, 40, 30);
            BmpSetWriteFaultAfter(-1);
            // Even with a budget of 0 the open must succeed; the lack of room shows only in the
            // close status.
            EXPECT_TRUE(c.opened) << f.name << " " << budget;
            EXPECT_EQ(c.status, -1) << f.name << ": disk full after " << budget << " bytes";
            EXPECT_EQ(readFile(base + f.ext), kOld) << f.name << " " << budget;
            EXPECT_EQ(dir.list(), std::vector<std::string>{name}) << f.name << " " << budget;
        }
        BmpSetWriteFaultAfter(size); // exactly enough room
        EXPECT_EQ(runCycle(base, f.png, 40, 30).status, 0) << f.name;
        BmpSetWriteFaultAfter(-1);
        EXPECT_EQ(readFile(base + f.ext), clean) << f.name;
        // The next format expects its own file to be the only entry in the directory.
        unlink((base + f.ext).c_str());
    }
}

TEST_F(DeviceFaults, AllocationFailureAtEveryStepOfAPicture)
{
    for (const Format &f : kFormats) {
        std::string base = dir.file("pic"), path = base + f.ext;
        // The difference of two readings gives n, the number of allocations one undisturbed
        // picture makes. The loop below then fails each of them once.
        uint64_t attemptsBefore = stats().attempts;
        ASSERT_EQ(runCycle(base, f.png, 24, 16).status, 0) << f.name;
        uint64_t n = stats().attempts - attemptsBefore;
        std::vector<uint8_t> clean = readFile(path);
        // The GC, its picture record and the frame buffer; PNG adds libpng's and zlib's blocks.
        ASSERT_GE(n, f.png ? 5u : 3u) << f.name;
        for (uint64_t k = 1; k <= n; ++k) {
            std::string what = std::string(f.name) + ", allocation " + std::to_string(k) + " of " +
                               std::to_string(n);
            writeFile(path, kOld);
            uint32_t live = stats().liveBlocks;
            SlabFailAfter(uint32_t(k));
            Cycle c = runCycle(base, f.png, 24, 16);
            // Shows that the run really reached allocation k. Without this check, a picture that
            // makes fewer allocations than counted would pass without having been tested.
            bool delivered = SlabFailureDelivered();
            SlabFailAfter(0);
            EXPECT_TRUE(delivered) << what;
            EXPECT_EQ(stats().liveBlocks, live) << what;
            EXPECT_EQ(g_pMainBuffer, nullptr) << what;
            // Allocations 1 and 2 end in a failed registration, 3 in a failed open after a good
            // registration, and from 4 on the picture opens and only its close can report the
            // failure.
            EXPECT_EQ(c.registered, k > 2)
                << what << ": the GC and its picture record are the first allocations";
            EXPECT_EQ(c.opened, k > 3) << what << ": the frame buffer is the third";
            EXPECT_EQ(c.status, -1) << what;
            EXPECT_EQ(readFile(path), kOld) << what;
            EXPECT_EQ(dir.list(), std::vector<std::string>{std::string("pic") + f.ext}) << what;
        }
        // A fault-free picture after all the failures must equal the reference, which shows that
        // none of them left a damaged state behind.
        writeFile(path, kOld);
        EXPECT_EQ(runCycle(base, f.png, 24, 16).status, 0) << f.name << " after the faults";
        EXPECT_EQ(readFile(path), clean) << f.name;
        unlink(path.c_str());
    }
}

TEST_F(DeviceFaults, EmptyPaletteFailsPngButNotBmp)
{
    // An indexed PNG needs a palette entry; a BMP always has its 256.
    for (const Format &f : kFormats) {
        std::string base = dir.file("empty"), path = base + f.ext;
        writeFile(path, kOld);
        GC *gc = RegisterDeviceGC(&gbmpdev);
        ASSERT_NE(gc, nullptr);
        GBmpOpenParams p = {base.c_str(), 3, 3, f.png};
        ASSERT_EQ(OpenGC("BMP", &p), gc) << f.name;
        // Closed without any drawing or colour call, so the palette is still empty when the file
        // is written.
        CloseGC(gc);
        FreeGC(gc);
        EXPECT_EQ(dir.list(), std::vector<std::string>{std::string("empty") + f.ext}) << f.name;
        if (f.png) {
            EXPECT_EQ(BmpLastCloseStatus(), -1) << f.name;
            EXPECT_EQ(readFile(path), kOld) << f.name;
        } else {
            EXPECT_EQ(BmpLastCloseStatus(), 0) << f.name;
            // Rows in a BMP are padded to 4 bytes, so 3 rows of 3 pixels take 12 bytes after the
            // 1078 of headers and palette, 1090 in all.
            EXPECT_EQ(readFile(path).size(), 1078u + 4 * 3) << f.name;
        }
        unlink(path.c_str());
    }
}

// Stands in for fsync: it syncs nothing and reports an I/O error.
int failWithEio(int)
{
    errno = EIO;
    return -1;
}

// The stream is really closed first, so the simulated failure leaks no descriptor. errno is set
// after that because fclose may change it.
int closeFailingWithEio(FILE *file)
{
    std::fclose(file);
    errno = EIO;
    return EOF;
}

// A picture's own test switches fail its file alone: another picture open at
// the same time and the process's switches are untouched.
TEST_F(DeviceFaults, PictureSwitchesFailThatPictureAlone)
{
    // A budget of -1 sets no write limit, and a null pointer gives no replacement for that call.
    // The reason is the error VekLastError must report after the close.
    struct Case {
        const char *name;
        int64_t budget;
        int (*fsync)(int);
        int (*fclose)(FILE *);
        int32_t reason;
    } cases[] = {
        {"disk full", 0, nullptr, nullptr, ENOSPC},
        {"disk full midway", 40, nullptr, nullptr, ENOSPC},
        {"failing fsync", -1, failWithEio, nullptr, EIO},
        {"failing close", -1, nullptr, closeFailingWithEio, EIO},
        // The clean-up after the failure keeps its reason, though its close fails too.
        {"disk full, then a failing close", 0, nullptr, closeFailingWithEio, ENOSPC},
    };
    for (const Format &f : kFormats) {
        for (const Case &c : cases) {
            const std::string what = std::string(f.name) + ", " + c.name;
            GBmpSwitches own;
            own.writeFaultBudget = c.budget;
            own.calls.fsync = c.fsync;
            own.calls.fclose = c.fclose;
            GC *failing = RegisterDeviceGC(&gbmpdev);
            ASSERT_NE(failing, nullptr) << what;
            // The switches are set between the registration and the open, so they are in place for
            // all of the picture's file work. own stays in scope until the picture is closed.
            BmpSetPictureSwitches(failing, &own);
            const std::string base = dir.file("failing");
            GBmpOpenParams p = {base.c_str(), 30, 20, f.png};
            ASSERT_EQ(OpenGC("BMP", &p), failing) << what;
            // Opened while the failing picture is open, and drawn and closed in turn with it, so a
            // switch that leaked from one to the other would show in its status or its file.
            GC *other = grInit(dir.file("other").c_str(), 30, 20, f.png);
            ASSERT_NE(other, nullptr) << what;
            drawPicture(failing, false);
            drawPicture(other, false);
            EXPECT_EQ(grClose(failing), -1) << what; // closed and freed, as grInit's
            // Read before the other picture is closed, so the reason comes from the failing close.
            EXPECT_EQ(VekLastError(), c.reason) << what;
            EXPECT_EQ(grClose(other), 0) << what;
            // The failing picture had no earlier file, so neither its target nor a temporary may
            // be left beside the other picture's file.
            EXPECT_EQ(dir.list(), std::vector<std::string>{std::string("other") + f.ext}) << what;
            EXPECT_EQ(g_vekg.hooks.bmp.writeFaultBudget, -1) << what;
            unlink(dir.file(std::string("other") + f.ext).c_str());
        }
    }
}

// A picture's own switch for named temporaries: its temporary shows beside the
// target while it is open, the other picture's stays unnamed.
TEST_F(DeviceFaults, PictureSwitchOfNamedTemporariesAppliesToThatPictureAlone)
{
    GC *unnamed = grInit(dir.file("unnamed").c_str(), 8, 8, 1);
    ASSERT_NE(unnamed, nullptr);
    // With this picture open, an empty directory shows that the file system supports unnamed
    // temporaries. If it does not, this picture has a visible one too.
    const bool unnamedFiles = dir.list().empty();
    GBmpSwitches own;
    own.unnamedTemporaries = false;
    GC *named = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(named, nullptr);
    BmpSetPictureSwitches(named, &own);
    const std::string base = dir.file("named");
    GBmpOpenParams p = {base.c_str(), 8, 8, 1};
    ASSERT_EQ(OpenGC("BMP", &p), named);
    // Taken while both pictures are open, so the single entry expected below can only be the
    // temporary of the named one.
    const std::vector<std::string> whileOpen = dir.list();
    drawPicture(named, false);
    drawPicture(unnamed, false);
    EXPECT_EQ(grClose(named), 0);
    EXPECT_EQ(grClose(unnamed), 0);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"named.png", "unnamed.png"}));
    // The checks above hold on any file system. Those below need the other picture's temporary to
    // be invisible, so they are skipped where it is not.
    if (!unnamedFiles)
        GTEST_SKIP() << "the file system of the temporary directory has no unnamed files";
    ASSERT_EQ(whileOpen.size(), 1u);
    // rfind with position 0 looks at the start of the string only, so this tests for the prefix.
    EXPECT_EQ(whileOpen[0].rfind(".vekg-", 0), 0u) << whileOpen[0];
}

TEST_F(DeviceFaults, TargetThatBecameADirectoryFailsTheClose)
{
    GC *gc = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(gc, nullptr);
    std::string base = dir.file("late");
    GBmpOpenParams p = {base.c_str(), 4, 4, 0};
    ASSERT_EQ(OpenGC("BMP", &p), gc);
    // Made after the open, which would have refused a directory at the target. Only the final
    // rename can now run into it.
    ASSERT_EQ(mkdir((base + ".bmp").c_str(), 0755), 0);
    CloseGC(gc);
    FreeGC(gc);
    EXPECT_EQ(BmpLastCloseStatus(), -1) << "the rename over a directory fails";
    EXPECT_EQ(dir.list(), std::vector<std::string>{"late.bmp"}) << "temporary removed";
    struct stat st;
    ASSERT_EQ(stat((base + ".bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Runs in a child: a 64 KiB tmpfs in a private mount namespace. Returns 0 when
// every case behaved, kSkip when the mount is not possible, else 1.
constexpr int kSkip = 77;

// Entry names of a directory, sorted.
std::vector<std::string> listDir(const std::string &path)
{
    // Stays empty if the directory cannot be opened, which then fails the comparison with the
    // expected names.
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir gives no fixed order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
}

int fullFilesystemChild(const std::string &root)
{
    std::string mnt = root + "/mnt";
    // The order matters: the new namespace comes first, then all its mounts are made private, and
    // only then is the tmpfs mounted. Otherwise the mount could spread to the namespace of the
    // parent. The first step that fails skips the test.
    if (geteuid() != 0 || mkdir(mnt.c_str(), 0755) != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        return kSkip;
    bool ok = true;
    // The picture is finished before the check runs, as it is an argument of the call. A good case
    // opened, failed at its close, left the earlier file as it was and added no entry. A bad one
    // is printed and the next still runs.
    auto check = [&](const char *name, const Cycle &c, std::vector<std::string> expected) {
        std::vector<std::string> listing = listDir(mnt);
        std::sort(expected.begin(), expected.end());
        bool good =
            c.opened && c.status == -1 && readFile(mnt + "/" + name) == kOld && listing == expected;
        if (!good)
            std::fprintf(stderr, "full tmpfs, %s: opened %d, status %d, target %s, %zu entries\n",
                         name, int(c.opened), int(c.status),
                         readFile(mnt + "/" + name) == kOld ? "intact" : "changed", listing.size());
        ok = ok && good;
    };

    // Larger than the filesystem: the writes fail part-way.
    writeFile(mnt + "/big.bmp", kOld);
    // 800 by 600 pixels at one byte each make 480000 bytes, against the 65536 the file system
    // holds.
    check("big.bmp", runCycle(mnt + "/big", 0, 800, 600), {"big.bmp"});
    writeFile(mnt + "/noise.png", kOld);
    // The 120000 pixels are noise because a plain drawing would compress to a PNG that fits.
    check("noise.png", runCycle(mnt + "/noise", 1, 400, 300, true), {"big.bmp", "noise.png"});

    // A file that fits the stream's buffer on a filesystem already full: every
    // write succeeds and only the flush reports the loss.
    writeFile(mnt + "/small.bmp", kOld);
    // The filler comes after small.bmp has its earlier content, which needs room of its own.
    int fd = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    char block[1024] = {};
    // Runs until write returns 0 or an error, which means that no space is left. A short write
    // still counts as progress and is followed by another.
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0)
        close(fd);
    check("small.bmp", runCycle(mnt + "/small", 0, 10, 10),
          {"big.bmp", "noise.png", "small.bmp", "filler"});
    // Detaches the mount at once, even if something still uses it.
    umount2(mnt.c_str(), MNT_DETACH);
    return ok ? 0 : 1;
}

TEST_F(DeviceFaults, RealFullFilesystemKeepsTheEarlierFile)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        _exit(fullFilesystemChild(dir.path()));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    // The skip is recognised before the result is checked, as it would otherwise count as a
    // failure.
    if (WEXITSTATUS(status) == kSkip)
        GTEST_SKIP() << "needs root and a private mount namespace to mount a small tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the messages above";
}

} // namespace
