// A recording test device "REC": its DrawPixelDirect appends every pixel and
// its device colour word, in order, so a test sees exactly what an operation
// drew. Only the three required slots are installed; everything else keeps
// the generic implementation (colour words are the colour values unchanged).
#ifndef VEKG_TEST_RECORDER_H
#define VEKG_TEST_RECORDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "include/vekg.h"

struct RecordedPixel {
    int32_t x, y;
    uint32_t bytes;
    bool operator==(const RecordedPixel &o) const
    {
        return x == o.x && y == o.y && bytes == o.bytes;
    }
};

class Recorder
{
  public:
    // Registers and opens a width x height recording GC (clip = whole surface).
    explicit Recorder(int32_t width = 32, int32_t height = 24);
    ~Recorder(); // FreeGC
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    GC *gc() const
    {
        return gc_;
    }
    const std::vector<RecordedPixel> &pixels() const
    {
        return pixels_;
    }
    void clear()
    {
        pixels_.clear();
    }
    // Coordinates of the recorded pixels, in drawing order.
    std::vector<GPoint> points() const;
    // The area as text art, one line per row ending in '\n': '.' untouched,
    // else the last colour word written there as 0-9, a-z, or '#' above 35.
    std::string art(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // The whole surface as art.
    std::string art() const
    {
        return art(0, 0, width_ - 1, height_ - 1);
    }
    // How many times (x, y) was written.
    int count(int32_t x, int32_t y) const;

    int32_t width() const
    {
        return width_;
    }
    int32_t height() const
    {
        return height_;
    }

  private:
    static void drawPixel(GC *gc, int32_t x, int32_t y, uint32_t bytes);
    static int32_t getWidth(GC *gc);
    static int32_t getHeight(GC *gc);
    static int32_t entry(GC *gc);
    static Recorder *current_;
    static const GDevice device_;

    GC *gc_ = nullptr;
    int32_t width_, height_;
    std::vector<RecordedPixel> pixels_;
};

// Art rows joined: art({"..#", ".#."}) == "..#\n.#.\n", for readable expectations.
std::string artRows(const std::vector<std::string> &rows);

#endif
