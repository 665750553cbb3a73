// The table of bad inputs: one row for each input the library has to settle
// on its own (pixels off the surface, refused sizes and names, a second open,
// null texts, products past 32 bits, degenerate counts, intervals and sizes,
// negative samples, unwritable pictures), each with the result chosen for it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "graph_checks.h"
#include "graphs/graphs_private.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/bmpdev.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/recorder.h"

namespace
{

// These bytes stand in for a file that was there before the open. They are not a PNG, so when the
// target decodes after the close, it must have been replaced and not just left in place.
const std::vector<uint8_t> kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};

// The open frame buffer as text art, one palette index digit per pixel.
std::string bufferArt(int32_t width, int32_t height)
{
    // Reads the global buffer without a null check and with width as the row stride, so a picture
    // must be open and both sides must be the ones it was opened with. Index 0 gives a dot, 1 to 9
    // give their digit, and 10 and above give '#'.
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t v = g_pMainBuffer[y * width + x];
            row.push_back(v == 0 ? '.' : v < 10 ? char('0' + v) : '#');
        }
        rows.push_back(row);
    }
    return artRows(rows);
}

// Graph palette colours the rows look for.
const RGBA kText = {128, 128, 128, 255};      // 1: all text
const RGBA kFrame = {200, 200, 200, 255};     // 2: border and axes
const RGBA kCurve = {64, 140, 140, 255};      // 6: the step curve
const RGBA kTempCurve = {248, 168, 40, 255};  // 7: temperature curve, older bars
const RGBA kArea = {224, 240, 232, 255};      // 12: area under the step curve
const RGBA kNewestBar = {246, 214, 164, 255}; // 20: the newest bar

using graphcheck::countColour;

// One row of the table. The name becomes part of the test name, so it must be unique and made of
// letters, digits or underscores; run gets the temporary directory of its own fixture.
struct Row {
    std::string name;
    std::function<void(TempDir &)> run;
};

// ---- Device ----------------------------------------------------------------

void pixelOffTheSurfaceIsDiscarded(TempDir &dir)
{
    GC *gc = grInit(dir.file("p").c_str(), 8, 6, 0);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(255, 0, 0)); // device index 1
    GSetRasterOp(gc, 0);                     // clipping off: only the device keeps pixels in
    GSetLineWidth(gc, 5);
    GSetLineHeight(gc, 5);
    // Centred on (7, 5), the block covers x 5 to 9 and y 3 to 7. On an 8 x 6 surface x 5 to 7 and
    // y 3 to 5 remain, the nine 1s of the art expected below.
    GDrawPointCoord(gc, 7, 5); // a 5 x 5 block over the bottom-right corner
    // Several of these would land inside or right beside the buffer if only the linear offset were
    // checked: (8, 0) gives offset 8, which is pixel (0, 1), (-1, 0) gives -1, and (0, 6) gives
    // 48, one past the end. So x and y each need their own test. The INT32 extremes would overflow
    // in y * width + x.
    const GPoint off[] = {{-1, 0},        {8, 0},         {0, 6},
                          {0, -1},        {-1, -1},       {8, 6},
                          {INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, INT32_MIN}};
    for (const GPoint &p : off)
        GDrawPixelDirect(gc, p.x, p.y, 1);
    // A clip rectangle wholly off the screen is kept; its pixels go nowhere.
    GRect away = {100, 100, 200, 200};
    GSetClipRect(gc, &away);
    GSetRasterOp(gc, ROP_CLIP);
    // Inside the clip rectangle but off the surface, so the device has to drop it. The line that
    // follows is the opposite case, on the surface but outside the clip rectangle; neither may
    // change the art.
    GDrawPointCoord(gc, 150, 150);
    GDrawLineCoord(gc, 0, 0, 7, 5);
    EXPECT_EQ(bufferArt(8, 6),
              artRows({"........", "........", "........", ".....111", ".....111", ".....111"}));
    grClose(gc);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
}

struct Size {
    int32_t width, height;
};

// Expects an open to fail for each size and checks what is left behind. A fresh GC is registered
// for each size, so one refusal can't influence the next.
void openRefused(TempDir &dir, const std::vector<Size> &sizes)
{
    for (const Size &s : sizes) {
        std::string what = std::to_string(s.width) + " x " + std::to_string(s.height);
        // Counted before the GC is registered, so the two blocks allowed below are those made by
        // the registration and none from the refused open.
        uint32_t live = liveBlocks();
        GC *gc = RegisterDeviceGC(&gbmpdev);
        ASSERT_NE(gc, nullptr);
        std::string base = dir.file("r");
        GBmpOpenParams p = {base.c_str(), s.width, s.height, 1};
        EXPECT_EQ(OpenGC("BMP", &p), nullptr) << what;
        EXPECT_EQ(liveBlocks(), live + 2) << what << ": only the GC and its picture record";
        EXPECT_EQ(g_pMainBuffer, nullptr) << what;
        // A refused open leaves the GC with the caller, who still has to free it.
        FreeGC(gc);
        EXPECT_TRUE(dir.list().empty()) << what << ": a refused open creates no file";
    }
}

