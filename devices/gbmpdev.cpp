// The memory bitmap device "BMP": one palette index per pixel in a frame
// buffer, a palette of up to 256 colours built as colours are converted, and
// the picture written on close as PNG or BMP. Supplies slots 0-4 and 6-9, and
// the rasteriser fast paths of devices/fastpaths.cpp in slots 15-18.
// Each GC of the device has a picture of its own (BmpPicture: frame, palette,
// colour finder, output, disc stamps), so pictures of different GCs may be
// open at once on any threads; a GC draws only into its own picture, and a
// second open of a GC whose picture is open is refused (EBUSY). Up to
// 16384 x 16384 pixels and 64 MiB. The close hands frame and palette to an
// encoder with a sink: the caller's writer, or the file sink (io/file_sink.cpp),
// which replaces the target only with a complete picture.
#include <new>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "encode/encode.h"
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
    int32_t compression;
    int32_t scale;
    uint32_t backdrop;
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

// The open without parameters: 800 x 600 pixels, BMP, "srgp.bmp".
const GBmpOpenParams kDefaultOpen = {"srgp", 800, 600, 0};

// Size, format and file name of an open; false when the request is refused.
bool readParams(const GBmpOpenParams *params, OpenRequest *req)
{
    *req = OpenRequest{};
    if (!params)
        params = &kDefaultOpen;
    if (!params->baseName || !validSize(params->width, params->height)) {
        vekSetLastError(EINVAL);
        return false;
    }
    req->width = params->width;
    req->height = params->height;
    req->pngOutput = params->png == 1 ? 1 : 0;
    req->scale = 1;
    req->backdrop = 0xFFFFFF;
    return composePath(req, params->baseName);
}

// The same for a target: a writer, or a base name; the format 0 or 1.
bool readTarget(const BmpTargetParams *params, OpenRequest *req)
{
    *req = OpenRequest{};
    const VekTarget *t = params ? params->target : nullptr;
    if (!t || (t->png != 0 && t->png != 1) || (!t->write && !t->baseName) ||
        !validSize(params->width, params->height) || params->scale < 1 || params->scale > 4) {
        vekSetLastError(EINVAL);
        return false;
    }
    req->width = params->width;
    req->height = params->height;
    req->pngOutput = t->png;
    req->write = t->write;
    req->writeContext = t->context;
    req->compression = params->compression;
    req->scale = params->scale;
    req->backdrop = params->backdrop;
    return t->write || composePath(req, t->baseName);
}

void setDrawBounds(BmpPicture *p, uint32_t width, uint32_t height)
{
    p->drawWidth = width;
    p->drawHeight = height;
}

// g_pMainBuffer shows the frame of the picture opened last, while it is open.
void showMainBuffer(uint8_t *opened, const uint8_t *closed)
{
    pthread_mutex_lock(&g_vekg.bmp.mainBufferMutex);
    if (opened)
        g_pMainBuffer = opened;
    else if (g_pMainBuffer == closed)
        g_pMainBuffer = nullptr;
    pthread_mutex_unlock(&g_vekg.bmp.mainBufferMutex);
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
void resetState(BmpPicture *p, const OpenRequest &req)
{
    GBmpState &state = p->state;
    state = GBmpState{};
    state.pngOutput = req.pngOutput;
    state.width = req.width;
    state.height = req.height;
    state.stride = req.width;
    state.bitsPerPixel = 8;
    state.compression = req.compression;
    state.scale = req.scale;
    state.backdrop = req.backdrop;
}

void releaseBuffer(BmpPicture *p)
{
    if (uint8_t *buffer = p->state.buffer) {
        showMainBuffer(nullptr, buffer);
        slab_cbcontext_free(buffer, __FILE__, __LINE__);
        p->state.buffer = nullptr;
    }
    setDrawBounds(p, 0, 0);
}

} // namespace

void BmpReleasePicture(void *record)
{
    BmpPicture *p = static_cast<BmpPicture *>(record);
    if (p->output.file) // a GC freed without its close: the picture is dropped
        FileSinkDiscard(&p->output);
    releaseBuffer(p);
    p->~BmpPicture();
    slab_cbcontext_free(p, __FILE__, __LINE__);
}

namespace
{

// The acceleration table's column fill: the picture's own fill record.
void *beginColumnFill(GC *gc, int32_t base)
{
    BmpPicture *p = BmpOpenPictureOf(gc);
    return p && BmpColumnFillBegin(gc, base, &p->columnFill) ? &p->columnFill : nullptr;
}

void addToColumnFill(void *fill, int32_t x, int32_t y)
{
    BmpColumnFillAdd(static_cast<BmpColumnFill *>(fill), x, y);
}

void endColumnFill(void *fill)
{
    BmpColumnFillEnd(static_cast<BmpColumnFill *>(fill));
}

int32_t frameRowsOf(const GC *gc, GCFrameRows *rows)
{
    const BmpPicture *p = BmpOpenPictureOf(gc);
    if (!p)
        return 0;
    *rows = {p->state.buffer, p->state.width, p->state.height, p->state.stride,
             BmpStampsDiscs(gc) ? BmpDiscRows : nullptr};
    return 1;
}

const GCAcceleration kAcceleration = {BmpDrawDisc, beginColumnFill, addToColumnFill, endColumnFill,
                                      frameRowsOf};

} // namespace

