// The bitmap device: opening and its refusals, file names, the palette, where
// pixels land in the frame buffer, and what a close leaves on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "platform/slab_debug.h"
#include "support/bmpdev.h"
#include "support/files.h"
#include "support/recorder.h"

namespace
{

const std::vector<uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::vector<uint8_t> head(const std::vector<uint8_t> &bytes, size_t n)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

// The frame buffer as palette digits, one line per row.
std::string frameArt(int32_t width, int32_t height)
{
    // Needs an open picture of just this width: the buffer has no row padding, so pixel (x, y) is
    // byte y * width + x. Indexes of 10 and up all show as '#', so pictures compared this way keep
    // to ten colours.
    std::string art;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t v = g_pMainBuffer[y * width + x];
            art += v < 10 ? char('0' + v) : '#';
        }
        art += '\n';
    }
    return art;
}

using BmpDevice = BmpDeviceTest;

TEST_F(BmpDevice, NullParametersGive800x600BmpNamedSrgp)
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    GC *gc = OpenGC("BMP", nullptr);
    ASSERT_EQ(gc, reg);
    EXPECT_EQ(GGetWidth(gc), 800);
    EXPECT_EQ(GGetHeight(gc), 600);
    // The clip is inclusive on all sides, hence 799 and 599 for 800 x 600.
    EXPECT_EQ(gc->clip.left, 0);
    EXPECT_EQ(gc->clip.top, 0);
    EXPECT_EQ(gc->clip.right, 799);
    EXPECT_EQ(gc->clip.bottom, 599);
    EXPECT_EQ(BmpPictureOf(reg)->state.pngOutput, 0);
    EXPECT_EQ(g_pMainBuffer, BmpPictureOf(reg)->state.buffer);
    EXPECT_EQ(BmpLastCloseStatus(), -1) << "nothing written while open";

    EXPECT_TRUE(dir.list().empty()) << "the picture is an unnamed file while open";

    GSetFGColor(gc, SetColorRGB(1, 2, 3));
    CloseGC(gc);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"srgp.bmp"});
    std::vector<uint8_t> bytes = readFile(dir.file("srgp.bmp"));
    EXPECT_EQ(bytes.size(), 481078u);
    EXPECT_EQ(head(bytes, 2), (std::vector<uint8_t>{'B', 'M'}));
    EXPECT_EQ(g_pMainBuffer, nullptr);
    EXPECT_EQ(GGetWidth(gc), 800) << "the size outlives the close";
}

TEST_F(BmpDevice, PngFlagChoosesExtensionAndFormat)
{
    // Just 1 asks for PNG: 2 and -1 give a BMP as 0 does, so the flag is not a plain truth value.
    const struct {
        int32_t png;
        const char *name;
    } cases[] = {{1, "pic.png"}, {0, "pic.bmp"}, {2, "pic.bmp"}, {-1, "pic.bmp"}};
    for (const auto &c : cases) {
        GC *gc = openIn("pic", 4, 3, c.png);
        ASSERT_NE(gc, nullptr) << c.png;
        // An indexed PNG needs at least one palette entry, so a colour is set before each close.
        GSetFGColor(gc, SetColorRGB(9, 8, 7));
        CloseGC(gc);
        EXPECT_EQ(BmpLastCloseStatus(), 0) << c.png;
        EXPECT_EQ(dir.list(), std::vector<std::string>{c.name}) << c.png;
        std::vector<uint8_t> bytes = readFile(dir.file(c.name));
        if (c.png == 1)
            EXPECT_EQ(head(bytes, 8), kPngSignature);
        else
            EXPECT_EQ(head(bytes, 2), (std::vector<uint8_t>{'B', 'M'})) << c.png;
        unlink(dir.file(c.name).c_str());
    }
}