void nameLimit(TempDir &dir)
{
    // The composed name must fit in 256 bytes with its terminator.
    std::string base = dir.path() + "/";
    // Pads the base to 251 characters; with the 4 of ".bmp" that makes 255, and the terminator
    // fills the 256th byte. The subtraction is unsigned, so the temporary path with its slash must
    // not be longer than 251 characters, or the count wraps to a huge value.
    base += std::string(255 - 4 - base.size(), 'n');
    GC *gc = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(gc, nullptr);
    GBmpOpenParams fits = {base.c_str(), 4, 4, 0};
    ASSERT_EQ(OpenGC("BMP", &fits), gc) << "255 characters";
    // CloseGC ends the picture but keeps the GC, which is why the same GC can be used for the
    // second open and is freed at the end.
    CloseGC(gc);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
    EXPECT_TRUE(fileExists(base + ".bmp"));
    // Removed so that the directory check at the end speaks for the refused name alone.
    unlink((base + ".bmp").c_str());
    // One more character makes 252 + 4 = 256, which leaves no byte for the terminator.
    std::string longer = base + "n";
    GBmpOpenParams over = {longer.c_str(), 4, 4, 0};
    EXPECT_EQ(OpenGC("BMP", &over), nullptr) << "256 characters";
    EXPECT_EQ(g_pMainBuffer, nullptr);
    FreeGC(gc);
    EXPECT_TRUE(dir.list().empty()) << "no file under a cut name";
}

// Keeps one picture open while two others are opened, drawn or closed, then checks that the first
// still has its own size, pixels and palette.
void secondOpenBeside(TempDir &dir)
{
    std::string first = dir.file("first"), second = dir.file("second");
    GC *gc = grInit(first.c_str(), 4, 3, 1);
    ASSERT_NE(gc, nullptr);
    GSetFGColor(gc, SetColorRGB(0, 0, 255));
    GDrawPointCoord(gc, 3, 2);
    // Taken with the first picture open, so the later comparison counts what the other two leave
    // behind.
    uint32_t live = liveBlocks();
    GC *beside = grInit(second.c_str(), 2, 2, 1);
    ASSERT_NE(beside, nullptr) << "a second picture opens beside the first";
    GSetFGColor(beside, SetColorRGB(255, 0, 0));
    GDrawPointCoord(beside, 0, 0);
    // grClose also releases the GC that grInit made. The GC registered by hand below needs CloseGC
    // and then FreeGC to get back to the same block count.
    EXPECT_EQ(grClose(beside), 0);
    GC *other = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(other, nullptr);
    GBmpOpenParams p = {second.c_str(), 2, 2, 0};
    // OpenGC is given the device name and not a GC, so the returned pointer is compared to show
    // that it opened the newly registered one and not the first, which is still open.
    EXPECT_EQ(OpenGC("BMP", &p), other);
    EXPECT_EQ(CloseGC(other), 0) << "a BMP needs no palette entry";
    FreeGC(other);
    EXPECT_EQ(liveBlocks(), live) << "the second pictures keep nothing";
    EXPECT_EQ(g_pGCList, gc);
    EXPECT_EQ(GGetWidth(gc), 4);
    EXPECT_EQ(GGetHeight(gc), 3);
    // The first picture draws on to its own full surface and is written whole.
    GDrawPointCoord(gc, 0, 0);
    // Set after the draw at (0, 0) and not before it, so that the pixel shows drawing reaches the
    // picture's own buffer without help from this global, which the later opens have changed.
    g_pMainBuffer = BmpPictureOf(gc)->state.buffer; // shown again for bufferArt
    EXPECT_EQ(bufferArt(4, 3), artRows({"1...", "....", "...1"}));
    grClose(gc);
    DecodedPng png = decodePng(first + ".png");
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 4u);
    // This pixel was drawn before the other pictures existed. Its index is 1 because blue was the
    // first colour set in this picture; red took index 1 in the second one, so the palettes are
    // separate.
    EXPECT_EQ(png.index(3, 2), 1);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"first.png", "second.bmp", "second.png"}));
}

void targetUntouchedUntilClose(TempDir &dir)
{
    std::string base = dir.file("t");
    // The earlier file sits at the exact name the picture will get, so the reads below notice a
    // write at open or during drawing.
    writeFile(base + ".png", kEarlier);
    GC *gc = grInit(base.c_str(), 5, 5, 1);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(readFile(base + ".png"), kEarlier) << "open leaves the target alone";
    // The line also gives the close something to write: a PNG closed with nothing drawn reports
    // -1, as frameBufferFailureLeavesNoFile shows.
    grLine(gc, 0, 0, 4, 4);
    EXPECT_EQ(readFile(base + ".png"), kEarlier) << "drawing leaves the target alone";
    grClose(gc);
    EXPECT_EQ(BmpLastCloseStatus(), 0);
    EXPECT_TRUE(decodePng(base + ".png").ok);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"t.png"}) << "no temporary left";
}

void frameBufferFailureLeavesNoFile(TempDir &dir)
{
    uint32_t live = liveBlocks();
    GC *gc = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(gc, nullptr);
    std::string base = dir.file("f");
    GBmpOpenParams p = {base.c_str(), 16, 16, 1};
    // Armed after the GC is registered, so that the allocation which fails belongs to OpenGC and
    // not to the registration.
    SlabFailAfter(1); // the frame buffer
    EXPECT_EQ(OpenGC("BMP", &p), nullptr);
    // Without this check, a null result for some other reason would pass as the allocation
    // failure.
    EXPECT_TRUE(SlabFailureDelivered());
    // Disarmed before the retry below, which has to allocate normally.
    SlabFailAfter(0);
    EXPECT_EQ(g_pMainBuffer, nullptr);
    EXPECT_TRUE(dir.list().empty()) << "neither the target nor a temporary";
    // The device is idle again: the same GC opens now.
    EXPECT_EQ(OpenGC("BMP", &p), gc);
    CloseGC(gc);
    FreeGC(gc);
    EXPECT_EQ(liveBlocks(), live);
    EXPECT_EQ(BmpLastCloseStatus(), -1) << "nothing was drawn: an empty palette";
}

