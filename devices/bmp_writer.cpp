// BMP output of the bitmap device: file header, 40-byte information header,
// all 256 palette entries (translucent ones composed over white) and the rows
// bottom-up, each padded to 4 bytes.
// Multi-byte fields go out byte by byte, little-endian on any host; the first
// short write stops the file and is reported.
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"

namespace
{

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpPixelOffset = kBmpFileHeaderSize + 40 + 256 * 4; // 1078

int32_t writeInfoHeader(const BmpInfoHeader &h, FILE *stream)
{
    const uint32_t before[] = {h.size, uint32_t(h.width), uint32_t(h.height)};
    const uint32_t after[] = {
        h.compression, h.imageSize,      uint32_t(h.xPelsPerMeter), uint32_t(h.yPelsPerMeter),
        h.colorsUsed,  h.colorsImportant};
    for (uint32_t v : before)
        if (BmpWriteU32LE(v, stream) != 0)
            return -1;
    if (BmpWriteU16LE(h.planes, stream) != 0 || BmpWriteU16LE(h.bitCount, stream) != 0)
        return -1;
    for (uint32_t v : after)
        if (BmpWriteU32LE(v, stream) != 0)
            return -1;
    return 0;
}

// What a BMP viewer shows below a translucent colour: the pictures' white.
constexpr uint32_t kBmpBackdrop = 255;

// A colour channel at the given alpha composed over the backdrop, rounded.
uint8_t composeOverBackdrop(uint32_t channel, uint32_t alpha)
{
    return uint8_t((channel * alpha + kBmpBackdrop * (255 - alpha) + 127) / 255);
}

// Blue, green, red and 255 - alpha: a BMP colour table carries transparency
// inverted. BMP viewers ignore it, so an entry in use is written as it looks
// in the PNG over white: composed, and thus opaque. Unused entries stay zero.
int32_t writeColorTable(FILE *stream)
{
    const uint32_t used = g_vekg.bmp.state.paletteCount;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t *e = g_vekg.bmp.info.palette[i];
        uint8_t bytes[4] = {e[BMP_PAL_BLUE], e[BMP_PAL_GREEN], e[BMP_PAL_RED],
                            uint8_t(255 - e[BMP_PAL_ALPHA])};
        if (i < used) {
            for (uint32_t c = 0; c < 3; ++c)
                bytes[c] = composeOverBackdrop(bytes[c], e[BMP_PAL_ALPHA]);
            bytes[3] = 0;
        }
        if (BmpWriteBytes(stream, bytes, sizeof bytes) != 0)
            return -1;
    }
    return 0;
}

int32_t writeRows(FILE *stream, uint32_t rowSize)
{
    const GBmpState &s = g_vekg.bmp.state;
    static const uint8_t zeros[3] = {0, 0, 0};
    size_t padding = rowSize - uint32_t(s.width);
    for (int32_t y = s.height - 1; y >= 0; --y) {
        const uint8_t *row = s.buffer + size_t(y) * size_t(s.stride);
        if (BmpWriteBytes(stream, row, size_t(s.width)) != 0 ||
            BmpWriteBytes(stream, zeros, padding) != 0)
            return -1;
    }
    return 0;
}

} // namespace

int32_t BmpWriteU16LE(uint32_t value, FILE *stream)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return BmpWriteBytes(stream, bytes, sizeof bytes);
}

int32_t BmpWriteU32LE(uint32_t value, FILE *stream)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return BmpWriteBytes(stream, bytes, sizeof bytes);
}

int32_t BmpSaveBmp(void)
{
    const GBmpState &s = g_vekg.bmp.state;
    FILE *stream = s.file;
    uint32_t rowSize = (uint32_t(s.width) + 3u) & ~3u;
    uint32_t imageSize = rowSize * uint32_t(s.height);

    BmpInfoHeader &h = g_vekg.bmp.info.header;
    std::memset(&h, 0, sizeof h);
    h.size = 40;
    h.width = s.width;
    h.height = s.height; // positive: rows bottom-up
    h.planes = 1;
    h.bitCount = uint16_t(s.bitsPerPixel);
    h.imageSize = imageSize;
    h.colorsUsed = 256;

    if (BmpWriteU16LE(0x4D42, stream) != 0 ||
        BmpWriteU32LE(kBmpPixelOffset + imageSize, stream) != 0 || BmpWriteU16LE(0, stream) != 0 ||
        BmpWriteU16LE(0, stream) != 0 || BmpWriteU32LE(kBmpPixelOffset, stream) != 0)
        return -1;
    if (writeInfoHeader(h, stream) != 0 || writeColorTable(stream) != 0)
        return -1;
    return writeRows(stream, rowSize);
}
