// vekg-device-bench: the demo week and its encode floor as separate processes,
// for counting instructions where callgrind does not run (under qemu on the
// device's architecture, tools/bench-device.sh). Each step does the setup of
// its side; a step's instructions less those of its setup are its cost.
//   vekg-device-bench week-setup DIR     the week's data, nothing drawn
//   vekg-device-bench week DIR           ... then the week drawn to DIR/week.png
//   vekg-device-bench floor-setup DIR    DIR/week.png decoded, nothing written
//   vekg-device-bench floor DIR          ... then written again to DIR/floor.png
#include <cstdio>
#include <cstring>
#include <string>

#include "../bench_common.h"
#include "../peers/peers.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vekg-device-bench week-setup|week|floor-setup|floor DIR\n");
        return 2;
    }
    const std::string step = argv[1], dir = argv[2];
    if (step == "week-setup" || step == "week") {
        const WeekData &data = weekData();
        if (step == "week-setup")
            return data.events.empty() ? 1 : 0;
        return drawWeekVekg(dir + "/week.png", 960, 600) == 0 ? 0 : 1;
    }
    if (step == "floor-setup" || step == "floor") {
        Frame frame;
        if (!decodeFrame(dir + "/week.png", &frame))
            return 1;
        if (step == "floor-setup")
            return 0;
        return writeFrame(dir + "/floor.png", frame) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "vekg-device-bench: unknown step %s\n", step.c_str());
    return 2;
}