void frameBufferStartsZeroed(TempDir &dir)
{
    // Leave a block full of 0xAB where the frame buffer may be carved from.
    void *junk = slab_dmalloc(64 * 64, "test_bad_inputs", __LINE__);
    ASSERT_NE(junk, nullptr);
    // The size matches the 64 x 64 frame buffer opened below, one byte per pixel. If the allocator
    // hands this block out again, a buffer that was not cleared would show 0xAB.
    std::memset(junk, 0xAB, 64 * 64);
    slab_cbcontext_free(junk, "test_bad_inputs", __LINE__);
    GC *gc = RegisterDeviceGC(&gbmpdev);
    ASSERT_NE(gc, nullptr);
    std::string base = dir.file("z");
    GBmpOpenParams p = {base.c_str(), 64, 64, 0};
    ASSERT_EQ(OpenGC("BMP", &p), gc);
    // Copied while the picture is open, because the buffer belongs to the device and the
    // comparison with the file comes after the close.
    std::vector<uint8_t> frame(g_pMainBuffer, g_pMainBuffer + 64 * 64);
    EXPECT_EQ(frame, std::vector<uint8_t>(64 * 64, 0));
    CloseGC(gc);
    FreeGC(gc);
    std::vector<uint8_t> file = readFile(base + ".bmp");
    // A BMP with 8-bit pixels has 14 bytes of file header, 40 of info header and 256 * 4 = 1024 of
    // palette, 1078 in all. The width of 64 is a multiple of 4, so the rows carry no padding.
    ASSERT_EQ(file.size(), 1078u + 64 * 64);
    // The order of rows in the file doesn't matter for this comparison, since the expected frame
    // is all zeros.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()), frame);
}

void grInitReleasesGCWhenOpenFails(TempDir &dir)
{
    uint32_t live = liveBlocks();
    // The directory "missing" does not exist, so here the file can't be created, while the next
    // call fails on its width of 0. The caller gets just a null from both and has no GC to free,
    // so grInit must have released its own.
    EXPECT_EQ(grInit(dir.file("missing/p").c_str(), 10, 10, 1), nullptr);
    EXPECT_EQ(grInit(dir.file("p").c_str(), 0, 10, 1), nullptr);
    EXPECT_EQ(g_pGCList, nullptr);
    EXPECT_EQ(liveBlocks(), live);
    EXPECT_TRUE(dir.list().empty());
}

// ---- Text ------------------------------------------------------------------

void nullTextDrawsNothing(TempDir &)
{
    Recorder rec(40, 20);
    GC *gc = rec.gc();
    GSetRasterOp(gc, ROP_FILL); // opaque text would paint every cell of a glyph
    GSetFont(gc, 2);
    GRect box = {2, 2, 30, 18};
    GDrawText(gc, &box, nullptr);
    GPoint anchor = {10, 10};
    GDrawTextPoint(gc, &anchor, nullptr);
    GDrawTextCoord(gc, 10, 10, nullptr);
    grText(gc, 10, 10, nullptr);
    EXPECT_TRUE(rec.pixels().empty());
    GDrawTextCoord(gc, 10, 10, "A"); // the same calls draw with a text
    // The control for the checks above: with the same recorder, font and raster op, one glyph
    // paints its whole cell of 8 x 14 = 112 pixels. An empty record is therefore due to the null
    // text and not to the setup.
    EXPECT_EQ(rec.pixels().size(), 8u * 14u);
}

void nullTextMeasuresAsEmpty(TempDir &)
{
    Recorder rec;
    GC *gc = rec.gc();
    for (int32_t font = 0; font < g_fonts; ++font)
        for (int32_t dir = 0; dir < 4; ++dir) {
            GSetFont(gc, font);
            GSetTextDirection(gc, dir);
            // Right and bottom start at 99, so a call that returned without writing them would
            // fail the exact values below.
            GRect null = {5, 7, 99, 99}, empty = {5, 7, 99, 99};
            GTextRect(gc, &null, nullptr);
            GTextRect(gc, &empty, "");
            std::string what = "font " + std::to_string(font) + " direction " + std::to_string(dir);
            EXPECT_EQ(null.right, empty.right) << what;
            EXPECT_EQ(null.bottom, empty.bottom) << what;
            // The right and bottom edges are inclusive, so an extent of 0 ends one before its
            // start: right is 5 + 0 - 1 = 4. The height still counts in full, 7 + height - 1.
            if (dir == 0) {
                EXPECT_EQ(null.right, 4) << what;
                EXPECT_EQ(null.bottom, 7 + g_font[font].height - 1) << what;
            } else {
                // In directions 1 to 3 the two extents change places: the font height runs along
                // x, and the empty length along y gives 7 + 0 - 1 = 6.
                EXPECT_EQ(null.right, 5 + g_font[font].height - 1) << what;
                EXPECT_EQ(null.bottom, 6) << what;
            }
        }
}

// ---- Graphs ----------------------------------------------------------------

const int32_t kSamples[] = {370, 120, 0, 55, 260, 180, 90, 10};
const uint16_t kXs[] = {100, 300, 450, 20};
const uint16_t kYs[] = {200, 500, 10, 580};

// Writes just these fields and leaves the rest alone, so the block must have been zeroed before.
void fillBlock(VekData *d)
{
    d->time = 1700000000;
    for (int i = 0; i < VEK_HOURS; ++i) {
        d->downRate1[i] = 7000 + 50 * i;
        d->downRefRate[i] = 9000;
        d->upRate1[i] = 800;
        d->upRefRate[i] = 1000;
    }
}

