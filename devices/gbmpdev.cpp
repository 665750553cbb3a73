// The memory bitmap device "BMP": one palette index per pixel in a frame
// buffer, a palette of up to 256 colours built as colours are converted, and
// the picture written on close as PNG or BMP. Supplies slots 0-4 and 6-9, and
// the rasteriser fast paths of devices/fastpaths.cpp in slots 15-18.
// One picture open at a time, from any thread: the picture belongs to the GC
// that opened it (an atomic owner), a second open is refused (EBUSY), and
// every slot of any other GC leaves the picture alone: its close is refused
// (EBADF), its pixels and colours are dropped, its size reads 0 x 0. Up to 16384 x 16384 pixels and
// 64 MiB. The file goes through devices/output_file.cpp, which replaces the target only with a
// complete picture.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "gc/process_state.h"

VEKG_API uint8_t *g_pMainBuffer = nullptr;

// Exported through its declaration in the public header.
const GDevice gbmpdev = {"BMP", BmpEntry};

namespace
{

struct OpenRequest {
    int32_t width;
    int32_t height;
    int32_t pngOutput;
    char path[kBmpMaxPath]; // the file, when there is no writer
    VekWriteFn write;
    void *writeContext;
};

bool validSize(int32_t width, int32_t height)
{
    if (width < 1 || width > kBmpMaxSide || height < 1 || height > kBmpMaxSide)
        return false;
    return int64_t(width) * height <= kBmpMaxBufferBytes;
}

// "<baseName>.png" or ".bmp"; false (reason set) when it does not fit.
bool composePath(OpenRequest *req, const char *baseName)
{
    const char *ext = req->pngOutput ? ".png" : ".bmp";
    int n = std::snprintf(req->path, sizeof req->path, "%s%s", baseName, ext);
    if (n > 0 && size_t(n) < sizeof req->path)
        return true;
    vekSetLastError(ENAMETOOLONG); // a cut name would name another file
    return false;
}

// Size, format and file name of an open; false when the request is refused.
bool readParams(const GBmpOpenParams *params, OpenRequest *req)
{
    *req = OpenRequest{};
    if (!params) {
        req->width = 800;
        req->height = 600;
        req->pngOutput = 0;
        std::strcpy(req->path, "srgp.bmp");
        return true;
    }
    if (!params->baseName || !validSize(params->width, params->height)) {
        vekSetLastError(EINVAL);
        return false;
    }
    req->width = params->width;
    req->height = params->height;
    req->pngOutput = params->png == 1 ? 1 : 0;
    return composePath(req, params->baseName);
}

// The same for a target: a writer, or a base name; the format 0 or 1.
bool readTarget(const BmpTargetParams *params, OpenRequest *req)
{
    *req = OpenRequest{};
    const VekTarget *t = params ? params->target : nullptr;
    if (!t || (t->png != 0 && t->png != 1) || (!t->write && !t->baseName) ||
        !validSize(params->width, params->height)) {
        vekSetLastError(EINVAL);
        return false;
    }
    req->width = params->width;
    req->height = params->height;
    req->pngOutput = t->png;
    req->write = t->write;
    req->writeContext = t->context;
    return t->write || composePath(req, t->baseName);
}

void setDrawBounds(uint32_t width, uint32_t height)
{
    g_vekg.bmp.drawWidth = width;
    g_vekg.bmp.drawHeight = height;
}

void installOpenMethods(GC *gc)
{
    RegisterGCMethod(gc, GSLOT_DRAW_PIXEL_DIRECT, asMethod(BmpDrawPixelDirect8));
    RegisterGCMethod(gc, GSLOT_CONV_COLOR_TO_BYTES, asMethod(BmpConvColorToBytes));
    RegisterGCMethod(gc, GSLOT_CONV_BYTES_TO_COLOR, asMethod(BmpConvBytesToColor));
}

// The state every open starts from once its request is accepted: the
// requested size and format, an empty palette, no stream and no buffer yet.
// An open that then fails to create its output leaves the device so.
void resetState(const OpenRequest &req)
{
    GBmpState &state = g_vekg.bmp.state;
    state = GBmpState{};
    state.pngOutput = req.pngOutput;
    state.width = req.width;
    state.height = req.height;
    state.stride = req.width;
    state.bitsPerPixel = 8;
}

void releaseBuffer()
{
    if (g_pMainBuffer) {
        slab_cbcontext_free(g_pMainBuffer, __FILE__, __LINE__);
        g_pMainBuffer = nullptr;
    }
    setDrawBounds(0, 0);
}

} // namespace

