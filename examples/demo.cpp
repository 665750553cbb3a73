// vekg-demo OUTDIR: renders sample pictures into OUTDIR (created if needed) and
// prints the path of each: the device drawn pixel by pixel (PNG and BMP), a
// picture of the drawing primitives, and one picture of each graph from the
// sample data in demo_data.cpp. Uses only the public header.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <vekg.h>

#include "demo_data.h"

namespace
{

bool makeDirectories(const std::string &dir)
{
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "vekg-demo: cannot create %s: %s\n", part.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool fileWritten(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Report one picture; false when it is missing.
bool report(const std::string &path, bool ok)
{
    if (ok && fileWritten(path)) {
        std::printf("%s\n", path.c_str());
        return true;
    }
    std::fprintf(stderr, "vekg-demo: %s was not written\n", path.c_str());
    return false;
}

// The device alone: a 128 x 96 picture of 16 x 12 colour cells written pixel by
// pixel with the device's own pixel method, each cell's colour set first.
bool drawDevicePicture(const std::string &base, int32_t png)
{
    GC *gc = RegisterDeviceGC(&gbmpdev);
    if (!gc)
        return false;
    GBmpOpenParams params = {base.c_str(), 128, 96, png};
    if (!OpenGC("BMP", &params)) {
        FreeGC(gc);
        return false;
    }
    for (int32_t row = 0; row < 12; ++row) {
        for (int32_t col = 0; col < 16; ++col) {
            // Red grows to the right, blue downwards, green along the diagonal.
            GSetFGColor(gc, SetColorRGB(col * 17, (col + row) * 9, 255 - row * 21));
            for (int32_t y = row * 8; y < row * 8 + 8; ++y) {
                for (int32_t x = col * 8; x < col * 8 + 8; ++x) {
                    // A one-pixel dark grid between the cells.
                    const bool edge = x % 8 == 7 || y % 8 == 7;
                    GDrawPixelDirect(gc, x, y,
                                     edge ? GConvColorToBytes(gc, 0x202020FFu) : gc->fgBytes);
                }
            }
        }
    }
    CloseGC(gc);
    FreeGC(gc);
    return true;
}

// The drawing primitives: pens, dash patterns, rectangles, circles and text.
bool drawPrimitives(const std::string &base)
{
    GC *gc = grInit(base.c_str(), 640, 400, 1);
    if (!gc)
        return false;
    enum { WHITE = 40, INK, GREY, RED, GREEN, BLUE, ORANGE, PALE };
    grSetColorEntry(gc, WHITE, 255, 255, 255);
    grSetColorEntry(gc, INK, 20, 20, 40);
    grSetColorEntry(gc, GREY, 150, 150, 160);
    grSetColorEntry(gc, RED, 220, 40, 40);
    grSetColorEntry(gc, GREEN, 30, 160, 60);
    grSetColorEntry(gc, BLUE, 40, 80, 220);
    grSetColorEntry(gc, ORANGE, 250, 150, 20);
    grSetColorEntry(gc, PALE, 210, 225, 250);

    grSetColor(gc, WHITE);
    grSetFillColor(gc, WHITE);
    grFillRect(gc, 0, 0, 639, 399);

    // Lines: pens 1, 2, 3 and 5, then three dash patterns, and a fan of slopes.
    static const uint32_t dashes[] = {8, 4, 0};
    static const uint32_t dots[] = {1, 2, 0};
    static const uint32_t dashDot[] = {10, 3, 2, 3, 0};
    const uint32_t colours[] = {INK, RED, GREEN, BLUE};
    const int32_t pens[] = {1, 2, 3, 5};
    for (int32_t i = 0; i < 4; ++i) {
        grSetColor(gc, colours[i]);
        grSetLineWidth(gc, pens[i]);
        grLine(gc, 20, 24 + 18 * i, 200, 34 + 18 * i);
    }
    grSetLineWidth(gc, 2);
    const uint32_t *patterns[] = {dashes, dots, dashDot};
    for (int32_t i = 0; i < 3; ++i) {
        grSetColor(gc, colours[i + 1]);
        grSetPattern(gc, patterns[i]);
        grLine(gc, 20, 104 + 14 * i, 200, 104 + 14 * i);
    }
    grSetPattern(gc, nullptr);
    grSetLineWidth(gc, 1);
    grSetColor(gc, INK);
    for (int32_t i = 0; i <= 8; ++i)
        grLine(gc, 20, 250, 20 + 20 * i, 170 + (i < 4 ? 0 : 10 * (i - 4)));

    // Rectangles: outlined, filled with an outline, and a thick outline.
    grSetColor(gc, BLUE);
    grRect(gc, 240, 20, 330, 80);
    grSetFillColor(gc, PALE);
    grFillRect(gc, 350, 20, 440, 80);
    grSetLineWidth(gc, 3);
    grSetColor(gc, ORANGE);
    grRect(gc, 460, 22, 548, 78);
    grSetLineWidth(gc, 1);

    // Circles: outlines of several radii, filled discs in two colours.
    grSetColor(gc, INK);
    for (int32_t r = 4; r <= 28; r += 6)
        grCircumference(gc, 285, 140, r);
    grSetColor(gc, RED);
    grSetFillColor(gc, ORANGE);
    grCircle(gc, 395, 140, 28);
    grSetColor(gc, GREEN);
    grSetFillColor(gc, PALE);
    grCircle(gc, 500, 140, 18);
    grCircle(gc, 530, 150, 10);

    // Text: the three fonts, then the four directions around one anchor.
    grSetColor(gc, INK);
    grSetTextAlign(gc, 0, 0);
    GSetFont(gc, 0);
    grText(gc, 240, 200, "0123456789 12:30");
    GSetFont(gc, 1);
    grText(gc, 240, 215, "Font 1: 8 x 8, Mbit/s BER 1%");
    GSetFont(gc, 2);
    grText(gc, 240, 232, "Font 2: 8 x 14, day 15.06.24");
    const char *names[] = {"direction 0", "dir 1", "direction 2", "direction 3"};
    const uint32_t dirColours[] = {INK, BLUE, RED, GREEN};
    const int32_t anchorX[] = {300, 250, 460, 560};
    for (int32_t d = 0; d < 4; ++d) {
        grSetColor(gc, dirColours[d]);
        grSetTextDirection(gc, d);
        grText(gc, anchorX[d], 270, names[d]);
    }
    grSetTextDirection(gc, 0);
    // Opaque text: the glyph background painted in the fill colour.
    grSetColor(gc, WHITE);
    grSetFillColor(gc, BLUE);
    GSetRasterOp(gc, GGetRasterOp(gc) | ROP_FILL);
    grText(gc, 300, 300, " opaque text ");
    GSetRasterOp(gc, GGetRasterOp(gc) & ~ROP_FILL);
    grClose(gc);
    return true;
}

int32_t drawWeek(const std::string &base)
{
    VekData *data = VekAllocData();
    if (!data)
        return -1;
    data->time = kDemoWeekTime;
    std::memcpy(data->downRate1, kDemoDownRate1, sizeof data->downRate1);
    std::memcpy(data->downRate2, kDemoDownRate2, sizeof data->downRate2);
    std::memcpy(data->downRefRate, kDemoDownRefRate, sizeof data->downRefRate);
    std::memcpy(data->downFillRate, kDemoDownFillRate, sizeof data->downFillRate);
    std::memcpy(data->downBer, kDemoDownBer, sizeof data->downBer);
    std::memcpy(data->upRate1, kDemoUpRate1, sizeof data->upRate1);
    std::memcpy(data->upRate2, kDemoUpRate2, sizeof data->upRate2);
    std::memcpy(data->upRefRate, kDemoUpRefRate, sizeof data->upRefRate);
    std::memcpy(data->upFillRate, kDemoUpFillRate, sizeof data->upFillRate);
    std::memcpy(data->upBer, kDemoUpBer, sizeof data->upBer);
    std::vector<VekEvent> events(static_cast<size_t>(kDemoEventCount));
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].time = kDemoEventTimes[i];
        events[i].next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    }
    data->events = events.data();
    data->eventCount = uint32_t(events.size());
    return VekDrawGraph(base.c_str(), data); // releases the block
}

// The day's samples (newest at 10:00) turned so that the newest falls on the
// current quarter hour: the time axis of modes 2 and above is labelled from now.
std::vector<int32_t> endingNow(const int32_t *day)
{
    const std::time_t now = std::time(nullptr);
    const std::tm *local = std::localtime(&now);
    const int32_t minutes = local ? local->tm_hour * 60 + local->tm_min : 600;
    const int32_t first = ((600 - minutes) / 15 % 96 + 96) % 96;
    std::vector<int32_t> samples(96);
    for (int32_t i = 0; i < 96; ++i)
        samples[size_t(i)] = day[(first + i) % 96];
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vekg-demo OUTDIR\n");
        return 2;
    }
    std::string dir = argv[1];
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!makeDirectories(dir))
        return 1;
    const std::string at = dir + "/";
    bool ok = true;

    ok &= report(at + "device.png", drawDevicePicture(at + "device", 1));
    ok &= report(at + "device.bmp", drawDevicePicture(at + "device", 0));
    ok &= report(at + "drawing.png", drawPrimitives(at + "drawing"));

    ok &= report(at + "linestats.png", drawWeek(at + "linestats") == 0);
    const std::vector<int32_t> power = endingNow(kDemoDayPower);
    ok &= report(at + "history-24h.png", ZovCreateImage((at + "history-24h").c_str(), 600, 300, "W",
                                                        2, 900, 96, power.data()) == 0);
    ok &=
        report(at + "history-30d.png", ZovCreateImage((at + "history-30d").c_str(), 600, 300, "kWh",
                                                      4, 86400, 30, kDemoMonthEnergy) == 0);
    std::vector<int32_t> temperature = endingNow(kDemoTemperature);
    ok &= report(at + "temperature.png", ZovCreateTempImage((at + "temperature").c_str(), 600, 300,
                                                            "\xF8"
                                                            "C",
                                                            2, 900, 96, temperature.data()) == 0);
    ok &= report(at + "powerline.png",
                 PlcCreateImage((at + "powerline").c_str(), 600, 480, 400, kDemoLinkTx, kDemoLinkRx,
                                "800", "Transmit rate (Mbit/s)", "Receive rate (Mbit/s)",
                                "Powerline links") == 0);
    return ok ? 0 : 1;
}
