// Test helpers for files: a temporary directory per test, whole-file reads,
// and an independent PNG decoder built on libpng's reading API.
#ifndef VEKG_TEST_FILES_H
#define VEKG_TEST_FILES_H

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at the end.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const
    {
        return path_;
    }
    std::string file(const std::string &name) const
    {
        return path_ + "/" + name;
    }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> list() const;

  private:
    std::string path_;
};

bool fileExists(const std::string &path);
std::vector<uint8_t> readFile(const std::string &path);
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

struct RGBA {
    uint8_t r, g, b, a;
    bool operator==(const RGBA &o) const
    {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
};

struct DecodedPng {
    bool ok = false;
    std::string error;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = -1, interlace = -1, compression = -1, filter = -1;
    std::vector<RGBA> palette;       // PLTE with the tRNS alpha (255 where tRNS is short)
    int trnsCount = -1;              // -1: no tRNS chunk
    std::vector<uint8_t> indices;    // width * height palette indices, top row first
    std::vector<std::string> chunks; // chunk types in file order
    // The colour of pixel (x, y).
    RGBA at(uint32_t x, uint32_t y) const
    {
        return palette.at(indices.at(y * width + x));
    }
    uint8_t index(uint32_t x, uint32_t y) const
    {
        return indices.at(y * width + x);
    }
};

// Decode an 8-bit palette PNG with libpng, without the library under test.
DecodedPng decodePng(const std::string &path);

// The colour of every pixel of an 8-bit BMP file of width x height, top row first (alpha
// 255 - the table entry's fourth byte).
std::vector<RGBA> bmpPixels(const std::vector<uint8_t> &bytes, int32_t width, int32_t height);
// A colour channel at alpha a as it looks over white, rounded.
uint8_t overWhite(uint8_t channel, uint8_t a);

#endif
