// PNG files of the bitmap device, decoded with libpng's reading API: header
// fields, palette and transparency in first-conversion order, indices equal
// to the frame buffer, and no chunk beyond IHDR, PLTE, tRNS, IDAT and IEND.
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/gbmpdev_private.h"
#include "gc/process_state.h"
#include "platform/slab_debug.h"
#include "support/bmpdev.h"
#include "support/files.h"

namespace
{

// Unpacks the packed colour through the device's own accessors, so that expected colours can be
// compared with decoded palette entries channel by channel.
RGBA rgbaOf(uint32_t c)
{
    return {uint8_t(GetColorRed(c)), uint8_t(GetColorGreen(c)), uint8_t(GetColorBlue(c)),
            uint8_t(GetColorAlpha(c))};
}

// The chunk list must be IHDR PLTE tRNS IDAT... IEND; returns the IDAT count.
size_t expectChunkOrder(const std::vector<std::string> &chunks, const std::string &what)
{
    EXPECT_GE(chunks.size(), 5u) << what;
    // EXPECT_GE records a failure but does not stop, so this return is what keeps the indexing
    // below within the vector.
    if (chunks.size() < 5)
        return 0;
    EXPECT_EQ(chunks[0], "IHDR") << what;
    EXPECT_EQ(chunks[1], "PLTE") << what;
    EXPECT_EQ(chunks[2], "tRNS") << what;
    // Starts after the three fixed chunks and stops before the last one, so with six chunks it
    // checks numbers 3 and 4.
    for (size_t i = 3; i + 1 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i], "IDAT") << what << " chunk " << i;
    EXPECT_EQ(chunks.back(), "IEND") << what;
    // Everything but the four fixed chunks counts as IDAT: six chunks give 2. A stray chunk in the
    // middle is counted too, but has already failed the loop above.
    return chunks.size() - 4;
}

// The ASSERT lines return from this helper only; the calling test goes on after a fatal failure
// here. The two size assertions have to come before their loops, which index both vectors by the
// expected size.
void expectDecodes(const DecodedPng &png, uint32_t width, uint32_t height,
                   const std::vector<uint32_t> &colors, const std::vector<uint8_t> &indices,
                   const std::string &what)
{
    ASSERT_TRUE(png.ok) << what << ": " << png.error;
    EXPECT_EQ(png.width, width) << what;
    EXPECT_EQ(png.height, height) << what;
    EXPECT_EQ(png.bitDepth, 8) << what;
    // Colour type 3 is PNG's indexed colour; with 8 bits each pixel is one byte, directly
    // comparable with a frame buffer byte.
    EXPECT_EQ(png.colorType, 3) << what;
    EXPECT_EQ(png.compression, 0) << what;
    EXPECT_EQ(png.filter, 0) << what;
    EXPECT_EQ(png.interlace, 0) << what;
    // One alpha per palette entry is expected, even where trailing entries are opaque and PNG
    // would allow a shorter tRNS.
    EXPECT_EQ(png.trnsCount, int(colors.size())) << what;
    ASSERT_EQ(png.palette.size(), colors.size()) << what;
    for (size_t i = 0; i < colors.size(); ++i)
        EXPECT_TRUE(png.palette[i] == rgbaOf(colors[i])) << what << " entry " << i;
    ASSERT_EQ(png.indices.size(), indices.size()) << what;
    for (size_t i = 0; i < indices.size(); ++i)
        if (png.indices[i] != indices[i]) {
            // Indices run row by row, so the position follows from the width: at width 7, index 34
            // is x 6, y 4. Stopping at the first difference keeps a shifted picture from reporting
            // every pixel.
            ADD_FAILURE() << what << ": first difference at x " << i % width << ", y " << i / width
                          << ": expected " << int(indices[i]) << ", got " << int(png.indices[i]);
            break;
        }
}