TEST_F(BmpDevice, RefusedOpensAllocateAndCreateNothing)
{
    // dir + "/" + base + ".png" is exactly 256 characters: one too many.
    std::string tooLong(kBmpMaxPath - dir.path().size() - 1 - 4, 'n');
    // Each case breaks one rule and keeps the rest. 8192 x 8193 has both sides within 16384 yet
    // takes 67117056 bytes, 8192 over the 67108864 allowed; 16384 x 16384 needs four times the
    // limit.
    const struct {
        const char *name;
        const char *base;
        int32_t width, height;
    } cases[] = {
        {"width 0", "a", 0, 10},
        {"negative width", "a", -5, 10},
        {"height 0", "a", 10, 0},
        {"negative height", "a", 10, INT32_MIN},
        {"width 16385", "a", 16385, 1},
        {"height 16385", "a", 1, 16385},
        {"16384 x 16384 is 256 MiB", "a", 16384, 16384},
        {"8192 x 8193 is one row over 64 MiB", "a", 8192, 8193},
        {"null base name", nullptr, 10, 10},
        {"name of 256 characters", tooLong.c_str(), 10, 10},
    };
    for (const auto &c : cases) {
        uint32_t before = liveBlocks();
        GBmpOpenParams p = {nullptr, c.width, c.height, 1};
        std::string base = c.base ? dir.file(c.base) : std::string();
        // The missing name must arrive as a null pointer, not as an empty string. In the other
        // cases base has to outlive the call, as p holds a pointer into it.
        p.baseName = c.base ? base.c_str() : nullptr;
        EXPECT_EQ(OpenGC("BMP", &p), nullptr) << c.name;
        EXPECT_EQ(liveBlocks(), before) << c.name;
        EXPECT_EQ(g_pMainBuffer, nullptr) << c.name;
        EXPECT_EQ(BmpPictureOf(reg)->output.file, nullptr) << c.name;
        EXPECT_TRUE(dir.list().empty()) << c.name;
    }
}

TEST_F(BmpDevice, LimitsThemselvesAreAccepted)
{
    // One character less than a refused name: directory, slash, the n's and ".png" make 255, which
    // together with the closing null byte fills kBmpMaxPath.
    std::string longest(kBmpMaxPath - 1 - dir.path().size() - 1 - 4, 'n');
    ASSERT_EQ((dir.file(longest) + ".png").size(), kBmpMaxPath - 1);
    const struct {
        const char *name;
        std::string base;
        int32_t width, height;
    } cases[] = {
        {"16384 x 1", "wide", 16384, 1},
        {"1 x 16384", "tall", 1, 16384},
        {"4096 x 16384 is exactly 64 MiB", "big", 4096, 16384},
        {"name of 255 characters", longest, 3, 2},
    };
    for (const auto &c : cases) {
        GC *gc = openIn(c.base, c.width, c.height, 1);
        ASSERT_NE(gc, nullptr) << c.name;
        // One byte a pixel without row padding, so 3 x 2 takes 6 bytes. The largest case, 4096 *
        // 16384 = 67108864, still fits an int32_t.
        EXPECT_EQ(BmpPictureOf(reg)->state.bufferSize, c.width * c.height) << c.name;
        GSetFGColor(gc, SetColorRGB(200, 100, 0));
        // The bottom right pixel is the buffer's last byte, so a buffer even one byte short would
        // be overrun here.
        GDrawPixelDirect(gc, c.width - 1, c.height - 1, 0);
        CloseGC(gc);
        EXPECT_EQ(BmpLastCloseStatus(), 0) << c.name;
        EXPECT_EQ(dir.list(), std::vector<std::string>{c.base + ".png"}) << c.name;
        unlink(dir.file(c.base + ".png").c_str());
    }
}

// An open whose output cannot be created has already started over: the
// requested size and format stand and the palette is empty. A refused request
// changes nothing.
TEST_F(BmpDevice, OpenFailingToCreateItsOutputLeavesTheRequestedState)
{
    // A finished picture comes first so that there is an old size, format and palette entry for
    // the failing opens to displace.
    GC *gc = openIn("first", 5, 4, 1);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(10, 20, 30));
    CloseGC(gc);

    // Sizes and formats differ from one open to the next, 5 x 4 PNG, 7 x 3 BMP, 9 x 2 PNG, so a
    // value left from the open before would show.
    const struct {
        const char *name;
        std::string base;
        uint32_t failAllocation; // SlabFailAfter argument, 0 for none
        int32_t width, height, png;
        int32_t reason;
    } cases[] = {
        {"no such directory", dir.file("missing/pic"), 0, 7, 3, 0, ENOENT},
        {"frame buffer not allocated", dir.file("pic"), 1, 9, 2, 1, ENOMEM},
    };
    for (const auto &c : cases) {
        SlabFailAfter(c.failAllocation);
        EXPECT_EQ(open(c.base, c.width, c.height, c.png), nullptr) << c.name;
        SlabFailAfter(0);
        EXPECT_EQ(VekLastError(), c.reason) << c.name;
        EXPECT_EQ(GGetWidth(reg), c.width) << c.name;
        EXPECT_EQ(GGetHeight(reg), c.height) << c.name;
        EXPECT_EQ(BmpPictureOf(reg)->state.pngOutput, c.png) << c.name;
        EXPECT_EQ(BmpPictureOf(reg)->state.paletteCount, 0u) << c.name;
        EXPECT_EQ(GConvBytesToColor(reg, 0), 0x000000FFu) << c.name << ": no entry in use";
        EXPECT_EQ(g_pMainBuffer, nullptr) << c.name;
        EXPECT_EQ(BmpPictureOf(reg)->output.file, nullptr) << c.name;
    }
    EXPECT_EQ(dir.list(), std::vector<std::string>{"first.png"});

    // A zero width is turned down before the size is stored, so the 9 of the last failed open
    // remains.
    EXPECT_EQ(open(dir.file("refused"), 0, 6, 1), nullptr);
    EXPECT_EQ(VekLastError(), EINVAL);
    EXPECT_EQ(GGetWidth(reg), 9) << "a refused size is not taken";
}