// The GC's picture record, made once.
static int32_t makePicture(GC *gc)
{
    GCRecord *record = GCRecordOf(gc);
    if (record->releaseDevice == BmpReleasePicture)
        return 0;
    void *block = slab_dcalloc(1, sizeof(BmpPicture), __FILE__, __LINE__);
    if (!block)
        return vekFail(ENOMEM);
    record->device = new (block) BmpPicture();
    record->releaseDevice = BmpReleasePicture;
    return 0;
}

int32_t BmpEntry(GC *gc)
{
    if (makePicture(gc) != 0)
        return -1;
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
    GCRecordOf(gc)->acceleration = g_vekg.hooks.bmp.accelerationTable ? &kAcceleration : nullptr;
    return 0;
}

// The open of a request once read, into the GC's own picture.
static int32_t openRequest(GC *gc, const OpenRequest &req)
{
    BmpPicture *p = BmpPictureOf(gc);
    if (!p)
        return vekFail(EBADF); // a GC the device did not make
    if (p->open)
        return vekFail(EBUSY); // its picture is open: a second open would lose it
    resetState(p, req);
    p->output.switches = p->switches ? p->switches : &g_vekg.hooks.bmp;
    if (!req.write && FileSinkOpen(&p->output, req.path) != 0)
        return vekFail(errno ? errno : EIO);
    uint32_t size = uint32_t(req.width) * uint32_t(req.height);
    p->state.bufferSize = int32_t(size);
    // Zeroed, so that no stale heap contents reach a picture; a large block
    // comes as fresh pages that need no clearing pass.
    uint8_t *buffer = static_cast<uint8_t *>(slab_dcalloc(1, size, __FILE__, __LINE__));
    if (!buffer) {
        FileSinkDiscard(&p->output);
        return vekFail(ENOMEM);
    }
    installOpenMethods(gc);
    p->state.write = req.write;
    p->state.writeContext = req.writeContext;
    p->state.buffer = buffer;
    std::memset(&p->info, 0, sizeof p->info);
    std::memset(p->found, 0, sizeof p->found);
    setDrawBounds(p, uint32_t(req.width), uint32_t(req.height));
    p->open = true;
    showMainBuffer(buffer, nullptr);
    g_vekg.bmp.lastCloseStatus = -1;
    return 0;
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
    if (BmpEntry(gc) != 0)
        return -1;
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

// The file sink's writer, its errno the picture's reason.
struct FileWrite {
    SinkWriteFn write;
    void *sink;
};

int32_t writeToFile(void *context, const void *data, size_t size)
{
    const FileWrite *file = static_cast<const FileWrite *>(context);
    return file->write(file->sink, data, size) == 0 ? 0 : vekFail(errno);
}

int32_t writeToStream(void *stream, const void *data, size_t size)
{
    return SinkWriteStream(static_cast<FILE *>(stream), data, size, nullptr);
}

// zlib's level for a compression choice. "Fast" is level 2: on the week it
// deflates in about a third of the default's time to a file under twice its
// size (level 1 and the run-length strategy came out over twice the size).
void deflateOf(int32_t compression, EncodeImage *image)
{
    if (compression == VEK_COMPRESSION_FAST)
        image->level = 2;
    else if (compression == VEK_COMPRESSION_SMALL)
        image->level = 9;
    else if (compression >= VEK_COMPRESSION_LEVEL(0))
        image->level = compression - VEK_COMPRESSION_LEVEL(0);
}

// The open picture through the encoder of its format; 0 or the encoder's reason.
int32_t encodePicture(const BmpPicture &p, const EncodeSink &sink)
{
    const GBmpState &s = p.state;
    EncodeImage image = {s.buffer, s.width, s.height, s.stride, p.info.palette, s.paletteCount};
    deflateOf(s.compression, &image);
    image.scale = s.scale;
    image.backdrop = s.backdrop;
    return s.pngOutput == 1 ? EncodePng(image, sink) : EncodeBmp(image, sink);
}

// The picture into its file, moved over the target when whole. The reason is
// the write's own, or the errno of the flush, close or rename that failed.
int32_t closeToFile(BmpPicture &p)
{
    FileWrite file = {FileSinkWriter(&p.output), &p.output};
    const int32_t encoded = encodePicture(p, {writeToFile, &file});
    if (encoded != 0 && VekLastError() == 0)
        vekSetLastError(encoded);
    errno = 0;
    const int32_t status = FileSinkFinish(&p.output, encoded == 0);
    if (status == 0)
        vekSetLastError(0); // an allocation libpng could do without
    else if (VekLastError() == 0)
        vekSetLastError(errno ? errno : EIO);
    return status;
}

int32_t closeToWriter(const BmpPicture &p, VekWriteFn write, void *context)
{
    CallerSink caller = {write, context, 0};
    const int32_t encoded = encodePicture(p, {writeToCaller, &caller});
    if (encoded == 0) {
        vekSetLastError(0);
        return 0;
    }
    return vekFail(caller.reason ? caller.reason : encoded);
}

} // namespace

