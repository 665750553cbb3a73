// PNG encoder: an 8-bit indexed file with the chunks IHDR, PLTE, tRNS,
// IDAT... and IEND, every row with filter None. libpng allocates through the
// platform allocator and writes through the sink; its errors and warnings
// print nothing.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>

#include "encode/encode.h"
#include "include/vekg_platform.h"

namespace
{

// What the callbacks found out, for the result.
struct PngRun {
    EncodeSink sink;
    bool outOfMemory;
    bool sinkStopped;
};

PngRun *runOf(png_structp png)
{
    return static_cast<PngRun *>(png_get_error_ptr(png));
}

png_voidp pngMalloc(png_structp png, png_alloc_size_t size)
{
    void *block = size > UINT32_MAX ? nullptr : slab_dmalloc(uint32_t(size), __FILE__, __LINE__);
    if (!block && png)
        runOf(png)->outOfMemory = true;
    return block;
}

void pngFree(png_structp, png_voidp block)
{
    if (block)
        slab_cbcontext_free(block, __FILE__, __LINE__);
}

// The library prints nothing: an error only returns to the setjmp in
// writeImage, and a warning is dropped.
[[noreturn]] void silentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void silentWarning(png_structp, png_const_charp) {}

void writeToSink(png_structp png, png_bytep data, size_t size)
{
    PngRun *run = runOf(png);
    if (size == 0)
        return;
    if (run->sink.write(run->sink.context, data, size) != 0) {
        run->sinkStopped = true;
        png_error(png, "write failed");
    }
}

// The sink's owner flushes; libpng's default would take the context for a FILE.
void noFlush(png_structp) {}

// The frame's indices are palette entries by construction (the device hands
// out only entries it has); libpng's check of every row for an index beyond
// the palette could never find one.
void skipIndexCheck(png_structp png)
{
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
    png_set_check_for_invalid_index(png, 0);
#else
    (void)png;
#endif
}

// Each row of the frame, enlarged into wide (width * scale bytes) when scale is above 1,
// written scale times.
void writeRows(png_structp png, const EncodeImage *img, uint8_t *wide)
{
    for (int32_t y = 0; y < img->height; ++y) {
        const uint8_t *frameRow = img->pixels + size_t(y) * size_t(img->stride);
        png_bytep row = const_cast<png_bytep>(frameRow);
        if (wide) {
            EncodeEnlargeRow(frameRow, img->width, img->scale, wide);
            row = wide;
        }
        for (int32_t k = 0; k < img->scale; ++k)
            png_write_rows(png, &row, 1);
    }
}

// Holds nothing with a destructor: libpng leaves it by longjmp on an error.
int32_t writeImage(png_structp png, png_infop info, png_infop endInfo, const EncodeImage *img,
                   uint8_t *wide)
{
    png_color rgb[256];
    png_byte alpha[256];
    if (setjmp(png_jmpbuf(png)))
        return -1;
    png_set_write_fn(png, nullptr, writeToSink, noFlush);
    png_set_write_status_fn(png, nullptr);
    png_set_IHDR(png, info, png_uint_32(img->width) * png_uint_32(img->scale),
                 png_uint_32(img->height) * png_uint_32(img->scale), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    uint32_t count = img->paletteCount > 256 ? 256 : img->paletteCount;
    for (uint32_t i = 0; i < count; ++i) {
        rgb[i].red = img->palette[i][BMP_PAL_RED];
        rgb[i].green = img->palette[i][BMP_PAL_GREEN];
        rgb[i].blue = img->palette[i][BMP_PAL_BLUE];
        alpha[i] = img->palette[i][BMP_PAL_ALPHA];
    }
    // An empty palette makes libpng report an error: an indexed PNG needs one entry.
    png_set_PLTE(png, info, rgb, int(count));
    png_set_tRNS(png, info, alpha, int(count), nullptr);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (img->level >= 0)
        png_set_compression_level(png, img->level);
    if (img->strategy >= 0)
        png_set_compression_strategy(png, img->strategy);
    skipIndexCheck(png);
    png_write_info(png, info);
    png_set_interlace_handling(png);
    writeRows(png, img, wide);
    png_write_end(png, endInfo);
    return 0;
}

int32_t encodeWithRow(const EncodeImage &image, const EncodeSink &sink, uint8_t *wide)
{
    PngRun run = {sink, false, false};
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &run, silentError,
                                                silentWarning, nullptr, pngMalloc, pngFree);
    if (!png)
        return ENOMEM;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    int32_t result = -1;
    if (info && endInfo)
        result = writeImage(png, info, endInfo, &image, wide);
    if (endInfo)
        png_destroy_info_struct(png, &endInfo);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (result == 0)
        return 0;
    if (run.sinkStopped)
        return EIO;
    return run.outOfMemory || !info || !endInfo ? ENOMEM : EINVAL;
}

} // namespace

int32_t EncodePng(const EncodeImage &image, const EncodeSink &sink)
{
    uint8_t *wide = nullptr; // the enlarged row
    if (image.scale > 1) {
        wide = static_cast<uint8_t *>(
            slab_dmalloc(uint32_t(image.width) * uint32_t(image.scale), __FILE__, __LINE__));
        if (!wide)
            return ENOMEM;
    }
    const int32_t result = encodeWithRow(image, sink, wide);
    if (wide)
        slab_cbcontext_free(wide, __FILE__, __LINE__);
    return result;
}
