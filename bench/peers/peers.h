// The side-by-side benchmark: each workload drawn by libvekg, by libgd (the
// same picture from the same data with libgd's primitives) and the encode
// floor (libvekg's finished frame written again by its PNG writer alone).
#ifndef VEKG_BENCH_PEERS_H
#define VEKG_BENCH_PEERS_H

#include <cstdint>
#include <string>
#include <vector>

#include <vekg.h>

#include "../bench_common.h"

enum class Side { Vekg, Gd, Floor };

struct Workload {
    const char *name;
    int32_t width, height;
    // Draws the picture to path (".png" included); 0 when written.
    int32_t (*vekg)(const std::string &path);
    int32_t (*gd)(const std::string &path);
    uint64_t callerBytes; // the caller's arrays (the scatter's pairs)
};

const std::vector<Workload> &workloads();
const Workload *findWorkload(const std::string &name);

// The data, shared by both sides.
// The week of line statistics (the demo's), its events unlinked.
struct WeekData {
    VekData block;
    std::vector<VekEvent> events;
};
const WeekData &weekData();
int32_t drawWeekVekg(const std::string &path, int32_t width, int32_t height);
int32_t drawWeekGd(const std::string &path, int32_t width, int32_t height);

int32_t drawScatterVekg(const std::string &path, const PairSet &p);
int32_t drawScatterGd(const std::string &path, const PairSet &p);

// Value histories: count samples at interval seconds in the given mode.
const std::vector<int32_t> &historyOf(int32_t count);
int32_t drawHistoryVekg(const std::string &path, uint32_t mode, int32_t interval,
                        const std::vector<int32_t> &v, bool temperature);
int32_t drawHistoryGd(const std::string &path, uint32_t mode, int32_t interval,
                      const std::vector<int32_t> &v, bool temperature);

#endif