// A renderer behind one common signature. The base is passed without an extension, and ext is what
// the renderer adds, so base + ext is the file to look for. The name serves as file name and as
// part of a test name.
struct Call {
    const char *name;
    const char *ext;
    std::function<int32_t(const std::string &base, int32_t width, int32_t height)> run;
};

// Every renderer and entry point with plain, valid data.
std::vector<Call> calls()
{
    // The lambdas capture nothing and use constant or local samples, so the calls can be copied
    // into table rows and run in any order.
    return {
        {"GrTest", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             VekData d = {};
             fillBlock(&d);
             return GrTest(b.c_str(), w, h, 1, &d);
         }},
        {"GrZovCreateImage", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             return GrZovCreateImage(b.c_str(), w, h, 1, "V", 2, 900, 8, kSamples);
         }},
        {"GrZovCreateTempImage", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             // Built anew on each run, so whatever the renderer does to the samples can't carry
             // over into the next run.
             std::vector<int32_t> v = {215, 180, -35};
             return GrZovCreateTempImage(b.c_str(), w, h, 1, "C", 1, 60, 3, v.data());
         }},
        {"GrPlcCreateImage", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             return GrPlcCreateImage(b.c_str(), w, h, 1, 4, kXs, kYs, "800", "x", "y", "t");
         }},
        {"ZovCreateImage", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             return ZovCreateImage(b.c_str(), w, h, "V", 0, 60, 8, kSamples);
         }},
        {"ZovCreateTempImage", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             std::vector<int32_t> v = {-120, 40, 75};
             return ZovCreateTempImage(b.c_str(), w, h, "C", 3, 3600, 3, v.data());
         }},
        {"PlcCreateImage", ".png",
         [](const std::string &b, int32_t w, int32_t h) {
             return PlcCreateImage(b.c_str(), w, h, 4, kXs, kYs, nullptr, nullptr, nullptr,
                                   nullptr);
         }},
    };
}

void vekDrawGraphNullBlock(TempDir &dir)
{
    EXPECT_EQ(VekDrawGraph(dir.file("v").c_str(), nullptr), -1);
    EXPECT_TRUE(dir.list().empty());
}

// Follows the ownership of the block when the picture can't be written: flags decide whether
// VekDrawGraph releases it, and the failure doesn't change that.
void vekDrawGraphNotWritten(TempDir &dir)
{
    uint32_t live = liveBlocks();
    VekData *d = VekAllocData();
    ASSERT_NE(d, nullptr);
    // The block must not be used after this call, even though the call failed; d is assigned a new
    // one before it is read again.
    EXPECT_EQ(VekDrawGraph(dir.file("missing/v").c_str(), d), -1);
    EXPECT_EQ(liveBlocks(), live) << "flags bit 0: released although not drawn";
    d = VekAllocData();
    ASSERT_NE(d, nullptr);
    d->flags = 0;
    EXPECT_EQ(VekDrawGraph(dir.file("missing/v").c_str(), d), -1);
    EXPECT_EQ(liveBlocks(), live + 1) << "flags 0: the caller keeps the block";
    EXPECT_EQ(d->flags, 0u);
    // With flags 0 the block is still ours, so it has to be freed here.
    slab_cbcontext_free(d, "test_bad_inputs", __LINE__);
    EXPECT_EQ(VekDrawGraph(nullptr, nullptr), -1);
}

void resultsOfEveryCall(TempDir &dir)
{
    for (const Call &c : calls()) {
        std::string base = dir.file(c.name);
        EXPECT_EQ(c.run(base, 120, 90), 0) << c.name << ": written";
        EXPECT_TRUE(decodePng(base + c.ext).ok) << c.name;
        // Removed so that the empty directory below proves that neither of the two failing calls
        // left a file.
        unlink((base + c.ext).c_str());
        EXPECT_EQ(c.run(base, 0, 90), -1) << c.name << ": a size the device refuses";
        EXPECT_EQ(c.run(dir.file("missing/x"), 120, 90), -1) << c.name << ": not written";
        EXPECT_TRUE(dir.list().empty()) << c.name;
    }
    VekData *d = VekAllocData();
    ASSERT_NE(d, nullptr);
    // The block is not freed here, because VekAllocData sets the flag that makes VekDrawGraph
    // release it.
    EXPECT_EQ(VekDrawGraph(dir.file("v").c_str(), d), 0);
    EXPECT_TRUE(decodePng(dir.file("v.png")).ok);
}

using CountCall = std::function<int32_t(const std::string &base, int32_t count, int32_t *values,
                                        uint16_t *pairs)>;

// Runs one renderer with counts below 0. INT32_MIN is among them because it has no positive
// counterpart in 32 bits, so code that negates the count would not get a valid number.
void negativeCountRefused(TempDir &dir, const CountCall &call)
{
    for (int32_t count : {-1, -2, INT32_MIN}) {
        // The first sample is negative so that a renderer that lifts negative samples before it
        // looks at the count would give itself away by changing it.
        int32_t values[3] = {-500, 20, 30};
        uint16_t pairs[3] = {10, 20, 30};
        uint32_t live = liveBlocks();
        EXPECT_EQ(call(dir.file("n"), count, values, pairs), -1) << count;
        EXPECT_EQ(values[0], -500) << count << ": samples shifted although refused";
        EXPECT_EQ(liveBlocks(), live) << count;
        EXPECT_TRUE(dir.list().empty()) << count << ": nothing is drawn";
    }
}

