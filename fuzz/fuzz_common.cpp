// Shared pieces of the fuzz targets: input reader, tmpfs work directory and
// the after-run checks (allocator blocks, registry, files at the target).
#include "fuzz_common.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/slab_debug.h"
#include "support/files.h"

// The length byte is reduced modulo maxLen + 1, so with maxLen 10 an input byte of 25 asks for 25
// % 11 = 3 bytes. The next line cuts that to the bytes left, and an exhausted input yields an
// empty string.
std::unique_ptr<char[]> FuzzReader::text(size_t maxLen)
{
    size_t len = u8() % (maxLen + 1);
    len = std::min(len, size_ - std::min(pos_, size_));
    std::unique_ptr<char[]> buf(new char[len + 1]);
    if (len)
        std::memcpy(buf.get(), data_ + pos_, len);
    buf[len] = '\0';
    pos_ += len;
    return buf;
}

std::unique_ptr<char[]> FuzzReader::textOrNull(size_t maxLen)
{
    // One value in eight gives null, and so does an exhausted input, because its reads return 0.
    if (u8() % 8 == 0)
        return nullptr;
    return text(maxLen);
}

// Bytes 0 to 223 take two more input bytes for an ordinary size. The other 32 values pick from the
// table without reading further: 224 % 12 = 8 selects INT32_MIN.
int32_t fuzzDimension(FuzzReader &in, int32_t maxNormal)
{
    static const int32_t special[] = {0,     -1,    1,         2,         3,      16384,
                                      16385, 65536, INT32_MIN, INT32_MAX, -16384, 4097};
    uint8_t c = in.u8();
    if (c < 224)
        return in.range(-2, maxNormal);
    return special[c % (sizeof special / sizeof special[0])];
}

bool deviceAcceptsSize(int32_t width, int32_t height)
{
    // The product is taken in 64 bits, and the area limit is inclusive: 16384 x 4096 passes, 16384
    // x 4097 does not.
    return width >= 1 && width <= 16384 && height >= 1 && height <= 16384 &&
           int64_t(width) * height <= int64_t(64) * 1024 * 1024;
}

void boundArea(int32_t width, int32_t &height, int64_t maxArea)
{
    // Sizes the device refuses stay as they are, so the refusal is still exercised. With maxArea
    // 100000, 16384 x 300 becomes 16384 x 1.
    if (deviceAcceptsSize(width, height) && int64_t(width) * height > maxArea)
        height = 1 + height % 4;
}

void dataSeries(VekData &d, int32_t *series[kDataSeries])
{
    // The pointers lead into d itself, downstream series first, so writes through them change d
    // and they are valid only as long as it lives.
    int32_t *all[kDataSeries] = {d.downRate1,
                                 d.downRate2,
                                 d.downRefRate,
                                 d.downFillRate,
                                 reinterpret_cast<int32_t *>(d.downBer),
                                 d.upRate1,
                                 d.upRate2,
                                 d.upRefRate,
                                 d.upFillRate,
                                 reinterpret_cast<int32_t *>(d.upBer)};
    std::copy(all, all + kDataSeries, series);
}

// Empty until the first fuzzDir() call; the cleanup functions take that to mean there is nothing
// to remove.
static std::string g_dir;

static void removeDir()
{
    // Files go first, since rmdir refuses a directory that still has entries.
    clearDir();
    if (!g_dir.empty())
        rmdir(g_dir.c_str());
}

const std::string &fuzzDir()
{
    if (g_dir.empty()) {
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vekg-fuzz-XXXXXX";
        // mkdtemp overwrites the X characters in place, so it needs a writable, terminated copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            fuzzFail("mkdtemp", tmpl);
        g_dir = buf.data();
        std::atexit(removeDir);
    }
    return g_dir;
}