int32_t BmpEntry(GC *gc)
{
    // On the stack: asMethod is a cast, so a static table would need a guarded
    // initialisation (and the C++ runtime in a C program's static link).
    const GCSlotMethod methods[] = {
        {GSLOT_CONV_COLOR_TO_BYTES, asMethod(BmpConvColorToBytes)},
        {GSLOT_CONV_BYTES_TO_COLOR, asMethod(BmpConvBytesToColor)},
        {GSLOT_DRAW_PIXEL_DIRECT, asMethod(BmpDrawPixelDirect8)},
        {GSLOT_GET_WIDTH, asMethod(BmpGetWidth)},
        {GSLOT_GET_HEIGHT, asMethod(BmpGetHeight)},
        {GSLOT_ON_OPEN, asMethod(BmpOnOpen)},
        {GSLOT_ON_CLOSE, asMethod(BmpOnClose)},
    };
    GCInstallMethods(gc, methods);
    // The fast slots draw exactly what the generic ones draw.
    GCDeclareEquivalentSlot(GSLOT_DRAW_POINT_COORD, asMethod(BmpDrawPointCoord));
    GCDeclareEquivalentSlot(GSLOT_DRAW_LINE_COORD, asMethod(BmpDrawLineCoord));
    GCDeclareTextRows(asMethod(BmpDrawPointCoord), BmpDrawTextRow);
    // Installed once, at registration: a slot the caller replaces later stays replaced.
    BmpInstallFastPaths(gc);
    return 0;
}

// The open itself, once this GC holds the device.
static int32_t openPicture(GC *gc, const OpenRequest &req)
{
    resetState(req);
    FILE *file = nullptr;
    if (!req.write) {
        file = BmpOutputOpen(req.path);
        if (!file)
            return vekFail(errno ? errno : EIO);
    }
    uint32_t size = uint32_t(req.width) * uint32_t(req.height);
    g_vekg.bmp.state.bufferSize = int32_t(size);
    // Zeroed, so that no stale heap contents reach a picture; a large block
    // comes as fresh pages that need no clearing pass.
    uint8_t *buffer = static_cast<uint8_t *>(slab_dcalloc(1, size, __FILE__, __LINE__));
    if (!buffer) {
        if (file)
            BmpOutputDiscard(file);
        return vekFail(ENOMEM);
    }
    installOpenMethods(gc);
    g_vekg.bmp.state.file = file;
    g_vekg.bmp.state.write = req.write;
    g_vekg.bmp.state.writeContext = req.writeContext;
    g_vekg.bmp.state.buffer = buffer;
    g_pMainBuffer = buffer;
    std::memset(&g_vekg.bmp.info, 0, sizeof g_vekg.bmp.info);
    setDrawBounds(uint32_t(req.width), uint32_t(req.height));
    g_vekg.bmp.lastCloseStatus = -1;
    return 0;
}

// The open of a request once read: the state is shared, so a second open
// would take the first picture's buffer.
static int32_t openRequest(GC *gc, const OpenRequest &req)
{
    const GC *idle = nullptr;
    if (!g_vekg.bmp.owner.compare_exchange_strong(idle, gc, std::memory_order_acquire))
        return vekFail(EBUSY);
    const int32_t result = openPicture(gc, req);
    if (result != 0)
        g_vekg.bmp.owner.store(nullptr, std::memory_order_release);
    return result;
}