// The plot rectangle of the history and temperature graphs.
struct Plot {
    int32_t left, top, right, bottom;
};
// Repeats the margins of the renderers' layout, so it has to change along with them. For 200 x 120
// it gives left 48, top 16, right 183 and bottom 87. Nothing is clamped: for very small pictures
// right comes out less than left.
Plot historyPlot(int32_t width, int32_t height)
{
    return {48, 16, width - 17, height - 33};
}

void singleSampleDrawsNoCurve(TempDir &dir, bool temp, uint32_t mode)
{
    std::string base = dir.file("s");
    int32_t values[1] = {250};
    int32_t r = temp ? GrZovCreateTempImage(base.c_str(), 200, 120, 1, "C", mode, 60, 1, values)
                     : GrZovCreateImage(base.c_str(), 200, 120, 1, "V", mode, 60, 1, values);
    ASSERT_EQ(r, 0);
    DecodedPng png = decodePng(base + ".png");
    ASSERT_TRUE(png.ok) << png.error;
    Plot p = historyPlot(200, 120);
    EXPECT_GT(countColour(png, kFrame), 0) << "frame and axes";
    // Limits the search to the strip left of the plot, so that the title or time labels elsewhere,
    // drawn in the same colour, can't satisfy it.
    EXPECT_GT(countColour(png, kText, 0, 0, p.left - 1, p.bottom + 7), 0) << "value labels";
    if (temp) {
        EXPECT_EQ(countColour(png, kTempCurve), 0) << "no temperature curve";
    } else {
        EXPECT_EQ(countColour(png, kCurve), 0) << "no step curve";
        EXPECT_EQ(countColour(png, kArea), 0) << "no area under it";
    }
}

// Covers an interval of 0 and a negative one, where no number of samples ever adds up to a label
// step.
void nonPositiveIntervalLabelsAtOnce(TempDir &dir, bool temp, uint32_t mode, int32_t interval)
{
    // With the label countdown at 0 the newest sample gets its label, under
    // the right end of its slot (mode 2) or the middle of its bar (mode 3).
    std::string base = dir.file("i");
    std::vector<int32_t> values = {30, 20, 10, 40, 50, 60, 70, 80};
    int32_t n = int32_t(values.size());
    int32_t r = temp ? GrZovCreateTempImage(base.c_str(), 200, 120, 1, nullptr, mode, interval, n,
                                            values.data())
                     : GrZovCreateImage(base.c_str(), 200, 120, 1, nullptr, mode, interval, n,
                                        values.data());
    ASSERT_EQ(r, 0);
    DecodedPng png = decodePng(base + ".png");
    ASSERT_TRUE(png.ok) << png.error;
    Plot p = historyPlot(200, 120);
    int32_t w = p.right - p.left;
    // Half a bar, rounded to the nearest pixel. With w = 135 and n = 8 it is 143 / 16 = 8, so in
    // mode 3 the label is looked for around x = 183 - 8 = 175, and in mode 2 around 183.
    int32_t half = mode >= 3 ? (w + n) / (2 * n) : 0;
    int32_t x = p.right - half;
    // The search allows 12 pixels to either side because the label is centred on x and its width
    // depends on the text. The rows start 7 below the plot, which keeps the axis labels at the
    // left out of it.
    EXPECT_GT(countColour(png, kText, x - 12, p.bottom + 7, x + 12, p.bottom + 20), 0)
        << "no label at the newest sample";
}

void negativeHistorySamplesBelowZero(TempDir &dir, uint32_t mode)
{
    // Drawn below a zero line, not as a sample of 0 (test_history checks where); the
    // caller's samples stay as they are.
    const int32_t negative[] = {-500, 370, 200, INT32_MIN + 1, 90};
    // The same list with both negative samples replaced by 0, so a difference between the pictures
    // can come from those two alone.
    const int32_t zero[] = {0, 370, 200, 0, 90};
    ASSERT_EQ(GrZovCreateImage(dir.file("neg").c_str(), 160, 100, 1, "V", mode, 900, 5, negative),
              0);
    ASSERT_EQ(GrZovCreateImage(dir.file("zero").c_str(), 160, 100, 1, "V", mode, 900, 5, zero), 0);
    EXPECT_EQ(negative[0], -500);
    DecodedPng a = decodePng(dir.file("neg.png")), b = decodePng(dir.file("zero.png"));
    ASSERT_TRUE(a.ok && b.ok);
    // Palette and indices are compared together: equal indices with different palettes would still
    // be different pictures.
    EXPECT_FALSE(a.indices == b.indices && a.palette == b.palette)
        << "a negative sample is drawn as a sample of 0";
}

void tempSamplesStillNegativeAtTheBottom(TempDir &dir)
{
    // The largest sample leaves no room in 32 bits for a lift: -300 stays below 0 and is
    // drawn as 0 would be; the caller's samples are untouched.
    std::vector<int32_t> below = {INT32_MAX - 10, -300, 50};
    // Lifting -300 up to 0 would need 300 added to the largest sample, which has just 10 left
    // before INT32_MAX. This list differs from the other in that one sample.
    std::vector<int32_t> atZero = {INT32_MAX - 10, 0, 50};
    ASSERT_EQ(GrZovCreateTempImage(dir.file("b").c_str(), 160, 100, 1, "C", 0, 60, 3, below.data()),
              0);
    ASSERT_EQ(
        GrZovCreateTempImage(dir.file("z").c_str(), 160, 100, 1, "C", 0, 60, 3, atZero.data()), 0);
    EXPECT_EQ(below, (std::vector<int32_t>{INT32_MAX - 10, -300, 50}));
    DecodedPng a = decodePng(dir.file("b.png")), b = decodePng(dir.file("z.png"));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_TRUE(a.indices == b.indices && a.palette == b.palette);
}