std::vector<std::string> dirEntries()
{
    std::vector<std::string> names;
    if (DIR *d = opendir(fuzzDir().c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void clearDir()
{
    // Without this return, dirEntries() would create the directory through fuzzDir() just to empty
    // it.
    if (g_dir.empty())
        return;
    for (const std::string &name : dirEntries()) {
        std::string path = g_dir + "/" + name;
        struct stat st;
        // lstat does not follow links, so a link to a directory is unlinked itself. Subdirectories
        // go only when empty, as nothing here descends into them.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            rmdir(path.c_str());
        else
            unlink(path.c_str());
    }
}

std::vector<uint8_t> readBytes(const std::string &path)
{
    return readFile(path);
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    writeFile(path, bytes);
}

bool exists(const std::string &path)
{
    return fileExists(path);
}

void fuzzFail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s %s\n", what, detail.c_str());
    // abort skips the atexit handlers, so the work directory and its files stay behind after a
    // failure.
    std::abort();
}

uint32_t liveBlocks()
{
    SlabStats s;
    SlabGetStats(&s);
    return s.liveBlocks;
}

void checkCleanState(uint32_t blocksBefore, const std::string &context)
{
    // Disarms a failure that is still pending, so that it cannot strike in the next run.
    SlabFailAfter(0);
    if (liveBlocks() != blocksBefore) {
        SlabReportLeaks(stderr);
        fuzzFail("live allocator blocks changed", context);
    }
    FUZZ_CHECK(g_pGCList == nullptr, context);
    FUZZ_CHECK(g_pMainBuffer == nullptr, context);
}

static std::string baseNameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    // The caller must make sure that four bytes exist at this offset. Bytes 36 04 00 00 in hex
    // give 0x436, which is 1078.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

static void checkBmp(const std::string &target, int32_t width, int32_t height,
                     const std::string &context)
{
    std::vector<uint8_t> b = readBytes(target);
    // BMP rows are padded to a multiple of four bytes, so a width of 5 takes 8. The 1078 bytes
    // before the pixels are a 14-byte file header, a 40-byte info header and 256 colour entries of
    // 4 bytes.
    uint64_t row = (uint64_t(width) + 3) / 4 * 4;
    uint64_t expected = 1078 + row * uint64_t(height);
    // The size check has to come first, because the field reads below index the vector without
    // bounds checks.
    FUZZ_CHECK(b.size() == expected, context + " bmp size " + std::to_string(b.size()));
    FUZZ_CHECK(b[0] == 'B' && b[1] == 'M', context);
    FUZZ_CHECK(le32(b, 2) == expected, context + " bmp size field");
    FUZZ_CHECK(le32(b, 10) == 1078, context);
    FUZZ_CHECK(le32(b, 18) == uint32_t(width) && le32(b, 22) == uint32_t(height), context);
}

static void checkPng(const std::string &target, int32_t width, int32_t height,
                     const std::string &context)
{
    DecodedPng png = decodePng(target);
    FUZZ_CHECK(png.ok, context + " " + png.error);
    FUZZ_CHECK(png.width == uint32_t(width) && png.height == uint32_t(height), context);
    FUZZ_CHECK(png.colorType == 3 && png.bitDepth == 8, context);
    FUZZ_CHECK(!png.palette.empty() && png.palette.size() <= 256, context);
}

void checkOutcome(const std::string &target, bool written, bool hadEarlier,
                  const std::vector<uint8_t> &earlier, int32_t width, int32_t height, bool png,
                  const std::string &context)
{
    // The directory is checked for both outcomes; the dimensions and format matter only for a
    // written picture, so callers may pass zeros after a refused open.
    checkFilesLeft(target, written, hadEarlier, earlier, context);
    if (!written)
        return;
    if (png)
        checkPng(target, width, height, context);
    else
        checkBmp(target, width, height, context);
}

void checkFilesLeft(const std::string &target, bool written, bool hadEarlier,
                    const std::vector<uint8_t> &earlier, const std::string &context)
{
    // This looks at the whole directory, so anything else a target creates there must be removed
    // before the check.
    std::vector<std::string> entries = dirEntries();
    std::string name = baseNameOf(target);
    if (written) {
        FUZZ_CHECK(entries.size() == 1 && entries[0] == name, context + " stray or missing file");
        return;
    }
    if (hadEarlier) {
        FUZZ_CHECK(entries.size() == 1 && entries[0] == name, context + " earlier file gone");
        FUZZ_CHECK(readBytes(target) == earlier, context + " earlier file changed");
    } else {
        FUZZ_CHECK(entries.empty(), context + " file left after a failed run: " +
                                        (entries.empty() ? "" : entries[0]));
    }
}

std::vector<uint8_t> earlierFileBytes()
{
    const char text[] = "earlier picture, must survive a failed write\n";
    // The terminator is left out of the bytes.
    return std::vector<uint8_t>(text, text + sizeof text - 1);
}
