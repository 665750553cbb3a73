// Fuzz target for the bitmap device and its file writers: open with sizes,
// formats and names from the input (refused ones included), build a palette
// of 0 to 300 colours, draw pixels inside and outside the surface, try a
// second open, optionally fail an allocation or the disk, and close. The
// device must refuse exactly the documented requests, keep its palette as
// documented, and on a successful close leave a file that decodes to the
// frame buffer; on a failed close the target keeps what it held before.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "fuzz_common.h"
#include "gc/process_state.h"
#include "include/vekg.h"
#include "platform/slab_debug.h"
#include "support/files.h"

namespace
{

// A model of the device's palette, kept in step by passing it each colour the device is given in
// the same order. Colours are compared as whole words, so two that differ only in alpha take two
// entries.
struct Palette {
    std::vector<uint32_t> colours; // in the order first converted

    // The index the device must give a colour, adding it while there is room.
    uint32_t convert(uint32_t colour)
    {
        for (size_t i = 0; i < colours.size(); ++i)
            if (colours[i] == colour)
                return uint32_t(i);
        // Once 256 entries exist, an unknown colour maps to index 0, while colours already held
        // are still found by the loop above.
        if (colours.size() >= 256)
            return 0;
        colours.push_back(colour);
        return uint32_t(colours.size() - 1);
    }
    uint32_t colourOf(uint32_t bytes) const
    {
        // Only the low byte counts as an index, and one beyond the entries in use reads back as
        // opaque black.
        uint32_t i = bytes & 0xFF;
        return i < colours.size() ? colours[i] : SetColorRGBA(0, 0, 0, 255);
    }
};

// What one run asks of the device, and whether the open should succeed. The target is the base
// name plus an extension, .png only when png is exactly 1 and .bmp for any other value.
struct Request {
    bool viaGr = false;
    bool nullParams = false;
    int32_t width = 0, height = 0, png = 1;
    std::string base, target;
    bool expectOpen = false;
};

int32_t pngFlag(FuzzReader &in)
{
    static const int32_t flags[] = {1, 0, 1, 2, -1, 0};
    uint8_t c = in.u8();
    // Bytes below 250 choose from the table, the rest read four more bytes for an arbitrary flag.
    return c < 250 ? flags[c % 6] : in.i32();
}

void fuzzSize(FuzzReader &in, Request &req)
{
    // Sizes whose frame buffer is over the 64 MiB limit although each side is allowed.
    static const int32_t tooLarge[][2] = {
        {16384, 4097}, {8193, 8192}, {4097, 16384}, {16384, 16384}};
    if (in.u8() == 255) {
        const int32_t *s = tooLarge[in.u8() % 4];
        req.width = s[0];
        req.height = s[1];
        return;
    }
    req.width = fuzzDimension(in, 300);
    req.height = fuzzDimension(in, 300);
    // Two ordinary sides give at most 300 x 300 = 90000 pixels, so the bound only acts when a side
    // came from the special values.
    boundArea(req.width, req.height, 100000);
}

// Base names: a plain one, one whose composed name has 255 or 256
// characters, and one in a directory that does not exist.
void fuzzName(FuzzReader &in, Request &req)
{
    const std::string &dir = fuzzDir();
    switch (in.u8() % 8) {
    case 0: {
        size_t composed = 255 + in.u8() % 2;
        // Works back from the full length: the extension takes 4 characters and the slash 1. With
        // a 30-character directory, 255 leaves 220 for the name. The directory must be short
        // enough for this unsigned subtraction not to wrap.
        size_t component = composed - 4 - dir.size() - 1;
        req.base = dir + "/" + std::string(component, 'n');
        break;
    }
    case 1:
        req.base = dir + "/missing/d";
        break;
    default:
        req.base = dir + "/d";
    }
    // The format flag must already be set when this runs.
    req.target = req.base + (req.png == 1 ? ".png" : ".bmp");
}

bool nameAccepted(const Request &req)
{
    // The 255-character limit includes the four characters of the extension, so of the two long
    // names made in fuzzName the shorter is accepted and the longer refused.
    return req.base.size() + 4 <= 255 && req.base.find("/missing/") == std::string::npos;
}

// Opens through grInit, or by registering a GC and then opening it. If the second step fails, the
// registration is released here, so a null result leaves the caller nothing to free.
GC *openDevice(const Request &req)
{
    if (req.viaGr)
        return grInit(req.base.c_str(), req.width, req.height, req.png);
    GC *gc = RegisterDeviceGC(&gbmpdev);
    if (!gc)
        return nullptr;
    GBmpOpenParams params = {req.base.c_str(), req.width, req.height, req.png};
    GC *opened = OpenGC("BMP", req.nullParams ? nullptr : &params);
    if (!opened) {
        FreeGC(gc);
        return nullptr;
    }
    FUZZ_CHECK(opened == gc, "OpenGC opened another GC");
    return gc;
}

// Has to mirror the route openDevice took: grClose for grInit, otherwise close and then free.
void closeDevice(const Request &req, GC *gc)
{
    if (req.viaGr) {
        grClose(gc);
        return;
    }
    CloseGC(gc);
    FreeGC(gc);
}

std::vector<uint8_t> snapshot(GC *gc, const Request &req)
{
    // One byte per pixel, with no padding between rows. The copy lets the frame be compared with
    // the file after the device has been closed.
    const uint8_t *frame = BmpPictureOf(gc)->state.buffer;
    return std::vector<uint8_t>(frame, frame + size_t(req.width) * size_t(req.height));
}

// A second picture opened, drawn and written while the first is open must
// leave the first as it is.
void trySecondOpen(FuzzReader &in, GC *gc, const Request &req)
{
    // Allocation failures are disarmed while this runs, so each step on the second picture is
    // required to succeed.
    const std::vector<uint8_t> before = snapshot(gc, req);
    const uint32_t colours = BmpPictureOf(gc)->state.paletteCount;
    std::string other = fuzzDir() + "/second";
    const bool png = in.u8() & 1;
    GC *second = nullptr;
    if (png) {
        second = grInit(other.c_str(), 4, 4, 1);
        FUZZ_CHECK(second != nullptr, "second grInit");
    } else {
        second = RegisterDeviceGC(&gbmpdev);
        FUZZ_CHECK(second != nullptr, "second registration");
        GBmpOpenParams params = {other.c_str(), 4, 4, 0};
        FUZZ_CHECK(OpenGC("BMP", &params) == second, "second OpenGC");
    }
    GSetFGColor(second, SetColorRGB(1, 2, 3));
    GDrawLineCoord(second, 0, 0, 3, 3);
    FUZZ_CHECK(grClose(second) == 0, "second picture written");
    FUZZ_CHECK(exists(other + (png ? ".png" : ".bmp")), "second picture's file");
    FUZZ_CHECK(snapshot(gc, req) == before, "second picture changed the first's frame");
    FUZZ_CHECK(BmpPictureOf(gc)->state.paletteCount == colours, "second picture's palette");
    FUZZ_CHECK(GGetWidth(gc) == req.width && GGetHeight(gc) == req.height,
               "second open changed the size");
    // Removed so that the directory check at the end of the run finds nothing beside the target.
    std::remove((other + (png ? ".png" : ".bmp")).c_str());
}

void setColour(FuzzReader &in, GC *gc, Palette &pal, uint32_t colour)
{
    bool background = in.u8() & 1;
    // The model converts the colour first to predict the index. With a full palette a new colour
    // is expected at index 0, so the colour read back is then the first entry and not the one
    // requested.
    uint32_t expected = pal.convert(colour);
    if (background)
        GSetBGColor(gc, colour);
    else
        GSetFGColor(gc, colour);
    uint32_t bytes = background ? gc->bgBytes : gc->fgBytes;
    FUZZ_CHECK(bytes == expected,
               "palette index " + std::to_string(bytes) + " expected " + std::to_string(expected));
    uint32_t back = background ? GGetBGColor(gc) : GGetFGColor(gc);
    FUZZ_CHECK(back == pal.colourOf(bytes), "colour read back");
    FUZZ_CHECK(BmpPictureOf(gc)->state.paletteCount == pal.colours.size(), "palette count");
}

uint32_t fuzzColour(FuzzReader &in, uint8_t kind, uint32_t i)
{
    switch (kind % 4) {
    case 0:
        return in.u32();
    case 1:
        return (i * 0x01030507u) | (i & 1 ? 0xFFu : 0u); // distinct, alpha 0 or 255
    case 2:
        return SetColorRGBA(0, 0, 0, int32_t(i)); // differ only in alpha
    default:
        // Just five possible values, so repeats are frequent and the lookup of existing entries is
        // exercised.
        return uint32_t(in.u8() % 5) * 0x40404040u;
    }
}

int32_t pixelCoordinate(FuzzReader &in, int32_t size)
{
    static const int32_t special[] = {-1, INT32_MIN, INT32_MAX, 65536, -65536, 16384};
    uint8_t c = in.u8();
    if (c < 200)
        return in.range(-3, size + 2);
    // Gives the last valid coordinate or one of the two just past it: for size 10, byte 201 gives
    // 9, 202 gives 10 and 200 gives 11.
    if (c < 240)
        return size - 1 + c % 3;
    return special[c % 6];
}

// c + d, kept inside the 32-bit range.
int32_t nearby(int32_t c, int32_t d)
{
    // Added in 64 bits, because x may already be INT32_MAX or INT32_MIN and a signed 32-bit sum
    // could overflow.
    int64_t v = int64_t(c) + d;
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// One drawing step; pixels off the surface must leave the frame buffer alone.
void drawStep(FuzzReader &in, GC *gc, const Request &req, int &clears)
{
    int32_t x = pixelCoordinate(in, req.width);
    int32_t y = pixelCoordinate(in, req.height);
    bool inside = x >= 0 && x < req.width && y >= 0 && y < req.height;
    switch (in.u8() % 5) {
    case 0:
    case 1: {
        uint32_t word = in.u8() & 1 ? in.u32() : gc->fgBytes;
        std::vector<uint8_t> before;
        // The whole frame is copied only for pixels off the surface, where the check is that no
        // byte changed; inside, looking at the one byte is enough.
        if (!inside)
            before = snapshot(gc, req);
        GDrawPixelDirect(gc, x, y, word);
        // The device stores the low byte of the word, so an arbitrary 32-bit word can leave an
        // index that the palette does not have.
        if (inside)
            FUZZ_CHECK(BmpPictureOf(gc)->state.buffer[size_t(y) * size_t(req.width) + size_t(x)] ==
                           uint8_t(word),
                       "pixel not stored");
        else
            FUZZ_CHECK(snapshot(gc, req) == before, "pixel off the surface was stored");
        break;
    }
    case 2:
        // The raster operation and line sizes persist into later steps. Zero and negative line
        // sizes are passed on purpose, with no check on the result here.
        GSetRasterOp(gc, in.u8() & 1 ? ROP_CLIP : 0);
        GSetLineWidth(gc, in.range(-1, 4));
        GSetLineHeight(gc, in.range(-1, 4));
        GDrawPointCoord(gc, x, y);
        break;
    case 3:
        // The counter is shared by all steps of a run, which limits the full-surface clears to
        // two.
        if (clears++ < 2)
            GClear(gc);
        break;
    default:
        // The offsets run from -8 to 8, so the second corner may lie left of or above the first.
        GFillRectCoord(gc, x, y, nearby(x, in.range(-8, 8)), nearby(y, in.range(-8, 8)));
    }
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void checkPngFile(const Request &req, const Palette &pal, const std::vector<uint8_t> &frame)
{
    DecodedPng png = decodePng(req.target);
    FUZZ_CHECK(png.ok, png.error);
    FUZZ_CHECK(png.width == uint32_t(req.width) && png.height == uint32_t(req.height), "png size");
    FUZZ_CHECK(png.palette.size() == pal.colours.size(), "png palette size");
    // The transparency table must cover each palette entry, opaque ones included, since the loop
    // below compares alpha as well.
    FUZZ_CHECK(png.trnsCount == int(pal.colours.size()), "png tRNS size");
    for (size_t i = 0; i < pal.colours.size(); ++i) {
        uint32_t c = pal.colours[i];
        RGBA expected = {uint8_t(GetColorRed(c)), uint8_t(GetColorGreen(c)),
                         uint8_t(GetColorBlue(c)), uint8_t(GetColorAlpha(c))};
        FUZZ_CHECK(png.palette[i] == expected, "png palette entry " + std::to_string(i));
    }
    FUZZ_CHECK(png.indices == frame, "png pixels differ from the frame buffer");
}

void checkBmpFile(const Request &req, const Palette &pal, const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> b = readBytes(req.target);
    size_t w = size_t(req.width), h = size_t(req.height);
    size_t row = (w + 3) / 4 * 4;
    // Checked before the fixed offsets below are read, as they rely on the file having its full
    // length.
    FUZZ_CHECK(b.size() == 1078 + row * h, "bmp file size");
    FUZZ_CHECK(b[0] == 'B' && b[1] == 'M' && le32(b, 2) == b.size(), "bmp file header");
    FUZZ_CHECK(le32(b, 18) == w && le32(b, 22) == h && le32(b, 46) == 256, "bmp info header");
    // Entries in use as they look over white (opaque); the others zero, alpha inverted.
    auto overWhite = [](uint32_t channel, uint32_t alpha) {
        // Blends the channel with white by its alpha: channel 100 with alpha 128 gives (12800 +
        // 32385) / 255 = 177.2, stored as 177.
        return uint32_t(std::lround((channel * alpha + 255.0 * (255 - alpha)) / 255.0));
    };
    for (size_t i = 0; i < 256; ++i) {
        uint32_t c = i < pal.colours.size() ? pal.colours[i] : 0;
        // Each entry holds blue, green, red and a fourth byte, which is 0 for entries in use and
        // 255 for the rest.
        const uint8_t *e = &b[54 + 4 * i];
        const uint32_t a = GetColorAlpha(c);
        const bool used = i < pal.colours.size();
        FUZZ_CHECK(used ? e[0] == overWhite(GetColorBlue(c), a) &&
                              e[1] == overWhite(GetColorGreen(c), a) &&
                              e[2] == overWhite(GetColorRed(c), a) && e[3] == 0
                        : e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 255,
                   "bmp colour table entry " + std::to_string(i));
    }
    for (size_t y = 0; y < h; ++y) {
        // Rows are stored bottom up: in a picture of height 3, the top row y = 0 is the last of
        // the three in the file.
        const uint8_t *stored = &b[1078 + (h - 1 - y) * row];
        FUZZ_CHECK(std::memcmp(stored, &frame[y * w], w) == 0, "bmp row " + std::to_string(y));
        for (size_t pad = w; pad < row; ++pad)
            FUZZ_CHECK(stored[pad] == 0, "bmp row padding");
    }
}

bool indicesInPalette(const std::vector<uint8_t> &frame, const Palette &pal)
{
    // Raw pixel words can put an index in the frame that no palette entry backs; such a frame need
    // not be writable as PNG.
    for (uint8_t v : frame)
        if (v >= pal.colours.size())
            return false;
    return true;
}

} // namespace

// One run reads its settings, opens the device, draws, closes it and compares the result with the
// models. The input is consumed in sequence, so adding, removing or reordering a read changes what
// existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    VekgResetProcessState();
    FuzzReader in(bytes, size);
    Request req;
    uint8_t options = in.u8();
    bool earlier = options & 1;
    req.viaGr = options & 2;
    req.nullParams = !req.viaGr && (options >> 4) == 15;
    // The count lies between 1 and 40, and 0 means no failure. The extra byte is read only when
    // the option bit is set.
    uint32_t failAt = options & 4 ? 1 + in.u8() % 40 : 0;
    bool failOnClose = in.u8() & 1;
    // -1 stands for no write fault; otherwise the limit is at most 255 * 255 * 8 = 520200.
    int64_t writeFault = options & 8 ? int64_t(in.u8()) * in.u8() * (in.u8() % 8 + 1) : -1;
    fuzzSize(in, req);
    req.png = pngFlag(in);
    fuzzName(in, req);
    if (req.nullParams) {
        // No parameters: 800 x 600, BMP, "srgp.bmp" in the current directory.
        req.width = 800;
        req.height = 600;
        req.png = 0;
        req.base = "srgp";
        req.target = "srgp.bmp";
        // This file lies outside the work directory, so clearDir() never reaches it. A leftover
        // from before would make the existence check after closing meaningless.
        unlink(req.target.c_str());
    }
    req.expectOpen =
        req.nullParams || (deviceAcceptsSize(req.width, req.height) && nameAccepted(req));
    std::string context = "device " + std::to_string(req.width) + "x" + std::to_string(req.height) +
                          " png=" + std::to_string(req.png) + " name " +
                          std::to_string(req.base.size());

    std::vector<uint8_t> earlierBytes = earlierFileBytes();
    bool hadEarlier =
        earlier && !req.nullParams && req.target.find("/missing/") == std::string::npos;
    if (hadEarlier)
        writeBytes(req.target, earlierBytes);

    // The baseline for the leak check, taken before the device allocates anything.
    uint32_t blocks = liveBlocks();
    // The failure is armed either for the open or for the close, never for both.
    if (!failOnClose)
        SlabFailAfter(failAt);
    GC *gc = openDevice(req);
    bool faulted = failAt && !failOnClose && SlabFailureDelivered();
    SlabFailAfter(0);
    if (!gc) {
        // A refusal is accepted for an invalid request or when the injected failure really struck;
        // a failure that was armed but not reached is no excuse.
        FUZZ_CHECK(!req.expectOpen || faulted, context + ": a valid open was refused");
        checkOutcome(req.target, false, hadEarlier, earlierBytes, 0, 0, false, context);
        checkCleanState(blocks, context);
        clearDir();
        return 0;
    }
    FUZZ_CHECK(req.expectOpen, context + ": an invalid open was accepted");
    FUZZ_CHECK(GGetWidth(gc) == req.width && GGetHeight(gc) == req.height, context);
    // The clip edges are inclusive, so a width of 300 ends at 299.
    FUZZ_CHECK(gc->clip.left == 0 && gc->clip.top == 0 && gc->clip.right == req.width - 1 &&
                   gc->clip.bottom == req.height - 1,
               context + " clip");
    if (hadEarlier)
        FUZZ_CHECK(readBytes(req.target) == earlierBytes, context + ": open touched the target");

    Palette pal;
    if (req.viaGr)
        pal.convert(SetColorRGB(0, 0, 0)); // grInit's background
    // Up to 300 colours go beyond the 256 entries, so the full-palette case is reached too.
    int colours = in.range(0, 300);
    uint8_t kind = in.u8();
    int clears = 0;
    for (int i = 0; i < colours; ++i) {
        setColour(in, gc, pal, fuzzColour(in, kind, uint32_t(i)));
        if (in.u8() < 32)
            drawStep(in, gc, req, clears);
    }
    for (int steps = in.u8() % 24; steps > 0; --steps)
        drawStep(in, gc, req, clears);
    if (in.u8() < 48)
        trySecondOpen(in, gc, req);

    // Taken after the last drawing step and before any fault is armed, so it is exactly what the
    // file should hold.
    std::vector<uint8_t> frame = snapshot(gc, req);
    if (failOnClose)
        SlabFailAfter(failAt);
    BmpSetWriteFaultAfter(writeFault);
    closeDevice(req, gc);
    // An armed write fault counts even if the file was too short to reach it, so either status is
    // then accepted.
    bool closeFaulted = (failOnClose && failAt && SlabFailureDelivered()) || writeFault >= 0;
    BmpSetWriteFaultAfter(-1);
    SlabFailAfter(0);
    int32_t status = BmpLastCloseStatus();
    FUZZ_CHECK(status == 0 || status == -1, context);
    // A BMP can be written from any frame, but a PNG needs a palette with at least one colour and
    // no index beyond it.
    bool pngOk = req.png != 1 || (!pal.colours.empty() && indicesInPalette(frame, pal));
    if (!closeFaulted && pngOk)
        FUZZ_CHECK(status == 0, context + ": a valid picture was not written");
    // This holds with or without an injected fault, as an empty palette must fail either way.
    if (req.png == 1 && pal.colours.empty())
        FUZZ_CHECK(status == -1, context + ": an empty palette was written");
    if (req.nullParams)
        FUZZ_CHECK(exists(req.target) == (status == 0), context + " srgp.bmp");
    else
        checkOutcome(req.target, status == 0, hadEarlier, earlierBytes, req.width, req.height,
                     req.png == 1, context);
    if (status == 0) {
        if (req.png == 1)
            checkPngFile(req, pal, frame);
        else
            checkBmpFile(req, pal, frame);
    }
    if (req.nullParams)
        unlink(req.target.c_str());
    checkCleanState(blocks, context);
    clearDir();
    return 0;
}