void hugeSampleIsCutAtThePlotTop(TempDir &dir)
{
    // 2e9 is past the largest axis top (1e8) and, times the multiplier 10, past 32 bits:
    // the bar must still point up, not wrap round below the plot, and end at the plot.
    const int32_t values[] = {2000000000, 100};
    ASSERT_EQ(GrZovCreateImage(dir.file("h").c_str(), 160, 100, 1, "V", 2, 60, 2, values), 0);
    DecodedPng png = decodePng(dir.file("h.png"));
    ASSERT_TRUE(png.ok);
    Plot p = historyPlot(160, 100);
    // The first sample is the newest and is drawn at the right end. For 160 x 100 the plot runs
    // from x 48 to 143, so x = 143 - 95 / 4 = 120, near the middle of the right one of the two
    // bars.
    int32_t x = p.right - (p.right - p.left) / 4; // inside the newest bar
    EXPECT_EQ(png.at(uint32_t(x), uint32_t(p.top + 1)), kNewestBar) << "bar reaches the plot top";
    EXPECT_FALSE(png.at(uint32_t(x), uint32_t(p.top - 1)) == kNewestBar) << "and stops there";
    EXPECT_EQ(png.at(uint32_t(x), uint32_t(p.bottom - 1)), kNewestBar);
}

void extremeBlockRenders(TempDir &dir)
{
    // Rates at both ends of the range, error counts that wrap, and times at
    // the ends of 32 bits: every label and hour is formed without overflow.
    for (int32_t time : {INT32_MIN, INT32_MAX, 0}) {
        VekData d = {};
        d.time = time;
        std::vector<VekEvent> events(3);
        for (int i = 0; i < 3; ++i) {
            // The links point into the vector, so it must not grow after this and must live until
            // GrTest returns. The last event ends the chain with a null.
            events[size_t(i)].next = i < 2 ? &events[size_t(i) + 1] : nullptr;
            events[size_t(i)].time = i == 0 ? INT32_MIN : i == 1 ? INT32_MAX : time;
        }
        d.events = events.data();
        // Deliberately far more than the three events in the chain.
        d.eventCount = UINT32_MAX;
        for (int i = 0; i < VEK_HOURS; ++i) {
            d.downRate1[i] = i % 2 ? INT32_MAX : INT32_MIN;
            d.downRate2[i] = INT32_MAX;
            // Reference rates of 1 and INT32_MIN sit beside rates at the ends of the range, which
            // pushes ratios and differences between the two to their extremes.
            d.downRefRate[i] = i % 3 ? 1 : INT32_MIN;
            d.downFillRate[i] = INT32_MIN;
            d.downBer[i] = UINT32_MAX;
            d.upRate1[i] = INT32_MIN;
            d.upRefRate[i] = -1;
            d.upFillRate[i] = INT32_MAX;
            // Three of these add up to exactly UINT32_MAX and a fourth makes the sum wrap, while
            // the downBer values wrap at the second.
            d.upBer[i] = UINT32_MAX / 3;
        }
        std::string base = dir.file("x");
        EXPECT_EQ(GrTest(base.c_str(), 480, 300, 1, &d), 0) << time;
        EXPECT_TRUE(decodePng(base + ".png").ok) << time;
    }
    // Neighbours at opposite ends, so that the difference between two samples doesn't fit in 32
    // bits.
    const int32_t extremes[] = {INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MIN + 1};
    for (uint32_t mode = 0; mode < 7; ++mode)
        EXPECT_EQ(
            GrZovCreateImage(dir.file("e").c_str(), 160, 100, 1, "V", mode, INT32_MIN, 5, extremes),
            0)
            << "mode " << mode;
    std::vector<int32_t> temps = {INT32_MAX - 200, INT32_MIN, 0};
    EXPECT_EQ(GrZovCreateTempImage(dir.file("t").c_str(), 160, 100, 1, "C", 2, INT32_MAX, 3,
                                   temps.data()),
              0);
}

void anySizeRenders(TempDir &dir, const Call &c)
{
    // Down to sizes where the layouts turn inside out, and the longest sides.
    const struct {
        // At 1 x 1 the plot rectangle would be left 48, right -16, top 16, bottom -32, which is
        // inside out both ways. 16384 is the longest side the device accepts.
        int32_t width, height;
    } sizes[] = {{1, 1},    {2, 2},    {7, 5},     {40, 30},  {96, 49},
                 {129, 60}, {300, 12}, {16384, 1}, {1, 16384}};
    for (const auto &s : sizes) {
        std::string what = std::to_string(s.width) + "x" + std::to_string(s.height);
        std::string base = dir.file("a");
        uint32_t live = liveBlocks();
        ASSERT_EQ(c.run(base, s.width, s.height), 0) << what;
        EXPECT_EQ(liveBlocks(), live) << what;
        DecodedPng png = decodePng(base + c.ext);
        EXPECT_TRUE(png.ok) << what << ": " << png.error;
        EXPECT_EQ(png.width, uint32_t(s.width)) << what;
        EXPECT_EQ(png.height, uint32_t(s.height)) << what;
        // The same name is used for each size, so the file is removed to keep a later decode from
        // succeeding on an older picture.
        unlink((base + c.ext).c_str());
    }
}

// ---- Arithmetic ----------------------------------------------------------

