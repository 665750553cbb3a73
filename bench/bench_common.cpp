// The benchmarks' output directory, the PNG decoder that recovers a finished
// frame and palette from a written file, the encode floor and the heap probe.
#include "bench_common.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/gbmpdev_private.h"
#include "platform/slab_debug.h"

namespace
{

// Picks the parent by a check made at run time: /dev/shm when it is a directory, else a non-empty
// TMPDIR, else /tmp. The first of these keeps file writes in memory, so disk speed stays out of
// the timings.
std::string makeDir()
{
    const char *shm = "/dev/shm";
    struct stat st;
    std::string root = stat(shm, &st) == 0 && S_ISDIR(st.st_mode) ? shm : "";
    if (root.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        root = tmp && *tmp ? tmp : "/tmp";
    }
    std::string templ = root + "/vekg-bench-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer with
    // its own terminating zero; the same buffer then holds the result.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("vekg-bench: mkdtemp");
        std::exit(1);
    }
    return buf.data();
}

} // namespace

const std::string &benchDir()
{
    // The static makes the directory once per process, on the first call from anywhere. A failure
    // inside makeDir ends the program, so callers need no check.
    static const std::string dir = makeDir();
    return dir;
}

void removeBenchDir()
{
    // If nothing has asked for the directory yet, this call creates it just to remove it.
    const std::string &dir = benchDir();
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "vekg-bench: could not remove %s\n", dir.c_str());
}

// The frame is filled in as decoding proceeds, so after a false return it may already hold a new
// size, palette or some rows. Use it only when the result is true.
bool decodeFrame(const std::string &path, Frame *frame)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return false;
    }
    // Declared before setjmp so that a jump back from libpng does not skip its construction, and
    // the early return below still frees it.
    std::vector<png_bytep> rows;
    // libpng reports a decoding error by jumping back here, which makes setjmp return nonzero.
    // Every libpng call that can fail while reading must come after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 w, h;
    int depth, type, interlace, compression, filter;
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, &compression, &filter);
    bool ok = depth == 8 && type == PNG_COLOR_TYPE_PALETTE && interlace == PNG_INTERLACE_NONE;
    if (ok) {
        frame->width = int32_t(w);
        frame->height = int32_t(h);
        // One byte per pixel with no padding between rows, so row y starts at y * width; the row
        // pointers below depend on that.
        frame->indices.assign(size_t(w) * h, 0);
        std::memset(frame->palette, 0, sizeof frame->palette);
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        png_bytep trans = nullptr;
        int ntrans = 0;
        png_get_tRNS(png, info, &trans, &ntrans, nullptr);
        // The alpha table may be shorter than the palette. With 3 colours and 1 alpha entry,
        // colour 0 takes its alpha from the file and colours 1 and 2 become opaque (255).
        for (int i = 0; i < count && i < 256; ++i) {
            frame->palette[i][BMP_PAL_RED] = plte[i].red;
            frame->palette[i][BMP_PAL_GREEN] = plte[i].green;
            frame->palette[i][BMP_PAL_BLUE] = plte[i].blue;
            frame->palette[i][BMP_PAL_ALPHA] = i < ntrans ? trans[i] : 255;
        }
        frame->paletteCount = uint32_t(count);
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = frame->indices.data() + size_t(y) * w;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

int32_t writeFrame(const std::string &path, const Frame &frame)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return -1;
    int32_t status = BmpWritePng(f, frame.indices.data(), frame.width, frame.height, frame.width,
                                 frame.palette, frame.paletteCount);
    // Buffered bytes may reach the file only at fclose, so its failure counts as a failed write
    // even when the PNG writer succeeded.
    if (std::fclose(f) != 0)
        status = -1;
    return status;
}

bool sameFile(const std::string &a, const std::string &b)
{
    FILE *fa = std::fopen(a.c_str(), "rb");
    FILE *fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    while (same) {
        const int ca = std::fgetc(fa), cb = std::fgetc(fb);
        // End of file compares like any other value: if one file is shorter, EOF meets a byte and
        // the files differ; if both end together, same stays true and the loop stops.
        if (ca != cb)
            same = false;
        if (ca == EOF)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

void HeapProbe::start()
{
    // The peak is reset before the live bytes are read, so earlier, higher peaks do not count
    // towards the measured call.
    SlabResetPeak();
    SlabStats s;
    SlabGetStats(&s);
    base_ = s.liveBytes;
}

uint64_t HeapProbe::peak() const
{
    SlabStats s;
    SlabGetStats(&s);
    // The values are unsigned, so the comparison keeps the difference from wrapping to a huge
    // number when the peak is not above the base.
    return s.peakBytes > base_ ? s.peakBytes - base_ : 0;
}

// Benchmarks of one graph share the key "graph/NAME" and each sets its own fields, so they may run
// in either order. An entry is created on first access.
std::map<std::string, Extra> &extras()
{
    static std::map<std::string, Extra> table;
    return table;
}

const PairSet &pairsOf(int32_t count)
{
    static std::map<int32_t, PairSet> cache;
    // References into a std::map stay valid as other counts are added, so callers may keep the
    // returned set.
    PairSet &p = cache[count];
    if (!p.tx.empty())
        return p;
    Rng rng(0x5EEDu + uint32_t(count));
    // One link per 50 pairs, but at least 8: 1000 pairs give 20 links, 100 pairs give 8 rather
    // than 2.
    const int32_t links = count / 50 > 8 ? count / 50 : 8;
    std::vector<int32_t> ctx(static_cast<size_t>(links)), crx(static_cast<size_t>(links));
    for (int32_t i = 0; i < links; ++i) {
        ctx[size_t(i)] = rng.range(40, 880);
        crx[size_t(i)] = rng.range(30, 860);
    }
    p.tx.resize(size_t(count));
    p.rx.resize(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        const int32_t l = rng.range(0, links - 1);
        // range(0, 3) is nonzero three times in four, so about a quarter of the pairs lie exactly
        // on their link's rates and the rest within 24 of them. Apart from failures, tx stays
        // within 16..904 and rx within 6..884, which fits uint16_t.
        const int32_t spread = rng.range(0, 3) ? 24 : 0;
        int32_t tx = ctx[size_t(l)] + rng.range(-spread, spread);
        int32_t rx = crx[size_t(l)] + rng.range(-spread, spread);
        // Pairs 17, 517, 1017 and so on become failed measurements. The random numbers are drawn
        // before this, so the failures do not shift the sequence for later pairs.
        if (n % 500 == 17)
            tx = rx = 0;
        p.tx[size_t(n)] = uint16_t(tx < 0 ? 0 : tx);
        p.rx[size_t(n)] = uint16_t(rx < 0 ? 0 : rx);
    }
    return p;
}
