// vekg-peers: libvekg against libgd and the encode floor, side by side.
//   vekg-peers [ROUNDS]             the whole table (bench/README.md)
//   vekg-peers --one WORKLOAD SIDE DIR
//                                   one picture in this process (SIDE vekg, gd
//                                   or floor); prints its peak heap and size
// The table: instructions of the measured call (callgrind, when valgrind is
// installed), the median CPU time of interleaved in-process rounds, the
// median wall time of one picture per process (as a CGI script draws it),
// the peak heap (libvekg's allocator) and the process's peak RSS (both sides),
// the file size, and the goals with the figures measured now.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_common.h"
#include "peers.h"

// Compares drawing the same pictures with libvekg, with libgd and with a bare encode of an already
// decoded frame. main either draws one picture in this process (runOne) or fills the whole table
// (runTable), which starts this same executable again for the per-process figures and under
// valgrind for the instruction counts. prepare does the setup, and peerMeasuredCall then does the
// work that is measured. runTable gathers the results in one map per workload, keyed by side, and
// printTable and printGoals read them; a skipped side has no key there.
extern char **environ;

namespace
{

// Indexed by the numeric value of Side, and runOne casts a found index back to Side, so the order
// here must match the enumeration.
const char *const kSides[] = {"vekg", "gd", "floor"};

int32_t weekAt(const std::string &p, int32_t w, int32_t h, bool gd)
{
    return gd ? drawWeekGd(p, w, h) : drawWeekVekg(p, w, h);
}

// The workload table holds plain function pointers that take just a path, so the picture size
// travels as template arguments.
template <int W, int H> int32_t weekVekg(const std::string &p)
{
    return weekAt(p, W, H, false);
}
template <int W, int H> int32_t weekGd(const std::string &p)
{
    return weekAt(p, W, H, true);
}
template <int N> int32_t scatterVekg(const std::string &p)
{
    return drawScatterVekg(p, pairsOf(N));
}
template <int N> int32_t scatterGd(const std::string &p)
{
    return drawScatterGd(p, pairsOf(N));
}
// historyVekg<3, 3600, 168, false> draws the data of historyOf(168) and passes 3, 3600 and false
// on unchanged.
template <uint32_t M, int I, int N, bool T> int32_t historyVekg(const std::string &p)
{
    return drawHistoryVekg(p, M, I, historyOf(N), T);
}
template <uint32_t M, int I, int N, bool T> int32_t historyGd(const std::string &p)
{
    return drawHistoryGd(p, M, I, historyOf(N), T);
}

} // namespace

// A row's position is its index in runTable's results, and printGoals looks rows up by name: after
// a rename here, a goal that still uses the old name reads "not measured".
const std::vector<Workload> &workloads()
{
    // Built once and not changed afterwards, so the Workload pointers kept in Prepared stay valid
    // for the whole run.
    static const std::vector<Workload> w = {
        {"week-960x600", 960, 600, weekVekg<960, 600>, weekGd<960, 600>, 0},
        {"week-2000x2000", 2000, 2000, weekVekg<2000, 2000>, weekGd<2000, 2000>, 0},
        {"week-2048x2048", 2048, 2048, weekVekg<2048, 2048>, weekGd<2048, 2048>, 0},
        {"week-4096x4096", 4096, 4096, weekVekg<4096, 4096>, weekGd<4096, 4096>, 0},
        {"history-168", 600, 300, historyVekg<3, 3600, 168, false>, historyGd<3, 3600, 168, false>,
         0},
        {"temperature-96", 600, 300, historyVekg<2, 900, 96, true>, historyGd<2, 900, 96, true>, 0},
        {"history-9600", 600, 300, historyVekg<2, 900, 9600, false>, historyGd<2, 900, 9600, false>,
         0},
        // No libgd side: its picture takes a second, its callgrind count minutes.
        {"history-96000", 600, 300, historyVekg<2, 900, 96000, false>, nullptr, 0},
        {"scatter-1000", 600, 480, scatterVekg<1000>, scatterGd<1000>, 4000},
        {"scatter-100000", 600, 480, scatterVekg<100000>, scatterGd<100000>, 400000},
        {"scatter-1000000", 600, 480, scatterVekg<1000000>, scatterGd<1000000>, 4000000},
    };
    return w;
}

namespace
{

// Whether the workload has side s (libgd's is left out of some).
bool hasSide(const Workload &w, int s)
{
    // The vekg and floor sides exist for every workload; the gd side exists when its function
    // pointer is not null.
    return s != int(Side::Gd) || w.gd;
}

} // namespace