void linearMappingUses64Bits(TempDir &)
{
    // Window and offsets whose products and differences pass 32 bits.
    GrFrame f;
    GRect plot = {0, 0, 60000, 60000};
    GrFrameInit(&f, nullptr, &plot, 1);
    // The limits are written after GrFrameInit and before GrFrameSetView, so the view is set up
    // with these values. The y range is 4000000000 wide, more than a signed 32-bit integer holds.
    f.xMin = 0;
    f.xMax = INT32_MAX;
    f.yMin = -2000000000;
    f.yMax = 2000000000;
    GrFrameSetView(&f, 0);
    // The expected results are (59999, 30000), (27939, 1) and (0, 60000). For the first x, 60000 *
    // 2147483646 is about 1.3e14 before the division.
    const GPoint in[] = {{INT32_MAX - 1, 0}, {1000000000, 1999999999}, {0, -2000000000}};
    for (const GPoint &p : in) {
        GPoint out;
        GrFrameMapPoint(&f, &p, &out);
        int64_t x = int64_t(60000) * p.x / INT32_MAX;
        // Device y grows downwards, so yMin maps to 60000 and yMax to 0. The division truncates
        // toward zero: for 1999999999 it gives -59999 and so y = 1, not 0.
        int64_t y = 60000 + int64_t(-60000) * (int64_t(p.y) + 2000000000) / 4000000000LL;
        EXPECT_EQ(out.x, x) << p.x;
        EXPECT_EQ(out.y, y) << p.y;
    }
}

void sqrtScaleBelowTheLowEnd(TempDir &)
{
    // 2500 is a quarter of the range and the root of a quarter is a half, hence 50; a linear scale
    // would give 25.
    EXPECT_EQ(GrSqrtScale(2500, 0, 10000, 0, 100), 50);
    // The output range is reversed here, so clamping to the low end means the larger number, 100.
    // Without the clamp the root would be taken of a negative value.
    EXPECT_EQ(GrSqrtScale(-50, 0, 10000, 100, 0), 100) << "clamped to the low end";
    EXPECT_EQ(GrSqrtScale(INT32_MIN, -5, 10000, 7, 300), 7);
}

// ---- Local time ------------------------------------------------------------

void nullLocaltimeCountsAsZeros(TempDir &dir)
{
    SKIP_WITHOUT_UNREPRESENTABLE_TIME();
    // A time whose year does not fit an int has no broken-down form. Mode 5
    // reads only the month of now: zeros mean January, so the picture is the
    // one drawn in a real January.
    const int32_t values[] = {40, 10, 25, 33, 8, 19, 27, 12, 5, 30, 22, 17, 9};
    const std::time_t far = unrepresentableTime();
    // Checks the premise of the test: if localtime had a result for this time, the comparison
    // below would say nothing about the null case.
    ASSERT_EQ(std::localtime(&far), nullptr) << "the C library has a form for it";
    int32_t nullHistory =
        GrZovCreateImageAt(dir.file("nh").c_str(), 200, 100, 1, "V", 5, 60, 13, values, far);
    std::vector<int32_t> temps(values, values + 13);
    int32_t nullTemp = GrZovCreateTempImageAt(dir.file("nt").c_str(), 200, 100, 1, "C", 5, 60, 13,
                                              temps.data(), far);
    // The middle of the month at noon, so the local date is in January in whatever time zone the
    // test runs.
    const int64_t january = 1705320000; // 2024-01-15 12:00 UTC
    int32_t janHistory =
        GrZovCreateImageAt(dir.file("jh").c_str(), 200, 100, 1, "V", 5, 60, 13, values, january);
    // Filled again from the constants, so the January picture starts from the same samples
    // whatever the first call did to the vector.
    temps.assign(values, values + 13);
    int32_t janTemp = GrZovCreateTempImageAt(dir.file("jt").c_str(), 200, 100, 1, "C", 5, 60, 13,
                                             temps.data(), january);
    ASSERT_EQ(nullHistory, 0);
    ASSERT_EQ(nullTemp, 0);
    ASSERT_EQ(janHistory, 0);
    ASSERT_EQ(janTemp, 0);
    // Comparing whole files works because the two names and times may not leave a trace in the
    // output; a time stamp written into the PNG would break it.
    EXPECT_EQ(readFile(dir.file("nh.png")), readFile(dir.file("jh.png"))) << "history";
    EXPECT_EQ(readFile(dir.file("nt.png")), readFile(dir.file("jt.png"))) << "temperature";
}

