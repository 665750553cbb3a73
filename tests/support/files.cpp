/*
 * Gives tests a scratch directory, whole-file reads and writes, and picture decoding independent
 * of the library's own writers. A TempDir owns its directory until it is destroyed, so files in it
 * must be read before then. decodePng loads a file once, checks its signature, walks the chunk
 * list by hand and passes the same bytes to libpng, which pulls them through a PngReadBuffer.
 * bmpPixels works on bytes already loaded and returns rows top first, the same order as a decoded
 * PNG.
 */
#include "support/files.h"

#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vekg-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy; the same
    // buffer then holds the real path.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

static void removeTree(const std::string &path)
{
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            std::string child = path + "/" + e->d_name;
            struct stat st;
            // lstat does not follow links: a symbolic link to a directory is unlinked itself, and
            // the tree it points to stays untouched.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                // A directory whose permissions a test took away could not be listed or emptied
                // otherwise.
                chmod(child.c_str(), 0700);
                removeTree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

TempDir::~TempDir()
{
    removeTree(path_);
}

std::vector<std::string> TempDir::list() const
{
    std::vector<std::string> names;
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> readFile(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

static std::vector<std::string> chunkTypes(const std::vector<uint8_t> &bytes)
{
    std::vector<std::string> types;
    // Skips the 8-byte signature. A chunk is a big-endian length, a type, the data and a CRC, 12
    // bytes besides the data: IHDR at 8 with 13 data bytes puts the next chunk at 33.
    size_t pos = 8;
    while (pos + 8 <= bytes.size()) {
        uint32_t len = (uint32_t(bytes[pos]) << 24) | (uint32_t(bytes[pos + 1]) << 16) |
                       (uint32_t(bytes[pos + 2]) << 8) | bytes[pos + 3];
        types.emplace_back(reinterpret_cast<const char *>(&bytes[pos + 4]), 4);
        pos += 12 + size_t(len);
    }
    return types;
}

struct PngReadBuffer {
    const std::vector<uint8_t> *bytes;
    size_t pos;
};

static void readFromBuffer(png_structp png, png_bytep out, png_size_t n)
{
    auto *src = static_cast<PngReadBuffer *>(png_get_io_ptr(png));
    // png_error does not return; it jumps back to the setjmp in decodeInto, so the copy never
    // reads past the vector.
    if (src->pos + n > src->bytes->size())
        png_error(png, "read past end of file");
    std::memcpy(out, src->bytes->data() + src->pos, n);
    src->pos += n;
}

static void decodeInto(DecodedPng &out, const std::vector<uint8_t> &bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngReadBuffer src{&bytes, 0};
    // Errors raised by the libpng calls below come back here; header fields filled in before the
    // error stay in out.
    if (setjmp(png_jmpbuf(png))) {
        out.ok = false;
        out.error = "libpng error";
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &src, readFromBuffer);
    png_read_info(png, info);
    png_uint_32 w, h;
    int depth, ctype, inter, comp, filt;
    png_get_IHDR(png, info, &w, &h, &depth, &ctype, &inter, &comp, &filt);
    out.width = w;
    out.height = h;
    out.bitDepth = depth;
    out.colorType = ctype;
    out.interlace = inter;
    out.compression = comp;
    out.filter = filt;
    png_colorp plte = nullptr;
    int nplte = 0;
    if (png_get_PLTE(png, info, &plte, &nplte) & PNG_INFO_PLTE)
        for (int i = 0; i < nplte; ++i)
            out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue, 255});
    png_bytep trans = nullptr;
    int ntrans = 0;
    if (png_get_tRNS(png, info, &trans, &ntrans, nullptr) & PNG_INFO_tRNS) {
        out.trnsCount = ntrans;
        // tRNS may cover only the first palette entries; the rest keep the alpha 255 set above.
        for (int i = 0; i < ntrans && i < nplte; ++i)
            out.palette[size_t(i)].a = trans[i];
    }
    if (ctype == PNG_COLOR_TYPE_PALETTE && depth == 8) {
        out.indices.assign(size_t(w) * h, 0);
        // The row pointers lead straight into out.indices, so libpng writes the pixels there
        // without another copy. ok is set only after png_read_end, so a file cut off after its
        // pixels still fails.
        std::vector<png_bytep> rows(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = out.indices.data() + size_t(y) * w;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        out.ok = true;
    } else {
        out.error = "not an 8-bit palette image";
    }
    png_destroy_read_struct(&png, &info, nullptr);
}

DecodedPng decodePng(const std::string &path)
{
    DecodedPng out;
    std::vector<uint8_t> bytes = readFile(path);
    // The size test comes first because png_sig_cmp reads 8 bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        out.error = "not a PNG file: " + path;
        return out;
    }
    out.chunks = chunkTypes(bytes);
    decodeInto(out, bytes);
    return out;
}

std::vector<RGBA> bmpPixels(const std::vector<uint8_t> &b, int32_t width, int32_t height)
{
    // Rows are padded to a multiple of 4 bytes: width 5 takes 8. The pixels start at 1078, after
    // 54 header bytes and 256 table entries of 4 bytes; a shorter file gives an empty result.
    const size_t rowSize = (size_t(width) + 3) & ~size_t(3);
    if (b.size() < 1078 + rowSize * size_t(height))
        return {};
    RGBA table[256];
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t *e = &b[54 + 4 * i];
        table[i] = {e[2], e[1], e[0], uint8_t(255 - e[3])};
    }
    std::vector<RGBA> out(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom first: with height 3, picture row 0 is read from stored row 2.
        const uint8_t *row = &b[1078 + size_t(height - 1 - y) * rowSize];
        for (int32_t x = 0; x < width; ++x)
            out[size_t(y) * size_t(width) + size_t(x)] = table[row[x]];
    }
    return out;
}

// For example, channel 100 at alpha 128 gives (12800 + 32385) / 255 = 177.2, so 177.
uint8_t overWhite(uint8_t channel, uint8_t a)
{
    return uint8_t(std::lround((channel * a + 255.0 * (255 - a)) / 255.0));
}