TEST_F(BmpDevice, ASecondPictureOpensBesideTheFirstAndLeavesItIntact)
{
    GC *gc = openIn("first", 5, 4, 1);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(10, 20, 30));
    GSetFGColor(gc, SetColorRGB(40, 50, 60));
    // This is byte 1 * 5 + 2 = 7 of the first buffer, looked at again after the second picture has
    // been drawn on and once more in the finished file.
    GDrawPixelDirect(gc, 2, 1, 1);
    EXPECT_EQ(GConvColorToBytes(gc, SetColorRGB(10, 20, 30)), 0u);

    // OpenGC takes the thread's newest GC, so registering another one is what lets a second
    // picture open while the first is still open.
    GC *other = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(openIn("second", 50, 40, 0), other) << "the newest GC of this thread";
    EXPECT_EQ(g_pMainBuffer, BmpPictureOf(other)->state.buffer) << "the picture opened last";
    GSetFGColor(other, SetColorRGB(200, 0, 0));
    // The second buffer has 2000 bytes and the first 20, so this line written through the wrong
    // buffer would spoil the first picture or run past it.
    GDrawLineCoord(other, 0, 0, 49, 39);
    EXPECT_EQ(GGetWidth(gc), 5);
    EXPECT_EQ(GGetWidth(other), 50);
    EXPECT_EQ(BmpPictureOf(gc)->state.paletteCount, 2u) << "each picture has its own palette";
    EXPECT_EQ(BmpPictureOf(gc)->state.buffer[1 * 5 + 2], 1);
    EXPECT_EQ(OpenGC("BMP", nullptr), nullptr) << "an open picture's GC is not opened again";
    EXPECT_EQ(VekLastError(), EBUSY);

    EXPECT_EQ(CloseGC(other), 0);
    EXPECT_EQ(CloseGC(gc), 0);
    EXPECT_EQ(VekLastError(), 0);
    // A second close has no open output: it returns -1 and leaves EBADF, and the file already
    // written stays, as the listing below shows.
    EXPECT_EQ(CloseGC(gc), -1) << "closed already: no file written";
    EXPECT_EQ(VekLastError(), EBADF);
    FreeGC(other);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"first.png", "second.bmp"}));
    DecodedPng png = decodePng(dir.file("first.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.index(2, 1), 1);
    EXPECT_EQ(png.palette.size(), 2u);
}

TEST_F(BmpDevice, SameColourSameIndexOtherAlphaNewIndex)
{
    GC *gc = openIn("p", 4, 4, 1);
    ASSERT_NE(gc, nullptr);
    // Alpha is part of the match: 0xFF0000FF and 0xFF000080 are the same red but take entries 0
    // and 2. The fully transparent 0x0000FF00 gets an entry as well, so six lookups leave four
    // entries.
    const struct {
        uint32_t color;
        uint32_t index;
    } sequence[] = {
        {0xFF0000FF, 0}, {0x00FF00FF, 1}, {0xFF0000FF, 0},
        {0xFF000080, 2}, {0x00FF00FF, 1}, {0x0000FF00, 3},
    };
    for (const auto &s : sequence)
        EXPECT_EQ(GConvColorToBytes(gc, s.color), s.index) << std::hex << s.color;
    EXPECT_EQ(BmpPictureOf(reg)->state.paletteCount, 4u);
    // Entries keep blue, green, red, alpha.
    EXPECT_EQ(0, std::memcmp(BmpPictureOf(reg)->info.palette[2], "\x00\x00\xFF\x80", 4));
}

TEST_F(BmpDevice, FullPaletteMapsNewColoursToZeroAndKeepsOldOnes)
{
    GC *gc = openIn("p", 4, 4, 1);
    ASSERT_NE(gc, nullptr);
    // Red alone makes the 256 colours distinct, and asking for a colour's index is what adds it.
    // ASSERT stops at the first wrong index, since the checks below need a full palette.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(GConvColorToBytes(gc, SetColorRGBA(int32_t(i), 7, int32_t(255 - i), 255)), i);
    EXPECT_EQ(GConvColorToBytes(gc, SetColorRGB(1, 2, 3)), 0u) << "the 257th colour";
    EXPECT_EQ(BmpPictureOf(reg)->state.paletteCount, 256u);
    EXPECT_EQ(GConvColorToBytes(gc, SetColorRGBA(100, 7, 155, 255)), 100u);
    EXPECT_EQ(GConvBytesToColor(gc, 0), SetColorRGBA(0, 7, 255, 255)) << "entry 0 unchanged";
}

TEST_F(BmpDevice, BytesToColorGivesTheEntryOrOpaqueBlack)
{
    GC *gc = openIn("p", 4, 4, 1);
    ASSERT_NE(gc, nullptr);
    const uint32_t colors[] = {0x12345678, 0xFFFFFF00, 0x000000FF};
    for (uint32_t c : colors)
        GConvColorToBytes(gc, c);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GConvBytesToColor(gc, i), colors[i]) << i;
    EXPECT_EQ(GConvBytesToColor(gc, 0x101), colors[1]) << "only the low 8 bits index";
    for (uint32_t unused : {3u, 4u, 255u})
        EXPECT_EQ(GConvBytesToColor(gc, unused), 0x000000FFu) << unused;
}

