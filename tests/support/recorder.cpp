/*
 * Installs a GC device whose slot functions receive nothing but a GC pointer, so they find the
 * recording object through the static current_, which the constructor points at the newest
 * Recorder. Drawing appends to pixels_, and points, art and count work out their answers from that
 * list afterwards. Pixels therefore go to one Recorder at a time.
 */
#include "support/recorder.h"

#include <stdexcept>

Recorder *Recorder::current_ = nullptr;
const GDevice Recorder::device_ = {"REC", &Recorder::entry};

Recorder::Recorder(int32_t width, int32_t height) : width_(width), height_(height)
{
    // Set before the GC is opened, because a slot function that runs during the open already
    // dereferences current_.
    current_ = this;
    if (!RegisterDeviceGC(&device_))
        throw std::runtime_error("RegisterDeviceGC failed");
    gc_ = OpenGC("REC", nullptr);
    if (!gc_)
        throw std::runtime_error("OpenGC failed");
}

Recorder::~Recorder()
{
    FreeGC(gc_);
    // A Recorder built later may have taken over current_, and clearing it then would cut off that
    // one.
    if (current_ == this)
        current_ = nullptr;
}

void Recorder::drawPixel(GC *, int32_t x, int32_t y, uint32_t bytes)
{
    current_->pixels_.push_back({x, y, bytes});
}

int32_t Recorder::getWidth(GC *)
{
    return current_->width_;
}

int32_t Recorder::getHeight(GC *)
{
    return current_->height_;
}

int32_t Recorder::entry(GC *gc)
{
    RegisterGCMethod(gc, GSLOT_DRAW_PIXEL_DIRECT, reinterpret_cast<GMethod>(&Recorder::drawPixel));
    RegisterGCMethod(gc, GSLOT_GET_WIDTH, reinterpret_cast<GMethod>(&Recorder::getWidth));
    RegisterGCMethod(gc, GSLOT_GET_HEIGHT, reinterpret_cast<GMethod>(&Recorder::getHeight));
    return 0;
}

std::vector<GPoint> Recorder::points() const
{
    std::vector<GPoint> out;
    for (const RecordedPixel &p : pixels_)
        out.push_back({p.x, p.y});
    return out;
}

std::string Recorder::art(int32_t left, int32_t top, int32_t right, int32_t bottom) const
{
    int32_t w = right - left + 1, h = bottom - top + 1;
    std::string rows;
    std::vector<char> cells(size_t(w) * size_t(h), '.');
    for (const RecordedPixel &p : pixels_) {
        if (p.x < left || p.x > right || p.y < top || p.y > bottom)
            continue;
        // Word 7 gives '7', 12 gives 'a' + 2 = 'c', and 36 gives '#'. Later pixels overwrite
        // earlier ones in the same cell.
        char c = p.bytes < 10 ? char('0' + p.bytes) : p.bytes < 36 ? char('a' + p.bytes - 10) : '#';
        cells[size_t(p.y - top) * size_t(w) + size_t(p.x - left)] = c;
    }
    for (int32_t y = 0; y < h; ++y) {
        rows.append(&cells[size_t(y) * size_t(w)], size_t(w));
        rows.push_back('\n');
    }
    return rows;
}

int Recorder::count(int32_t x, int32_t y) const
{
    int n = 0;
    for (const RecordedPixel &p : pixels_)
        n += (p.x == x && p.y == y);
    return n;
}

std::string artRows(const std::vector<std::string> &rows)
{
    std::string s;
    for (const std::string &r : rows)
        s += r + "\n";
    return s;
}