// A picture not written leaves its reason for CloseGC. A GC whose picture is
// not open closes nothing.
void BmpOnClose(GC *gc)
{
    BmpPicture *p = BmpOpenPictureOf(gc); // a picture never opened, or closed, is not closed
    if (!p) {
        vekSetLastError(EBADF);
        return;
    }
    GBmpState &s = p->state;
    const int32_t status = s.write ? closeToWriter(*p, s.write, s.writeContext) : closeToFile(*p);
    s.write = nullptr;
    s.writeContext = nullptr;
    releaseBuffer(p);
    p->open = false;
    g_vekg.bmp.lastCloseStatus = status;
}

uint32_t BmpConvColorToBytes(GC *gc, uint32_t color)
{
    BmpPicture *p = BmpOpenPictureOf(gc);
    if (!p)
        return 0; // no palette of its own to enter the colour in
    uint8_t entry[4];
    entry[BMP_PAL_BLUE] = uint8_t(GetColorBlue(color));
    entry[BMP_PAL_GREEN] = uint8_t(GetColorGreen(color));
    entry[BMP_PAL_RED] = uint8_t(GetColorRed(color));
    entry[BMP_PAL_ALPHA] = uint8_t(GetColorAlpha(color));
    uint32_t count = p->state.paletteCount;
    // An entry that an earlier conversion of a colour like this one found,
    // when it holds the colour, is the only one.
    uint32_t &found = p->found[(color * 0x9E3779B1u) >> 29];
    if (found < count && std::memcmp(p->info.palette[found], entry, 4) == 0)
        return found;
    for (uint32_t i = 0; i < count; ++i)
        if (std::memcmp(p->info.palette[i], entry, 4) == 0)
            return found = i;
    if (count >= 256)
        return 0; // full: drawn with whatever entry 0 holds
    std::memcpy(p->info.palette[count], entry, 4);
    p->state.paletteCount = count + 1;
    return found = count;
}

uint32_t BmpConvBytesToColor(GC *gc, uint32_t bytes)
{
    const BmpPicture *p = BmpOpenPictureOf(gc);
    uint32_t index = bytes & 0xFFu;
    if (!p || index >= p->state.paletteCount)
        return SetColorRGBA(0, 0, 0, 255);
    const uint8_t *e = p->info.palette[index];
    return SetColorRGBA(e[BMP_PAL_RED], e[BMP_PAL_GREEN], e[BMP_PAL_BLUE], e[BMP_PAL_ALPHA]);
}

// Every generic drawing call ends here: line -> point -> pixel (clip test) ->
// this writer. A pixel off the frame buffer is dropped, whatever the clip
// says. The fast slots of fastpaths.cpp store the same bytes by the same rules.
void BmpDrawPixelDirect8(GC *gc, int32_t x, int32_t y, uint32_t bytes)
{
    const BmpPicture *p = BmpPictureOf(gc);
    if (!p || uint32_t(x) >= p->drawWidth || uint32_t(y) >= p->drawHeight)
        return;
    p->state.buffer[y * p->state.stride + x] = uint8_t(bytes);
}

// The size of the GC's picture: the open one's, or the last open's (800 x 600
// before any).
int32_t BmpGetWidth(GC *gc)
{
    const BmpPicture *p = BmpPictureOf(gc);
    return p ? p->state.width : 0;
}

int32_t BmpGetHeight(GC *gc)
{
    const BmpPicture *p = BmpPictureOf(gc);
    return p ? p->state.height : 0;
}

int32_t BmpLastCloseStatus(void)
{
    return g_vekg.bmp.lastCloseStatus;
}

int32_t BmpWritePng(FILE *stream, const uint8_t *buffer, int32_t width, int32_t height,
                    int32_t stride, const uint8_t (*palette)[4], uint32_t paletteCount)
{
    vekSetLastError(0);
    const EncodeImage image = {buffer, width, height, stride, palette, paletteCount};
    FileWrite file = {writeToStream, stream};
    const int32_t encoded = EncodePng(image, {writeToFile, &file});
    if (encoded == 0)
        return 0;
    return VekLastError() ? -1 : vekFail(encoded);
}