const Workload *findWorkload(const std::string &name)
{
    for (const Workload &w : workloads())
        if (name == w.name)
            return &w;
    return nullptr;
}

namespace
{

// Borrows its workload from the static table; the frame is filled for the floor side and stays as
// constructed for the others.
struct Prepared {
    const Workload *w;
    Side side;
    std::string path;
    Frame frame; // the floor's frame
};

// The setup of one call: the data built, the floor's frame decoded.
bool prepare(Prepared *p, const std::string &dir)
{
    // The side is part of the name, as in week-960x600-gd.png, so the sides do not overwrite each
    // other's pictures and fileSize measures the right one.
    p->path = dir + "/" + p->w->name + "-" + kSides[int(p->side)] + ".png";
    if (p->side == Side::Floor) {
        // The floor encodes the pixels that libvekg itself drew: the picture is drawn once,
        // decoded, and the frame kept for writeFrame. The setup file has its own name, apart from
        // the measured output.
        const std::string drawn = dir + "/" + p->w->name + "-floor-setup.png";
        return p->w->vekg(drawn) == 0 && decodeFrame(drawn, &p->frame);
    }
    // Warm the data caches (the pairs, the week) outside the measured call.
    const std::string warm = dir + "/" + p->w->name + "-warm.png";
    return (p->side == Side::Vekg ? p->w->vekg(warm) : p->w->gd(warm)) == 0;
}

} // namespace

// The measured call (callgrind's --toggle-collect).
extern "C" __attribute__((noinline)) int32_t peerMeasuredCall(const Prepared *p)
{
    // callgrind switches its counting on and off at this function by name. C linkage keeps that
    // name unmangled and noinline keeps the call a real one; a rename must be repeated in
    // callgrindCount.
    switch (p->side) {
    case Side::Vekg:
        return p->w->vekg(p->path);
    case Side::Gd:
        return p->w->gd(p->path);
    default:
        return writeFrame(p->path, p->frame);
    }
}