// Deterministic noise, so a picture does not compress into one IDAT chunk.
uint32_t nextNoise(uint32_t &state)
{
    // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The top byte is
    // returned because the low bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// libpng with its default settings (the palette-index check on) and the
// device's chunks and filter: what the device's writer must match byte for byte.
bool writeReferencePng(FILE *out, const uint8_t *buffer, int32_t width, int32_t height,
                       int32_t stride, const uint8_t (*palette)[4], int count)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports an error by jumping back here with a non-zero
    // value, so this must be set before the calls below. The stream stays open either way; the
    // caller closes it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Both arrays hold 256 entries, the most an 8-bit index can address, so count must not exceed
    // that.
    png_color rgb[256];
    png_byte alpha[256];
    for (int i = 0; i < count; ++i) {
        // libpng takes colour and alpha apart, for PLTE and tRNS, while a device palette row holds
        // all four channels in its own byte order.
        rgb[i] = {palette[i][BMP_PAL_RED], palette[i][BMP_PAL_GREEN], palette[i][BMP_PAL_BLUE]};
        alpha[i] = palette[i][BMP_PAL_ALPHA];
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, rgb, count);
    png_set_tRNS(png, info, alpha, count, nullptr);
    // The filter choice changes the bytes that get compressed, so it must be set before the first
    // row and equal the device's for the files to match.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, buffer + size_t(y) * size_t(stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

class PngFile : public BmpDeviceTest
{
  protected:
    // The final 1 selects PNG output; the tests then find the picture under the name with .png
    // appended.
    GC *openPng(const std::string &name, int32_t width, int32_t height)
    {
        return openIn(name, width, height, 1);
    }
    // Copies the frame so that the indices outlive the picture; call it before CloseGC. The copy
    // is compared pixel by pixel with the decoded image, which supposes rows without padding.
    std::vector<uint8_t> frame() const
    {
        return std::vector<uint8_t>(BmpPictureOf(reg)->state.buffer,
                                    BmpPictureOf(reg)->state.buffer +
                                        BmpPictureOf(reg)->state.bufferSize);
    }
};

TEST_F(PngFile, RoundTripsThroughAnIndependentDecoder)
{
    const struct {
        const char *name;
        int32_t width, height;
        uint32_t colorCount;
        bool noise;
    } cases[] = {
        {"1 x 1, one colour", 1, 1, 1, false},
        {"7 x 5 F in three colours", 7, 5, 3, false},
        {"odd 201 x 151 noise in 256 colours", 201, 151, 256, true},
    };
    for (const auto &c : cases) {
        GC *gc = openPng("rt", c.width, c.height);
        ASSERT_NE(gc, nullptr) << c.name;
        std::vector<uint32_t> colors;
        for (uint32_t i = 0; i < c.colorCount; ++i) {
            // Converted in an order that differs from any sorted one.
            uint32_t color = SetColorRGBA(int32_t(255 - i), int32_t(i * 7), int32_t(i * 13),
                                          int32_t(255 - (i % 5) * 60));
            // The list records the order of first conversion, which is the palette order expected
            // in the file. Red falls by one at each step, so no two entries are the same colour.
            colors.push_back(color);
            GSetFGColor(gc, color);
        }
        // All 256 entries exist by now, so any noise byte drawn directly is a valid palette index.
        if (c.noise) {
            uint32_t state = 12345;
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.width; ++x)
                    GDrawPixelDirect(gc, x, y, nextNoise(state));
        } else if (c.colorCount == 3) {
            // This colour was converted before; converting it again must not add an entry, as the
            // decoded palette is expected to hold exactly three.
            GSetFGColor(gc, colors[1]);
            for (GPoint p :
                 {GPoint{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {1, 2}, {0, 3}, {0, 4}})
                GDrawPointCoord(gc, p.x, p.y);
            GSetFGColor(gc, colors[2]);
            GDrawPointCoord(gc, 6, 4);
        }
        std::vector<uint8_t> indices = frame();
        CloseGC(gc);
        EXPECT_EQ(BmpLastCloseStatus(), 0) << c.name;
        DecodedPng png = decodePng(dir.file("rt.png"));
        expectDecodes(png, uint32_t(c.width), uint32_t(c.height), colors, indices, c.name);
        size_t idats = expectChunkOrder(png.chunks, c.name);
        if (c.noise) {
            EXPECT_GT(idats, 1u) << c.name << ": large data spans several IDAT chunks";
        }
    }
}

TEST_F(PngFile, TransparencyCarriesEachEntrysAlpha)
{
    GC *gc = openPng("alpha", 3, 1);
    ASSERT_NE(gc, nullptr);
    // The first two colours differ in alpha alone, so they pass only if alpha takes part in
    // telling palette entries apart. SetColorRGB is expected to yield alpha 255.
    const std::vector<uint32_t> colors = {SetColorRGBA(10, 20, 30, 0), SetColorRGB(10, 20, 30),
                                          SetColorRGBA(200, 0, 0, 128)};
    for (size_t i = 0; i < colors.size(); ++i) {
        GSetFGColor(gc, colors[i]);
        GDrawPointCoord(gc, int32_t(i), 0);
    }
    CloseGC(gc);
    DecodedPng png = decodePng(dir.file("alpha.png"));
    expectDecodes(png, 3, 1, colors, {0, 1, 2}, "alpha");
    EXPECT_EQ(png.at(0, 0).a, 0);
    EXPECT_EQ(png.at(1, 0).a, 255);
    EXPECT_EQ(png.at(2, 0).a, 128);
}

TEST_F(PngFile, WriterAloneEncodesAStridedBufferThroughThePlatformAllocator)
{
    // 5 x 3 pixels in rows of 8 bytes; the 3 bytes past each row must not show.
    const uint8_t buffer[3 * 8] = {0, 1, 2, 1, 0, 9, 9, 9, //
                                   2, 2, 2, 2, 2, 9, 9, 9, //
                                   1, 0, 0, 0, 1, 9, 9, 9};
    const uint8_t palette[3][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 64}};
    std::string path = dir.file("alone.png");
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    SlabStats before;
    // The snapshots enclose only the writer call. A higher allocation count shows that the
    // platform allocator was used, and an unchanged number of live blocks shows that all of it was
    // released.
    SlabGetStats(&before);
    int32_t rc = BmpWritePng(out, buffer, 5, 3, 8, palette, 3);
    SlabStats after;
    SlabGetStats(&after);
    // Closing flushes the buffered output, so it must come before the file is decoded by path.
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(after.allocations, before.allocations) << "libpng allocates through slab_dmalloc";
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    DecodedPng png = decodePng(path);
    // The same colours as the byte rows above in packed form: {255, 0, 0, 64} corresponds to
    // 0x0000FF40, with alpha in the lowest byte.
    expectDecodes(png, 5, 3, {0xFF0000FF, 0x00FF00FF, 0x0000FF40},
                  {0, 1, 2, 1, 0, 2, 2, 2, 2, 2, 1, 0, 0, 0, 1}, "strided");
    expectChunkOrder(png.chunks, "strided");
}