// Builds the table: first the rows that need no parameters, then those made from lists and loops.
// A new Call or mode gets its rows from the loops at the end.
std::vector<Row> rows()
{
    std::vector<Row> r = {
        {"DevicePixelOffTheSurfaceIsDiscarded", pixelOffTheSurfaceIsDiscarded},
        {"DeviceFileNameMustFit256Bytes", nameLimit},
        {"DeviceSecondPictureOpensBeside", secondOpenBeside},
        {"DeviceTargetUntouchedUntilClose", targetUntouchedUntilClose},
        {"DeviceFrameBufferFailureLeavesNoFile", frameBufferFailureLeavesNoFile},
        {"DeviceFrameBufferStartsZeroed", frameBufferStartsZeroed},
        {"GrInitReleasesItsGCWhenTheOpenFails", grInitReleasesGCWhenOpenFails},
        {"NullTextDrawsNothing", nullTextDrawsNothing},
        {"NullTextMeasuresAsTheEmptyText", nullTextMeasuresAsEmpty},
        {"VekDrawGraphNullBlock", vekDrawGraphNullBlock},
        {"VekDrawGraphNotWrittenStillReleases", vekDrawGraphNotWritten},
        {"EveryCallReturnsZeroOrMinusOne", resultsOfEveryCall},
        {"HugeSampleIsCutAtThePlotTop", hugeSampleIsCutAtThePlotTop},
        {"ExtremeValuesRender", extremeBlockRenders},
        {"NegativeHistorySamplesBelowZeroMode0",
         [](TempDir &d) { negativeHistorySamplesBelowZero(d, 0); }},
        {"NegativeHistorySamplesBelowZeroMode2",
         [](TempDir &d) { negativeHistorySamplesBelowZero(d, 2); }},
        {"TempSamplesBelowZeroAfterTheOffset", tempSamplesStillNegativeAtTheBottom},
        {"LinearMappingUses64Bits", linearMappingUses64Bits},
        {"SqrtScaleBelowTheLowEndClampsToIt", sqrtScaleBelowTheLowEnd},
        {"NullLocaltimeCountsAsZeros", nullLocaltimeCountsAsZeros},
    };
    const std::vector<Size> below1 = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {INT32_MIN, 5}};
    const std::vector<Size> above16384 = {{16385, 1}, {1, 16385}, {5, INT32_MAX}, {65536, 2}};
    // The sides are all within 16384, so the area alone causes the refusal. 16384 x 4096 and 8192
    // x 8192 are exactly 64 MiB; the first two entries exceed that by one row and by one column.
    const std::vector<Size> over64MiB = {{16384, 4097}, {8193, 8192}, {16384, 16384}};
    // The lists are captured by value, because the rows run long after this function has returned.
    r.push_back({"DeviceRefusesSidesBelow1", [below1](TempDir &d) { openRefused(d, below1); }});
    r.push_back(
        {"DeviceRefusesSidesAbove16384", [above16384](TempDir &d) { openRefused(d, above16384); }});
    r.push_back({"DeviceRefusesFrameBuffersAbove64MiB",
                 [over64MiB](TempDir &d) { openRefused(d, over64MiB); }});
    // Adapters that give the renderers one signature: each passes on the samples or the pairs and
    // ignores the other. The size of 100 x 80 is valid, so the count is what gets refused.
    const std::pair<const char *, CountCall> counted[] = {
        {"GrZovCreateImage",
         [](const std::string &b, int32_t n, int32_t *v, uint16_t *) {
             return GrZovCreateImage(b.c_str(), 100, 80, 1, "V", 2, 60, n, v);
         }},
        {"GrZovCreateTempImage",
         [](const std::string &b, int32_t n, int32_t *v, uint16_t *) {
             return GrZovCreateTempImage(b.c_str(), 100, 80, 1, "C", 0, 60, n, v);
         }},
        {"GrPlcCreateImage",
         [](const std::string &b, int32_t n, int32_t *, uint16_t *p) {
             return GrPlcCreateImage(b.c_str(), 100, 80, 1, n, p, p, "8", "x", "y", "t");
         }},
        {"ZovCreateImage",
         [](const std::string &b, int32_t n, int32_t *v, uint16_t *) {
             return ZovCreateImage(b.c_str(), 100, 80, "V", 1, 60, n, v);
         }},
        {"ZovCreateTempImage",
         [](const std::string &b, int32_t n, int32_t *v, uint16_t *) {
             return ZovCreateTempImage(b.c_str(), 100, 80, "C", 3, 60, n, v);
         }},
        {"PlcCreateImage",
         [](const std::string &b, int32_t n, int32_t *, uint16_t *p) {
             return PlcCreateImage(b.c_str(), 100, 80, n, p, p, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    for (const auto &c : counted) {
        CountCall call = c.second;
        r.push_back({std::string("NegativeCountRefused") + c.first,
                     [call](TempDir &d) { negativeCountRefused(d, call); }});
    }
    for (bool temp : {false, true})
        for (uint32_t mode : {0u, 1u}) {
            std::string graph = temp ? "Temp" : "History";
            r.push_back({graph + "SingleSampleMode" + std::to_string(mode),
                         [temp, mode](TempDir &d) { singleSampleDrawsNoCurve(d, temp, mode); }});
            for (int32_t interval : {0, -900}) {
                // Modes 0 and 1 are used for the single sample, and adding 2 turns them into the
                // bar modes 2 and 3 for the interval rows. This yields names such as
                // TempMode3IntervalNegative.
                uint32_t m = mode + 2;
                r.push_back({graph + "Mode" + std::to_string(m) + "Interval" +
                                 (interval ? "Negative" : "Zero"),
                             [temp, m, interval](TempDir &d) {
                                 nonPositiveIntervalLabelsAtOnce(d, temp, m, interval);
                             }});
            }
        }
    for (const Call &c : calls())
        r.push_back(
            {std::string("AnySizeRenders") + c.name, [c](TempDir &d) { anySizeRenders(d, c); }});
    return r;
}

// GoogleTest finds this through the namespace of Row and uses it to print the parameter; without
// it the output would be the raw bytes of the object.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// GoogleTest makes a new fixture for each row, so each starts with its own directory and can
// assume that it is empty.
class BadInput : public ::testing::TestWithParam<Row>
{
  protected:
    TempDir dir;
    void TearDown() override
    {
        // An ASSERT returns from a row early, perhaps with a failure still armed. Disarming it
        // here keeps it from hitting an allocation in the next test.
        SlabFailAfter(0);
    }
};

TEST_P(BadInput, GivesItsChosenResult)
{
    // A failed ASSERT inside the row returns from the row's function and not from here, so code
    // added after this call would still run.
    GetParam().run(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

} // namespace