namespace
{

// CPU time of the whole process, so time spent waiting or preempted does not count; used for the
// in-process rounds.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The monotonic clock does not jump when the system time is set, and it also covers a child
// process, whose work cpuSeconds would not see.
double wallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

uint64_t fileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Takes a copy because it sorts. An even count averages the middle two: 4, 1, 2, 3 gives 2.5. An
// empty list gives -1, which the goals treat as not measured.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The process's peak resident set (VmHWM): its own memory only, unlike the
// rusage of a spawned child, which counts the parent's pages it started from.
long peakRssKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int runOne(const std::string &name, const std::string &sideName, const std::string &dir)
{
    Prepared p;
    p.w = findWorkload(name);
    int side = -1;
    for (int s = 0; s < 3; ++s)
        if (sideName == kSides[s])
            side = s;
    // The workload is tested before hasSide dereferences it. A bad name exits with 2, a failed
    // setup or drawing with 1.
    if (!p.w || side < 0 || !hasSide(*p.w, side)) {
        std::fprintf(stderr, "vekg-peers: unknown workload or side\n");
        return 2;
    }
    p.side = Side(side);
    if (!prepare(&p, dir))
        return 1;
    // The probe starts after prepare, so the measured call is what lies between its start and the
    // peak read below.
    HeapProbe heap;
    heap.start();
    if (peerMeasuredCall(&p) != 0)
        return 1;
    // runTable searches this line for "rss " and reads the number behind it, so that word must
    // stay in front of the figure.
    std::printf("heap %llu size %llu rss %ld\n", (unsigned long long)heap.peak(),
                (unsigned long long)fileSize(p.path), peakRssKiB());
    return 0;
}

struct Figures {
    // Stays -1 without valgrind or when its run fails; ratio then yields -1 instead of a quotient.
    double instructions = -1;
    std::vector<double> cpu, wall;
    uint64_t heap = 0, rssKiB = 0, size = 0;
};

std::string self()
{
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("vekg-peers");
}

// Runs argv with its standard output into outFile; the child's wall time.
bool spawnAndWait(const std::vector<std::string> &args, const std::string &outFile, double *wall)
{
    // The pointers borrow the strings of args, which outlive the spawn; the list must end with a
    // null pointer.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 of the child go to outFile and outFile.err, both truncated first, so
    // repeated runs can reuse one name.
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (outFile + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    // Taken before the spawn, so the wall time covers process creation, loading and exit as well
    // as the drawing.
    const double t0 = wallSeconds();
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    *wall = wallSeconds() - t0;
    // A child ended by a signal counts as failed, just like one with a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool haveValgrind()
{
    return std::system("valgrind --version >/dev/null 2>&1") == 0;
}

double callgrindCount(const std::string &exe, const Workload &w, int side, const std::string &dir)
{
    const std::string log = dir + "/callgrind.log";
    // posix_spawn takes the program's path as given and does not search PATH, so env is started to
    // find valgrind. The arguments after exe make it run runOne for a single side.
    std::vector<std::string> args = {"/usr/bin/env",
                                     "valgrind",
                                     "--tool=callgrind",
                                     "--toggle-collect=peerMeasuredCall",
                                     "--callgrind-out-file=/dev/null",
                                     "--log-file=" + log,
                                     exe,
                                     "--one",
                                     w.name,
                                     kSides[side],
                                     dir};
    double wall;
    if (!spawnAndWait(args, dir + "/callgrind.out", &wall))
        return -1;
    const std::string text = slurp(log);
    const size_t at = text.find("Collected : ");
    // The 12 skips the length of "Collected : ", so strtod starts at the count. A log without that
    // text gives -1.
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + 12, nullptr);
}

void printTable(const std::vector<std::map<int, Figures>> &all)
{
    std::printf("\n%-16s %-5s %14s %10s %10s %10s %10s %10s\n", "workload", "side", "instructions",
                "in-proc ms", "process ms", "heap KiB", "rss KiB", "file KiB");
    const auto &ws = workloads();
    for (size_t i = 0; i < ws.size(); ++i)
        for (int s = 0; s < 3; ++s) {
            if (!hasSide(ws[i], s))
                continue;
            const Figures &f = all[i].at(s);
            // A column with nothing measured shows a negative figure, such as -1 instructions
            // without valgrind. The heap of side 1, libgd, is printed as 0 because the probe sees
            // libvekg's allocator.
            std::printf("%-16s %-5s %14.0f %10.3f %10.3f %10.1f %10llu %10.1f\n", ws[i].name,
                        kSides[s], f.instructions, median(f.cpu) * 1e3, median(f.wall) * 1e3,
                        s == 1 ? 0.0 : f.heap / 1024.0, (unsigned long long)f.rssKiB,
                        f.size / 1024.0);
        }
}

// at throws for a side that was skipped, so a goal may ask only for sides its workload has;
// history-96000 has no gd figures. An unknown name gives empty figures.
const Figures &fig(const std::vector<std::map<int, Figures>> &all, const char *name, Side s)
{
    const auto &ws = workloads();
    for (size_t i = 0; i < ws.size(); ++i)
        if (std::strcmp(ws[i].name, name) == 0)
            return all[i].at(int(s));
    static Figures none;
    return none;
}

// Goals are upper limits: a ratio of 1.05 against a goal of 1.10 is met, 1.12 falls short.
void verdict(const char *workload, const char *measure, double now, double goal)
{
    const bool met = now >= 0 && now <= goal;
    std::printf("%-40s %-26s %9.3f %9.3f  %s\n", workload, measure, now, goal,
                now < 0 ? "not measured"
                : met   ? "met"
                        : "short");
}

void printGoals(const std::vector<std::map<int, Figures>> &all)
{
    auto ratio = [&](const char *w, Side a, Side b) {
        const double x = fig(all, w, a).instructions, y = fig(all, w, b).instructions;
        return x > 0 && y > 0 ? x / y : -1;
    };
    auto timeRatio = [&](const char *w, Side a, Side b) {
        const double x = median(fig(all, w, a).cpu), y = median(fig(all, w, b).cpu);
        return x > 0 && y > 0 ? x / y : -1;
    };
    std::printf("\nGoals (instructions by callgrind unless marked; floor: the encode floor)\n");
    std::printf("%-40s %-26s %9s %9s\n", "workload", "measure", "today", "goal");
    verdict("week 960 x 600", "vekg / floor", ratio("week-960x600", Side::Vekg, Side::Floor), 1.10);
    verdict("history 168 samples", "vekg / floor", ratio("history-168", Side::Vekg, Side::Floor),
            1.10);
    verdict("temperature 96 samples", "vekg / floor",
            ratio("temperature-96", Side::Vekg, Side::Floor), 1.10);
    verdict("scatter 1 000 pairs", "vekg / floor", ratio("scatter-1000", Side::Vekg, Side::Floor),
            1.15);
    for (const char *w : {"scatter-100000", "scatter-1000000"}) {
        verdict(w, "vekg / gd", ratio(w, Side::Vekg, Side::Gd), 0.7);
        const Figures &f = fig(all, w, Side::Vekg);
        // The frame takes one byte per pixel, 600 x 480 = 288000 bytes, so a peak of 1336576 bytes
        // is exactly 1 MiB beyond it.
        const double beyond = (double(f.heap) - 600.0 * 480.0) / 1048576.0;
        verdict(w, "peak heap - frame, MiB", beyond, 1.0);
    }
    verdict("week 2048 x 2048", "time: vekg / floor",
            timeRatio("week-2048x2048", Side::Vekg, Side::Floor), 1.5);
    verdict("week 4096 x 4096", "time: vekg / floor",
            timeRatio("week-4096x4096", Side::Vekg, Side::Floor), 1.5);
    // Dividing by the pixel counts, 4194304 and 4000000, makes the two sizes comparable.
    const double t2048 = median(fig(all, "week-2048x2048", Side::Vekg).cpu) / (2048.0 * 2048.0);
    const double t2000 = median(fig(all, "week-2000x2000", Side::Vekg).cpu) / (2000.0 * 2000.0);
    verdict("week 2048 x 2048 against 2000 x 2000", "time per pixel ratio",
            t2000 > 0 ? t2048 / t2000 : -1, 1.2);
    verdict("history 9 600 samples", "vekg / floor", ratio("history-9600", Side::Vekg, Side::Floor),
            2.0);
    verdict("history 96 000 samples", "vekg / floor",
            ratio("history-96000", Side::Vekg, Side::Floor), 1.5);
    verdict("scatter 1 000 000 pairs", "vekg / floor",
            ratio("scatter-1000000", Side::Vekg, Side::Floor), 2.0);
}

int runTable(int rounds)
{
    const std::string &dir = benchDir();
    const auto &ws = workloads();
    std::vector<std::map<int, Figures>> all(ws.size());
    // In-process: every round draws every workload on every side, the side
    // order turning from round to round; the median of the rounds.
    std::vector<Prepared> prepared;
    for (size_t i = 0; i < ws.size(); ++i)
        for (int s = 0; s < 3; ++s) {
            Prepared p;
            p.w = &ws[i];
            p.side = Side(s);
            if (hasSide(ws[i], s) && !prepare(&p, dir)) {
                std::fprintf(stderr, "vekg-peers: %s %s failed\n", ws[i].name, kSides[s]);
                return 1;
            }
            // A missing side gets an unprepared entry too, which keeps the index i * 3 + s right
            // for the sides that follow.
            prepared.push_back(std::move(p));
        }
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < ws.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                // The starting side moves with the round: round 0 runs 0, 1, 2 and round 1 runs 1,
                // 2, 0, so no side has the same predecessor conditions throughout.
                const int s = (k + r) % 3;
                if (!hasSide(ws[i], s))
                    continue;
                const Prepared &p = prepared[i * 3 + size_t(s)];
                HeapProbe heap;
                heap.start();
                const double t0 = cpuSeconds();
                if (peerMeasuredCall(&p) != 0)
                    return 1;
                all[i][s].cpu.push_back(cpuSeconds() - t0);
                // Heap and size are overwritten by each round, so the last round's figures remain;
                // just the times are collected for a median.
                all[i][s].heap = heap.peak();
                all[i][s].size = fileSize(p.path);
            }
    // Whole process: one picture per process, interleaved the same way.
    const std::string exe = self();
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < ws.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const int s = (k + r) % 3;
                if (!hasSide(ws[i], s))
                    continue;
                double wall = 0;
                const std::string out = dir + "/one.out";
                if (!spawnAndWait({exe, "--one", ws[i].name, kSides[s], dir}, out, &wall))
                    return 1;
                all[i][s].wall.push_back(wall);
                const std::string text = slurp(out);
                const size_t at = text.find("rss ");
                if (at != std::string::npos)
                    all[i][s].rssKiB = uint64_t(std::atol(text.c_str() + at + 4));
            }
    // Instructions are counted once per side rather than per round, in a separate process under
    // callgrind.
    if (haveValgrind()) {
        for (size_t i = 0; i < ws.size(); ++i)
            for (int s = 0; s < 3; ++s)
                if (hasSide(ws[i], s))
                    all[i][s].instructions = callgrindCount(exe, ws[i], s, dir);
    } else {
        std::printf("valgrind is not installed: no instruction counts\n");
    }
    std::printf("\nSide by side: %d interleaved rounds; in-process CPU time and whole-process "
                "wall time are medians\n",
                rounds);
    printTable(all);
    printGoals(all);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Returns without removing the directory, which was passed in and is still in use by the table
    // run that started this process.
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0)
        return runOne(argv[2], argv[3], argv[4]);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const int rc = runTable(rounds > 0 ? rounds : 7);
    // Runs after a failed table as well, so the status is kept in rc first.
    removeBenchDir();
    return rc;
}
