// BMP encoder: file header, 40-byte information header, all 256 palette
// entries (translucent ones composed over white) and the rows bottom-up, each
// padded to 4 bytes. Multi-byte fields
// are put byte by byte, little-endian on any host; the headers and the colour
// table go to the sink in one piece, then each row. The first refused write
// stops the file.
#include <cerrno>

#include "encode/encode.h"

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

// What a BMP viewer shows below a translucent colour: the pictures' white.
constexpr uint32_t kBackdrop = 255;

// A colour channel at the given alpha composed over the backdrop, rounded.
uint8_t composeOverBackdrop(uint32_t channel, uint32_t alpha)
{
    return uint8_t((channel * alpha + kBackdrop * (255 - alpha) + 127) / 255);
}

// Everything before the pixels: file header, information header (rows
// bottom-up, 8 bits, 256 colours) and the colour table.
void putHeaders(uint8_t (&out)[kPixelOffset], const EncodeImage &img, uint32_t imageSize)
{
    uint8_t *p = putU16(out, 0x4D42);
    p = putU32(p, kPixelOffset + imageSize);
    p = putU16(p, 0);
    p = putU16(p, 0);
    p = putU32(p, kPixelOffset);
    p = putU32(p, kInfoHeaderSize);
    p = putU32(p, uint32_t(img.width));
    p = putU32(p, uint32_t(img.height)); // positive: rows bottom-up
    p = putU16(p, 1);                    // planes
    p = putU16(p, 8);                    // bits per pixel
    p = putU32(p, 0);                    // no compression
    p = putU32(p, imageSize);
    p = putU32(p, 0);
    p = putU32(p, 0);
    p = putU32(p, 256); // colours used
    p = putU32(p, 0);   // all important
    // Blue, green, red and 255 - alpha: a BMP colour table carries transparency
    // inverted. BMP viewers ignore it, so an entry in use is written as it looks
    // in the PNG over white: composed, and thus opaque. Unused entries stay as
    // they are.
    for (uint32_t i = 0; i < 256; ++i, p += 4) {
        const uint8_t *e = img.palette[i];
        p[0] = e[BMP_PAL_BLUE];
        p[1] = e[BMP_PAL_GREEN];
        p[2] = e[BMP_PAL_RED];
        p[3] = uint8_t(255 - e[BMP_PAL_ALPHA]);
        if (i < img.paletteCount) {
            for (uint32_t c = 0; c < 3; ++c)
                p[c] = composeOverBackdrop(p[c], e[BMP_PAL_ALPHA]);
            p[3] = 0;
        }
    }
}

} // namespace

int32_t EncodeBmp(const EncodeImage &img, const EncodeSink &sink)
{
    const uint32_t rowSize = (uint32_t(img.width) + 3u) & ~3u;
    const uint32_t imageSize = rowSize * uint32_t(img.height);
    uint8_t headers[kPixelOffset];
    putHeaders(headers, img, imageSize);
    if (sink.write(sink.context, headers, sizeof headers) != 0)
        return EIO;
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
