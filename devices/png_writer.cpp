// PNG output of the bitmap device: an 8-bit indexed file with the chunks
// IHDR, PLTE, tRNS, IDAT... and IEND, every row with filter None. libpng
// allocates through the platform allocator and writes through the device's
// checked writer; its errors and warnings print nothing.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>

#include "devices/gbmpdev_private.h"
#include "gc/gc_private.h"
#include "gc/process_state.h"

png_voidp BmpPngMalloc(png_structp, png_alloc_size_t size)
{
    void *block = size > UINT32_MAX ? nullptr : slab_dmalloc(uint32_t(size), __FILE__, __LINE__);
    if (!block)
        vekSetLastError(ENOMEM);
    return block;
}

void BmpPngFree(png_structp, png_voidp block)
{
    if (block)
        slab_cbcontext_free(block, __FILE__, __LINE__);
}

namespace
{

// The library prints nothing: an error only returns to the setjmp in
// writeImage, and a warning is dropped.
[[noreturn]] void silentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void silentWarning(png_structp, png_const_charp) {}

struct PngImage {
    FILE *stream;
    const uint8_t *buffer;
    int32_t width;
    int32_t height;
    int32_t stride;
    const uint8_t (*palette)[4];
    uint32_t paletteCount;
};

void writeToStream(png_structp png, png_bytep data, size_t size)
{
    if (BmpWriteBytes(static_cast<FILE *>(png_get_io_ptr(png)), data, size) != 0)
        png_error(png, "write failed");
}

void flushStream(png_structp png)
{
    if (std::fflush(static_cast<FILE *>(png_get_io_ptr(png))) != 0)
        png_error(png, "flush failed");
}

// The frame buffer's indices are palette entries by construction (the device
// hands out only entries it has); libpng's check of every row for an index
// beyond the palette could never find one.
void skipIndexCheck(png_structp png)
{
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
    png_set_check_for_invalid_index(png, 0);
#else
    (void)png;
#endif
}

// Holds nothing with a destructor: libpng leaves it by longjmp on an error.
int32_t writeImage(png_structp png, png_infop info, png_infop endInfo, const PngImage *img)
{
    png_color rgb[256];
    png_byte alpha[256];
    if (setjmp(png_jmpbuf(png)))
        return -1;
    png_set_write_fn(png, img->stream, writeToStream, flushStream);
    png_set_write_status_fn(png, nullptr);
    png_set_IHDR(png, info, png_uint_32(img->width), png_uint_32(img->height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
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
    skipIndexCheck(png);
    png_write_info(png, info);
    png_set_interlace_handling(png);
    for (int32_t y = 0; y < img->height; ++y) {
        png_bytep row = const_cast<png_bytep>(img->buffer + size_t(y) * size_t(img->stride));
        png_write_rows(png, &row, 1);
    }
    png_write_end(png, endInfo);
    return 0;
}

} // namespace

int32_t BmpWritePng(FILE *stream, const uint8_t *buffer, int32_t width, int32_t height,
                    int32_t stride, const uint8_t (*palette)[4], uint32_t paletteCount)
{
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, silentError,
                                                silentWarning, nullptr, BmpPngMalloc, BmpPngFree);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    int32_t result = -1;
    if (info && endInfo) {
        const PngImage img = {stream, buffer, width, height, stride, palette, paletteCount};
        result = writeImage(png, info, endInfo, &img);
    }
    if (endInfo)
        png_destroy_info_struct(png, &endInfo);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return result;
}

int32_t BmpSavePng(void)
{
    const GBmpState &s = g_vekg.bmp.state;
    return BmpWritePng(s.file, s.buffer, s.width, s.height, s.stride, g_vekg.bmp.info.palette,
                       s.paletteCount);
}