int32_t BmpOnOpen(GC *gc, void *params)
{
    OpenRequest req;
    if (!readParams(static_cast<const GBmpOpenParams *>(params), &req))
        return -1;
    return openRequest(gc, req);
}

static int32_t BmpOnOpenTarget(GC *gc, void *params)
{
    OpenRequest req;
    if (!readTarget(static_cast<const BmpTargetParams *>(params), &req))
        return -1;
    return openRequest(gc, req);
}

static int32_t BmpEntryTarget(GC *gc)
{
    BmpEntry(gc);
    RegisterGCMethod(gc, GSLOT_ON_OPEN, asMethod(BmpOnOpenTarget));
    return 0;
}

const GDevice g_bmpTargetDevice = {"BMP", BmpEntryTarget};

namespace
{

// The caller's writer behind a sink: its first -1 stops the picture for good,
// with the errno it left (EIO when none).
struct CallerSink {
    VekWriteFn write;
    void *context;
    int32_t reason; // 0 until the writer refused
};

int32_t writeToCaller(void *context, const void *data, size_t size)
{
    CallerSink *sink = static_cast<CallerSink *>(context);
    if (sink->reason != 0)
        return -1;
    errno = 0;
    if (sink->write(sink->context, data, size) == 0)
        return 0;
    sink->reason = errno ? errno : EIO;
    return -1;
}

int32_t writeToFile(void *context, const void *data, size_t size)
{
    return BmpWriteBytes(static_cast<FILE *>(context), data, size);
}

// The open picture through the encoder of its format; 0 or the encoder's reason.
int32_t encodePicture(const EncodeSink &sink)
{
    const GBmpState &s = g_vekg.bmp.state;
    const EncodeImage image = {s.buffer,      s.width, s.height, s.stride, g_vekg.bmp.info.palette,
                               s.paletteCount};
    return s.pngOutput == 1 ? EncodePng(image, sink) : EncodeBmp(image, sink);
}

// The picture into its file, moved over the target when whole. The reason is
// the write's own, or the errno of the flush, close or rename that failed.
int32_t closeToFile(FILE *file)
{
    const int32_t encoded = encodePicture({writeToFile, file});
    if (encoded != 0 && VekLastError() == 0)
        vekSetLastError(encoded);
    errno = 0;
    const int32_t status = BmpOutputFinish(file, encoded == 0);
    if (status == 0)
        vekSetLastError(0); // an allocation libpng could do without
    else if (VekLastError() == 0)
        vekSetLastError(errno ? errno : EIO);
    return status;
}

int32_t closeToWriter(VekWriteFn write, void *context)
{
    CallerSink caller = {write, context, 0};
    const int32_t encoded = encodePicture({writeToCaller, &caller});
    if (encoded == 0) {
        vekSetLastError(0);
        return 0;
    }
    return vekFail(caller.reason ? caller.reason : encoded);
}

} // namespace

// A picture not written leaves its reason for CloseGC. A GC that does not
// hold the picture closes nothing.
void BmpOnClose(GC *gc)
{
    if (!gc || !BmpHoldsPicture(gc)) {
        vekSetLastError(EBADF);
        return;
    }
    GBmpState &s = g_vekg.bmp.state;
    const int32_t status = s.write ? closeToWriter(s.write, s.writeContext) : closeToFile(s.file);
    s.file = nullptr;
    s.write = nullptr;
    s.writeContext = nullptr;
    releaseBuffer();
    g_vekg.bmp.lastCloseStatus = status;
    g_vekg.bmp.owner.store(nullptr, std::memory_order_release);
}