TEST_F(BmpDevice, EachOpenStartsWithAnEmptyPalette)
{
    GC *gc = openIn("a", 2, 2, 1);
    ASSERT_NE(gc, nullptr);
    GConvColorToBytes(gc, 0xFF0000FF);
    EXPECT_EQ(GConvColorToBytes(gc, 0x00FF00FF), 1u);
    CloseGC(gc);
    // Green was entry 1 behind red in the first picture; after reopening the same GC it is entry 0
    // and index 1 is unused.
    gc = openIn("b", 2, 2, 1);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(BmpPictureOf(reg)->state.paletteCount, 0u);
    EXPECT_EQ(GConvColorToBytes(gc, 0x00FF00FF), 0u);
    EXPECT_EQ(GConvBytesToColor(gc, 1), 0x000000FFu);
}

TEST_F(BmpDevice, PointsLandAtRowTimesWidthPlusColumn)
{
    GC *gc = openIn("f", 7, 5, 1);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(frameArt(7, 5), artRows({"0000000", "0000000", "0000000", "0000000", "0000000"}))
        << "the frame buffer starts cleared";
    // Index 0 equals the cleared background, so it is spent on a colour that is not drawn, and the
    // points use 1 and 2.
    GSetFGColor(gc, SetColorRGB(0, 0, 255)); // index 0
    GSetFGColor(gc, SetColorRGB(255, 0, 0)); // index 1
    const GPoint f[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1},
                        {0, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 3}, {0, 4}};
    for (const GPoint &p : f)
        GDrawPointCoord(gc, p.x, p.y);
    GSetFGColor(gc, SetColorRGB(0, 255, 0)); // index 2
    GDrawPointCoord(gc, 6, 4);
    EXPECT_EQ(frameArt(7, 5), artRows({
                                  "1111100",
                                  "1000000",
                                  "1111000",
                                  "1000000",
                                  "1000002",
                              }));
}

