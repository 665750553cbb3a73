// BMP encoder: file header, 40-byte information header, all 256 palette
// entries (translucent ones composed over the backdrop) and the rows bottom-up, each
// padded to 4 bytes. Multi-byte fields
// are put byte by byte, little-endian on any host; the headers and the colour
// table go to the sink in one piece, then each row. The first refused write
// stops the file.
#include <cerrno>

#include "encode/encode.h"
#include "include/vekg_platform.h"

namespace
{

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + 256 * 4; // 1078

uint8_t *putU16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}

uint8_t *putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    return p + 4;
}

// A colour channel at the given alpha composed over the backdrop's channel, rounded.
uint8_t composeOverBackdrop(uint32_t channel, uint32_t alpha, uint32_t backdrop)
{
    return uint8_t((channel * alpha + backdrop * (255 - alpha) + 127) / 255);
}

// Everything before the pixels: file header, information header (rows
// bottom-up, 8 bits, 256 colours) and the colour table.
void putHeaders(uint8_t (&out)[kPixelOffset], const EncodeImage &img, uint32_t imageSize)
{
    // The backdrop's blue, green and red, in the colour table's order.
    const uint32_t backdrop[3] = {img.backdrop & 0xFF, (img.backdrop >> 8) & 0xFF,
                                  (img.backdrop >> 16) & 0xFF};
    uint8_t *p = putU16(out, 0x4D42);
    p = putU32(p, kPixelOffset + imageSize);
    p = putU16(p, 0);
    p = putU16(p, 0);
    p = putU32(p, kPixelOffset);
    p = putU32(p, kInfoHeaderSize);
    p = putU32(p, uint32_t(img.width * img.scale));
    p = putU32(p, uint32_t(img.height * img.scale)); // positive: rows bottom-up
    p = putU16(p, 1);                                // planes
    p = putU16(p, 8);                                // bits per pixel
    p = putU32(p, 0);                                // no compression
    p = putU32(p, imageSize);
    p = putU32(p, 0);
    p = putU32(p, 0);
    p = putU32(p, 256); // colours used
    p = putU32(p, 0);   // all important
    // Blue, green, red and 255 - alpha: a BMP colour table carries transparency
    // inverted. BMP viewers ignore it, so an entry in use is written as it looks
    // in the PNG over the backdrop (white, or the dark page): composed, and thus opaque. Unused
    // entries stay as they are.
    for (uint32_t i = 0; i < 256; ++i, p += 4) {
        const uint8_t *e = img.palette[i];
        p[0] = e[BMP_PAL_BLUE];
        p[1] = e[BMP_PAL_GREEN];
        p[2] = e[BMP_PAL_RED];
        p[3] = uint8_t(255 - e[BMP_PAL_ALPHA]);
        if (i < img.paletteCount) {
            for (uint32_t c = 0; c < 3; ++c)
                p[c] = composeOverBackdrop(p[c], e[BMP_PAL_ALPHA], backdrop[c]);
            p[3] = 0;
        }
    }
}

// The rows enlarged: each pixel scale times, padded, each row written scale times.
int32_t writeEnlargedRows(const EncodeImage &img, uint32_t rowSize, uint8_t *wide,
                          const EncodeSink &sink)
{
    int32_t result = 0;
    for (int32_t y = img.height - 1; y >= 0 && result == 0; --y) {
        EncodeEnlargeRow(img.pixels + size_t(y) * size_t(img.stride), img.width, img.scale, wide);
        for (int32_t k = 0; k < img.scale && result == 0; ++k)
            result = sink.write(sink.context, wide, rowSize) != 0 ? EIO : 0;
    }
    return result;
}

// The headers, then the rows; wide is the enlarged row (rowSize bytes) when scale is above 1.
int32_t writeFile(const EncodeImage &img, uint32_t rowSize, uint8_t *wide, const EncodeSink &sink)
{
    uint8_t headers[kPixelOffset];
    putHeaders(headers, img, rowSize * uint32_t(img.height * img.scale));
    if (sink.write(sink.context, headers, sizeof headers) != 0)
        return EIO;
    if (wide)
        return writeEnlargedRows(img, rowSize, wide, sink);
    static const uint8_t zeros[3] = {0, 0, 0};
    const size_t padding = rowSize - uint32_t(img.width);
    for (int32_t y = img.height - 1; y >= 0; --y) {
        const uint8_t *row = img.pixels + size_t(y) * size_t(img.stride);
        if (sink.write(sink.context, row, size_t(img.width)) != 0)
            return EIO;
        if (padding && sink.write(sink.context, zeros, padding) != 0)
            return EIO;
    }
    return 0;
}

} // namespace

int32_t EncodeBmp(const EncodeImage &img, const EncodeSink &sink)
{
    const uint32_t rowSize = (uint32_t(img.width * img.scale) + 3u) & ~3u;
    if (img.scale <= 1)
        return writeFile(img, rowSize, nullptr, sink);
    // Zeroed: the padding after the enlarged pixels.
    uint8_t *wide = static_cast<uint8_t *>(slab_dcalloc(1, rowSize, __FILE__, __LINE__));
    if (!wide)
        return ENOMEM;
    const int32_t result = writeFile(img, rowSize, wide, sink);
    slab_cbcontext_free(wide, __FILE__, __LINE__);
    return result;
}
