// The picture encoders: rows of palette indices and a palette in, the bytes
// of an 8-bit indexed PNG or BMP file out through a sink. They know no device
// and keep no state between calls.
#ifndef VEKG_ENCODE_H
#define VEKG_ENCODE_H

#include <cstddef>
#include <cstdint>

// Palette entry bytes: blue, green, red, alpha.
enum { BMP_PAL_BLUE = 0, BMP_PAL_GREEN = 1, BMP_PAL_RED = 2, BMP_PAL_ALPHA = 3 };

// Where the bytes go: write(context, data, size) gives 0 when it took all
// size bytes and -1 to stop the picture; after a -1 it is not called again.
struct EncodeSink {
    int32_t (*write)(void *context, const void *data, size_t size);
    void *context;
};

struct EncodeImage {
    const uint8_t *pixels; // row y starts at pixels + y * stride
    int32_t width;
    int32_t height;
    int32_t stride;
    const uint8_t (*palette)[4]; // 256 entries, BMP_PAL_* order
    uint32_t paletteCount;       // entries in use: the PNG's palette, the BMP's composed ones
    // The PNG's deflate: a zlib level 0 to 9 and strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...);
    // -1 for libpng's own choice of each (the default bytes).
    int32_t level = -1;
    int32_t strategy = -1;
    // Each pixel written as a scale x scale block (1 to 4): the file is width * scale by
    // height * scale, each row enlarged on its way out, so the frame stays as it is.
    int32_t scale = 1;
    // What the BMP composes translucent entries over (0xRRGGBB): the page the picture is for.
    uint32_t backdrop = 0xFFFFFF;
};

// Row of width pixels with each pixel repeated scale times, into out (width * scale bytes).
inline void EncodeEnlargeRow(const uint8_t *row, int32_t width, int32_t scale, uint8_t *out)
{
    for (int32_t x = 0; x < width; ++x)
        for (int32_t k = 0; k < scale; ++k)
            *out++ = row[x];
}

// 0 when every byte went to the sink; otherwise the reason, an errno code:
// ENOMEM when the encoder ran out of memory, EINVAL for an image it cannot
// encode (an empty palette), EIO when the sink stopped the picture.
int32_t EncodePng(const EncodeImage &image, const EncodeSink &sink);
int32_t EncodeBmp(const EncodeImage &image, const EncodeSink &sink);

#endif