uint32_t BmpConvColorToBytes(GC *gc, uint32_t color)
{
    if (!BmpHoldsPicture(gc))
        return 0; // no palette of its own to enter the colour in
    uint8_t entry[4];
    entry[BMP_PAL_BLUE] = uint8_t(GetColorBlue(color));
    entry[BMP_PAL_GREEN] = uint8_t(GetColorGreen(color));
    entry[BMP_PAL_RED] = uint8_t(GetColorRed(color));
    entry[BMP_PAL_ALPHA] = uint8_t(GetColorAlpha(color));
    uint32_t count = g_vekg.bmp.state.paletteCount;
    // An entry that an earlier conversion of a colour like this one found,
    // when it holds the colour, is the only one.
    uint32_t &found = g_vekg.colourFinder.found[(color * 0x9E3779B1u) >> 29];
    if (found < count && std::memcmp(g_vekg.bmp.info.palette[found], entry, 4) == 0)
        return found;
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(g_vekg.bmp.info.palette[i], entry, 4) == 0)
            return found = i;
    if (count >= 256)
        return 0; // full: drawn with whatever entry 0 holds
    std::memcpy(g_vekg.bmp.info.palette[count], entry, 4);
    g_vekg.bmp.state.paletteCount = count + 1;
    return found = count;
}

uint32_t BmpConvBytesToColor(GC *gc, uint32_t bytes)
{
    uint32_t index = bytes & 0xFFu;
    if (!BmpHoldsPicture(gc) || index >= g_vekg.bmp.state.paletteCount)
        return SetColorRGBA(0, 0, 0, 255);
    const uint8_t *e = g_vekg.bmp.info.palette[index];
    return SetColorRGBA(e[BMP_PAL_RED], e[BMP_PAL_GREEN], e[BMP_PAL_BLUE], e[BMP_PAL_ALPHA]);
}

// Every generic drawing call ends here: line -> point -> pixel (clip test) ->
// this writer. A pixel off the frame buffer is dropped, whatever the clip
// says. The fast slots of fastpaths.cpp store the same bytes by the same rules.
void BmpDrawPixelDirect8(GC *gc, int32_t x, int32_t y, uint32_t bytes)
{
    if (!BmpHoldsPicture(gc) || uint32_t(x) >= g_vekg.bmp.drawWidth ||
        uint32_t(y) >= g_vekg.bmp.drawHeight)
        return;
    g_pMainBuffer[y * g_vekg.bmp.state.stride + x] = uint8_t(bytes);
}

// The device's size: the open picture's for its owner, the last open's while
// no picture is open, and none for a GC while another holds the picture.
int32_t BmpGetWidth(GC *gc)
{
    const GC *owner = g_vekg.bmp.owner.load(std::memory_order_acquire);
    return owner && owner != gc ? 0 : g_vekg.bmp.state.width;
}

int32_t BmpGetHeight(GC *gc)
{
    const GC *owner = g_vekg.bmp.owner.load(std::memory_order_acquire);
    return owner && owner != gc ? 0 : g_vekg.bmp.state.height;
}

int32_t BmpLastCloseStatus(void)
{
    return g_vekg.bmp.lastCloseStatus;
}

int32_t BmpWriteBytes(FILE *stream, const void *data, size_t size)
{
    size_t allowed = size;
    int64_t &budget = g_vekg.hooks.bmp.writeFaultBudget;
    if (budget >= 0) {
        if (uint64_t(budget) < size) {
            allowed = size_t(budget);
        }
        budget -= int64_t(allowed);
    }
    size_t written = allowed ? std::fwrite(data, 1, allowed, stream) : 0;
    if (written == size)
        return 0;
    // The fault budget stands for a full disk.
    return vekFail(written < allowed && errno ? errno : ENOSPC);
}

int32_t BmpWritePng(FILE *stream, const uint8_t *buffer, int32_t width, int32_t height,
                    int32_t stride, const uint8_t (*palette)[4], uint32_t paletteCount)
{
    vekSetLastError(0);
    const EncodeImage image = {buffer, width, height, stride, palette, paletteCount};
    const int32_t encoded = EncodePng(image, {writeToFile, stream});
    if (encoded == 0)
        return 0;
    return VekLastError() ? -1 : vekFail(encoded);
}