// The writer skips libpng's scan of every row for indices beyond the palette
// (the device's indices are palette entries); the file must stay the bytes
// that libpng writes with the scan.
TEST_F(PngFile, WriterAloneWritesTheBytesOfLibpngsDefaultWriter)
{
    // Each row has 4 bytes of padding, which the loop below fills with noise as well; a writer
    // that ignored the stride would produce different bytes.
    const int32_t width = 300, height = 200, stride = 304;
    std::vector<uint8_t> buffer(size_t(stride) * height);
    uint32_t noise = 7;
    uint8_t palette[256][4];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            palette[i][c] = uint8_t(nextNoise(noise));
    // Covers a full palette, where no byte can be out of range, a partial one, and a single entry,
    // where every index is 0.
    for (const int count : {256, 20, 1}) {
        const std::string what = std::to_string(count) + " entries";
        // The remainder keeps each index below count, so libpng's scan finds nothing to object to.
        // The noise state carries on between rounds.
        for (uint8_t &b : buffer)
            b = uint8_t(nextNoise(noise) % uint32_t(count));
        const std::string ours = dir.file("ours.png"), theirs = dir.file("theirs.png");
        FILE *a = std::fopen(ours.c_str(), "wb");
        FILE *b = std::fopen(theirs.c_str(), "wb");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(BmpWritePng(a, buffer.data(), width, height, stride, palette, count), 0) << what;
        EXPECT_TRUE(writeReferencePng(b, buffer.data(), width, height, stride, palette, count))
            << what;
        ASSERT_EQ(std::fclose(a), 0);
        ASSERT_EQ(std::fclose(b), 0);
        const std::vector<uint8_t> file = readFile(ours);
        // Guards the comparison below, which two empty files would also pass.
        EXPECT_GT(file.size(), 100u) << what;
        EXPECT_TRUE(file == readFile(theirs)) << what;
    }
}

TEST_F(PngFile, WriterAloneRefusesAnEmptyPalette)
{
    // The array has one row only because C++ has no zero-length arrays; the count of 0 passed
    // below is what makes the palette empty.
    const uint8_t buffer[4] = {};
    const uint8_t palette[1][4] = {};
    // A temporary file that disappears when closed, as only the return value matters here.
    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(BmpWritePng(out, buffer, 2, 2, 2, palette, 0), -1);
    std::fclose(out);
}

} // namespace