TEST_F(BmpDevice, PixelsOffTheFrameBufferAreDropped)
{
    GC *gc = openIn("b", 6, 4, 1);
    ASSERT_NE(gc, nullptr);
    GSetRasterOp(gc, 0); // no clipping: the writer alone must keep pixels inside
    GSetFGColor(gc, SetColorRGB(1, 1, 1));
    GSetFGColor(gc, SetColorRGB(2, 2, 2)); // index 1
    // A check of the byte offset alone would let some of these in: (-1, 1) gives 1 * 6 - 1 = 5 and
    // (6, 0) gives 6, both inside the 24 bytes but on another row. (0, 4) gives 24, one past the
    // end, and INT32_MAX as y would overflow y * width in 32 bits.
    const GPoint outside[] = {{-1, 0},        {6, 0},         {0, 4},
                              {0, -1},        {-1, 1},        {6, 3},
                              {INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, INT32_MAX},
                              {-7, -1}};
    for (const GPoint &p : outside) {
        // Three ways in: through the installed slot, straight to the 8-bit writer, and through a
        // point drawn in the foreground colour.
        GDrawPixelDirect(gc, p.x, p.y, 1);
        BmpDrawPixelDirect8(gc, p.x, p.y, 1);
        GDrawPointCoord(gc, p.x, p.y);
    }
    EXPECT_EQ(frameArt(6, 4), artRows({"000000", "000000", "000000", "000000"}));
    GDrawPixelDirect(gc, 0, 0, 1);
    BmpDrawPixelDirect8(gc, 5, 3, 2); // the writer installed at registration
    EXPECT_EQ(frameArt(6, 4), artRows({"100000", "000000", "000000", "000002"}));
}

TEST_F(BmpDevice, DrawingWithoutAFrameBufferWritesNothing)
{
    // Before the open the registration's writer is installed; after the close
    // the buffer is gone. Neither may touch memory.
    GDrawPixelDirect(reg, 0, 0, 1);
    GDrawPixelDirect(reg, 799, 599, 1);
    GC *gc = openIn("x", 8, 8, 1);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(1, 1, 1));
    CloseGC(gc);
    EXPECT_EQ(g_pMainBuffer, nullptr);
    // Both points lay inside the 8 x 8 picture, so the coordinates alone would not stop these
    // writes.
    GDrawPixelDirect(gc, 0, 0, 1);
    GDrawPixelDirect(gc, 7, 7, 1);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
}

TEST_F(BmpDevice, SymbolicLinkAtTheTargetIsFollowed)
{
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    // Three bytes that are no PNG: if the decoder accepts the file afterwards, it has been
    // rewritten.
    writeFile(dir.file("real/old.png"), {'o', 'l', 'd'});
    const struct {
        const char *name;
        const char *link;
        const char *lands;
    } cases[] = {
        {"dangling, relative", "real/new.png", "real/new.png"},
        {"existing, absolute", nullptr, "real/old.png"},
    };
    for (const auto &c : cases) {
        // Relative link text is resolved from the link's own directory, here dir, so real/new.png
        // ends up in dir/real. A null link asks for the absolute path of the file to be reached.
        std::string linkText = c.link ? c.link : dir.file(c.lands);
        // unlink takes away the link and not its target; in the first case there is nothing to
        // remove and its result is ignored.
        unlink(dir.file("pic.png").c_str());
        ASSERT_EQ(symlink(linkText.c_str(), dir.file("pic.png").c_str()), 0) << c.name;
        GC *gc = openIn("pic", 3, 2, 1);
        ASSERT_NE(gc, nullptr) << c.name;
        GSetFGColor(gc, SetColorRGB(5, 6, 7));
        CloseGC(gc);
        EXPECT_EQ(BmpLastCloseStatus(), 0) << c.name;
        struct stat st;
        ASSERT_EQ(lstat(dir.file("pic.png").c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link stays a link";
        DecodedPng png = decodePng(dir.file(c.lands));
        EXPECT_TRUE(png.ok) << c.name << ": " << png.error;
        EXPECT_EQ(png.width, 3u) << c.name;
    }
}

TEST_F(BmpDevice, FinishedFileHasTheModeFopenWouldGive)
{
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(0)}) {
        // The mask is process-wide, so it is held from open to close and put back before the
        // checks. The expected modes are 0644, 0640 and 0666.
        mode_t old = umask(mask);
        GC *gc = openIn("m", 2, 2, 0);
        ASSERT_NE(gc, nullptr);
        CloseGC(gc);
        umask(old);
        struct stat st;
        ASSERT_EQ(stat(dir.file("m.bmp").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        unlink(dir.file("m.bmp").c_str());
    }
}

} // namespace
