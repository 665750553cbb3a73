#!/usr/bin/env python3
"""Writes examples/demo_data.cpp, the sample data of vekg-demo.

The values are synthetic but shaped like real measurements: a DSL line over
one week (a resynchronisation after a four-hour outage, evening load peaks, a
burst of errors), a household's power and energy use, an outdoor temperature
on a frosty morning, and powerline link rates. A fixed seed makes the output
repeat exactly:  python3 examples/make_demo_data.py > examples/demo_data.cpp
"""
import math
import random

rng = random.Random(20240615)

NEWEST = 1718445600  # 2024-06-15 10:00:00 UTC, the newest hour of the week
HOURS = 168
OUTAGE = range(70, 74)  # hours (counted back from the newest) with the line down


def hour_of_day(i):
    return ((NEWEST - 3600 * i) // 3600) % 24


def load(h):
    """Share of the line in use at hour h (UTC): quiet at night, peak at 20."""
    if h < 7:
        return 0.05
    return 0.05 + 0.95 * math.sin(math.pi * (h - 7) / 17) ** 2


def noise(spread):
    return rng.randint(-spread, spread)


def week():
    s = {k: [] for k in ("downRate1", "downRate2", "downRefRate", "downFillRate", "downBer",
                         "upRate1", "upRate2", "upRefRate", "upFillRate", "upBer")}
    for i in range(HOURS):
        h = hour_of_day(i)
        if i in OUTAGE:
            for v in s.values():
                v.append(0)
            continue
        after_resync = i < OUTAGE.start
        sync_down = 44200 if after_resync else 47800
        sync_up = 9200 if after_resync else 9600
        s["downRefRate"].append((49600 if after_resync else 51200) + noise(250))
        s["downRate1"].append(sync_down + noise(120))
        s["downRate2"].append(sync_down - 17000 + noise(2400))
        s["downFillRate"].append(int(600 + load(h) * 0.82 * sync_down) + noise(1800))
        s["upRefRate"].append((10400 if after_resync else 10700) + noise(80))
        s["upRate1"].append(sync_up + noise(40))
        s["upRate2"].append(sync_up - 4200 + noise(500))
        s["upFillRate"].append(max(60, int(80 + load(h) * 0.55 * sync_up) + noise(400)))
        evening = 18 <= h <= 23
        s["downBer"].append(rng.randint(0, 30 if evening else 4))
        s["upBer"].append(rng.randint(0, 6 if evening else 1))
    s["downBer"][121] = 180  # the error burst before the hour with eleven events
    return s


def events():
    times = []
    # the outage: the line went down, and came back twice before it held
    times += [NEWEST - 3600 * 73 + 600, NEWEST - 3600 * 70 + 900, NEWEST - 3600 * 70 + 2400]
    # a flapping hour: eleven resynchronisations five minutes apart
    times += [NEWEST - 3600 * 120 + 120 + 300 * k for k in range(11)]
    # three single events and an hour with three
    times += [NEWEST - 3600 * 30 + 1500, NEWEST - 3600 * 151 + 200, NEWEST - 3600 * 9 + 3000]
    times += [NEWEST - 3600 * 100 + 60 * k for k in (5, 25, 41)]
    return sorted(times, reverse=True)


def day_power():
    """Watts, one sample every 15 minutes over 24 hours, newest first (ends 10:00)."""
    out = []
    for q in range(96):
        minutes = (10 * 60 - 15 * q) % (24 * 60)
        h = minutes / 60
        base = 180 + 40 * math.sin(q)
        morning = 900 * math.exp(-((h - 7.2) ** 2) / 0.8)
        noon = 1900 * math.exp(-((h - 12.5) ** 2) / 0.5)
        evening = 1400 * math.exp(-((h - 19.0) ** 2) / 3.0)
        out.append(int(base + morning + noon + evening + rng.randint(0, 120)))
    return out


def month_energy():
    """Watt-hours per day over 30 days, newest first (the newest day 2024-06-15, a Saturday)."""
    out = []
    for d in range(30):
        weekday = (5 - d) % 7  # 0 Monday ... 6 Sunday
        weekend = weekday >= 5
        out.append(int((11800 if weekend else 8300) + rng.randint(-1400, 1400)))
    return out


def frosty_morning():
    """Tenths of a degree, every 15 minutes over 24 hours, newest first (ends 10:00)."""
    out = []
    for q in range(96):
        minutes = (10 * 60 - 15 * q) % (24 * 60)
        h = minutes / 60
        # coldest at 6:30 (-3.9), mildest at 14:30 (+6.4): warming for 8 hours, cooling for 16
        if 6.5 <= h <= 14.5:
            phase = (h - 6.5) / 8
        else:
            phase = 1 - ((h - 14.5) % 24) / 16
        t = -39 + 103 * (1 - math.cos(math.pi * phase)) / 2
        out.append(int(round(t + rng.uniform(-3, 3))))
    return out


def powerline_pairs():
    """400 (transmit, receive) rates in Mbit/s of eight links; repeated values land on one pixel."""
    links = [(520, 455), (470, 390), (610, 560), (330, 300), (260, 210), (150, 420), (390, 120),
             (95, 80)]
    pairs = []
    for n in range(400):
        tx, rx = links[n % len(links)]
        spread = 4 if n % 3 else 0
        pairs.append((max(0, tx + 6 * rng.randint(-spread, spread)),
                      max(0, rx + 6 * rng.randint(-spread, spread))))
    pairs[17] = (0, 0)  # a failed measurement: not drawn
    pairs[18] = (240, 0)  # no receive rate: drawn on the axis
    return pairs


def c_array(ctype, name, values, per_line=12):
    lines = [f"const {ctype} {name}[{len(values)}] = {{"]
    for k in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[k:k + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    w = week()
    ev = events()
    pairs = powerline_pairs()
    print("// Sample data of vekg-demo. Written by examples/make_demo_data.py (fixed seed):")
    print("//   python3 examples/make_demo_data.py > examples/demo_data.cpp")
    print('#include "demo_data.h"')
    print()
    print("// clang-format off")
    print(f"const int32_t kDemoWeekTime = {NEWEST};")
    print()
    for name, values in w.items():
        ctype = "uint32_t" if name.endswith("Ber") else "int32_t"
        print(c_array(ctype, "kDemo" + name[0].upper() + name[1:], values))
        print()
    print(c_array("int32_t", "kDemoEventTimes", ev, 6))
    print(f"const int32_t kDemoEventCount = {len(ev)};")
    print()
    print(c_array("int32_t", "kDemoDayPower", day_power()))
    print()
    print(c_array("int32_t", "kDemoMonthEnergy", month_energy(), 10))
    print()
    print(c_array("int32_t", "kDemoTemperature", frosty_morning()))
    print()
    print(c_array("uint16_t", "kDemoLinkTx", [p[0] for p in pairs]))
    print()
    print(c_array("uint16_t", "kDemoLinkRx", [p[1] for p in pairs]))
    print("// clang-format on")


if __name__ == "__main__":
    main()
