#!/usr/bin/env python3
"""Adversarial pictures for the cross test, drawn with the vekg command.

  cross-pictures.py INPUTS OUT VEKG [EMULATOR ...]
      Writes the input files into INPUTS (the same files on every run), then draws every
      picture into OUT with the command VEKG, run through EMULATOR when one is given (such as
      qemu-mips -L /usr/mips-linux-gnu). Fails when a picture is not drawn.

The set: weeks whose rates sit on the square-root scale's pixel boundaries (880 and 1375 kbit/s
held all week; weeks built of exact squares of the plot heights; a scale top where the old
double formula truncated to the pixel below), the extremes of every graph (32-bit values, the
scale ladder's thresholds, the smallest sizes, many samples), BMP and PNG files, and dates after
19 January 2038 up to the end of unsigned 32-bit seconds in 2106. Every time is given, so the
pictures do not depend on the clock; TZ is the caller's.
"""
import os
import subprocess
import sys

HOURS = 168
T2024 = 1718445600  # 2024-06-15 10:00 UTC
T2040 = 2214129600  # 2040-02-29 12:00 UTC
T2100 = 4107499200  # 2100-02-28 12:00 UTC
T2106 = 4294965600  # 2106-02-07 06:00 UTC, the last whole hour of unsigned 32-bit seconds
COLUMNS = ["downRate1", "downRate2", "downRefRate", "downFillRate", "downBer",
           "upRate1", "upRate2", "upRefRate", "upFillRate", "upBer"]


def week(rows):
    """A week CSV from 168 rows of dicts (missing columns are 0), newest first."""
    lines = [",".join(COLUMNS)]
    for row in rows:
        lines.append(",".join(str(row.get(c, 0)) for c in COLUMNS))
    return "\n".join(lines) + "\n"


def held_week(rate):
    """Every rate series at one value all week."""
    rates = {c: rate for c in COLUMNS if "Ber" not in c}
    return week([rates] * HOURS)


def squares_week(down_side, up_side, down_top_rate, up_top_rate, step=1):
    """Rates k^2 (times step) for k below down_side (up_side), under a largest rate of
    down_top_rate (up_top_rate) whose 110 % is the scale's top."""
    rows = []
    for i in range(HOURS):
        rows.append({
            "downRate1": step * ((2 * i) % down_side) ** 2,
            "downRate2": step * ((7 * i) % down_side) ** 2,
            "downRefRate": down_top_rate if i == 0 else step * ((5 * i) % down_side) ** 2,
            "downFillRate": step * ((3 * i) % down_side) ** 2,
            "downBer": i * 1000,
            "upRate1": step * (i % up_side) ** 2,
            "upRate2": step * ((7 * i) % up_side) ** 2,
            "upRefRate": up_top_rate if i == 0 else step * ((5 * i) % up_side) ** 2,
            "upFillRate": step * ((3 * i) % up_side) ** 2,
            "upBer": i * 7,
        })
    return week(rows)


def extreme_week():
    """The widest values a week may hold (rates 0 to 2^31 - 1, counts to 2^32 - 2), with
    empty cells (unknown hours) among them."""
    big, most = 2**31 - 1, 2**32 - 2
    rows = []
    for i in range(HOURS):
        high = big if i % 2 else 0
        rows.append({"downRate1": high, "downRate2": 1 if high else big,
                     "downRefRate": big if i % 3 else 0, "downFillRate": high,
                     "downBer": most if i % 7 else "", "upRate1": 0, "upRate2": big,
                     "upRefRate": 1 if i % 5 else big, "upFillRate": "" if i % 11 == 0 else big,
                     "upBer": most if i % 2 else 0})
    return week(rows)


def events(first, count, spacing):
    return "".join("%d\n" % (first + k * spacing) for k in range(count))


def lines(values):
    return "".join("%s\n" % v for v in values)


def inputs():
    """File name -> contents."""
    files = {
        "week-880.csv": held_week(880),
        "week-1375.csv": held_week(1375),
        # scale tops 348^2 and 165^2 (110 % of 110095 and 24750, truncated): at 960 x 600 every
        # rate k^2 lies exactly on pixel k of the 348 and 165 pixel high plots
        "week-squares.csv": squares_week(332, 158, 110095, 24750),
        # a top of 5887 = 7 * 29^2 (110 % of 5352): 7 j^2 lies on pixel 12 j of the downstream
        # plot; 2800 is where the double formula drew one pixel too low on x86-64
        "week-5887.csv": squares_week(28, 28, 5352, 5352, 7),
        "week-extremes.csv": extreme_week(),
        "week-zero.csv": week([{}] * HOURS),
        "events-2040.txt": events(T2040 - 100 * 3600, 40, 900),
        "events-2100.txt": events(T2100 - 30 * 3600, 12, 60),
        "events-2106.txt": events(T2106 - 160 * 3600, 3, 3600),
        # the thresholds of the scale ladder, in the library's units of each mode
        "history-50.txt": lines([50, 0, 49, 50]),  # 0.5 in hundredths
        "history-2500.txt": lines([2500, 1, 2499]),  # 2500 in units
        "history-5.txt": lines([5, 4, 5, 0]),  # 0.005 in thousandths
        "history-top.txt": lines([100000000, 99999999, 0, 1] * 4),
        "history-negative.txt": lines([-2147483647, 2147483647, -1, 0, 1]),
        "history-many.txt": lines([(k * 7919) % 100003 for k in range(3000)]),
        "history-one.txt": lines([12]),
        "temperature-range.txt": lines([-2730, 1000, -500, 0, 999, -1] * 8),
        "temperature-flat.txt": lines([-199, -200, -199, -200] * 6),
        "temperature-extremes.txt": lines([-2147483647, 2147483647, 0] * 4),
        "powerline-edges.txt": lines(["0 0", "65535 65535", "1800 1800", "1801 0", "0 1801",
                                      "600 600", "601 599", "900 1200", "1500 1", "1 1500"]),
        "powerline-many.txt": lines(["%d %d" % ((k * 37) % 1801, (k * 91) % 1801)
                                     for k in range(5000)]),
    }
    return files


def pictures():
    """(name, vekg arguments before -o, input file)."""
    w = ["linestats"]
    return [
        ("week-880", w + ["--time", str(T2024)], "week-880.csv"),
        ("week-1375", w + ["--time", str(T2024)], "week-1375.csv"),
        ("week-squares", w + ["--time", str(T2024)], "week-squares.csv"),
        ("week-5887", w + ["--time", str(T2024)], "week-5887.csv"),
        ("week-squares-large", w + ["--time", str(T2024), "--size", "1700x1205"],
         "week-squares.csv"),
        ("week-880-small", w + ["--time", str(T2024), "--size", "240x160"], "week-880.csv"),
        ("week-880-bmp", w + ["--time", str(T2024), "--bmp"], "week-880.csv"),
        ("week-extremes", w + ["--time", str(T2024)], "week-extremes.csv"),
        ("week-extremes-bmp", w + ["--time", str(T2024), "--bmp", "--size", "333x222"],
         "week-extremes.csv"),
        ("week-2040", w + ["--time", str(T2040), "--events", "events-2040.txt"], "week-1375.csv"),
        ("week-2100", w + ["--time", str(T2100), "--events", "events-2100.txt"], "week-880.csv"),
        ("week-2106", w + ["--time", str(T2106), "--events", "events-2106.txt"],
         "week-zero.csv"),
        ("history-mode0-threshold", ["history", "--raw", "--mode", "0", "--time", str(T2024)],
         "history-50.txt"),
        ("history-mode2-threshold", ["history", "--raw", "--mode", "2", "--time", str(T2024)],
         "history-2500.txt"),
        ("history-mode3-threshold", ["history", "--raw", "--mode", "3", "--time", str(T2040)],
         "history-5.txt"),
        ("history-mode4-top", ["history", "--raw", "--mode", "4", "--time", str(T2100), "-q"],
         "history-top.txt"),
        ("history-mode5-2106", ["history", "--raw", "--mode", "5", "--time", str(T2106), "-q"],
         "history-top.txt"),
        ("history-negative", ["history", "--raw", "--mode", "2", "--time", str(T2040), "-q"],
         "history-negative.txt"),
        ("history-many", ["history", "--raw", "--mode", "3", "--time", str(T2100), "--size",
                          "800x250"], "history-many.txt"),
        ("history-one", ["history", "--raw", "--mode", "2", "--time", str(T2106), "--size",
                         "120x80"], "history-one.txt"),
        ("history-mode1-bmp", ["history", "--raw", "--mode", "1", "--bmp"], "history-many.txt"),
        ("temperature-2040", ["temperature", "--raw", "--mode", "2", "--time", str(T2040)],
         "temperature-range.txt"),
        ("temperature-2100", ["temperature", "--raw", "--mode", "3", "--time", str(T2100)],
         "temperature-flat.txt"),
        ("temperature-extremes", ["temperature", "--raw", "--mode", "2", "--time", str(T2106)],
         "temperature-extremes.txt"),
        ("temperature-mode0-bmp", ["temperature", "--raw", "--mode", "0", "--bmp"],
         "temperature-range.txt"),
        ("powerline-edges", ["powerline", "--limit", "65535", "-q"], "powerline-edges.txt"),
        ("powerline-many", ["powerline", "--limit", "0", "--size", "120x120"],
         "powerline-many.txt"),
        ("powerline-bmp", ["powerline", "--limit", "2400", "--bmp", "-q"], "powerline-edges.txt"),
    ]


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    indir, outdir, vekg, emulator = argv[0], argv[1], argv[2], argv[3:]
    os.makedirs(indir, exist_ok=True)
    os.makedirs(outdir, exist_ok=True)
    for name, text in inputs().items():
        path = os.path.join(indir, name)
        if not os.path.isfile(path) or open(path).read() != text:
            with open(path, "w") as f:
                f.write(text)
    failed = 0
    for name, args, data in pictures():
        extra = []
        if "--events" in args:
            i = args.index("--events")
            args = args[:i + 1] + [os.path.join(indir, args[i + 1])] + args[i + 2:]
        command = emulator + [vekg] + args + extra + ["-o", os.path.join(outdir, name),
                                                      os.path.join(indir, data)]
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            print("cross-pictures: %s failed (%d): %s %s" % (
                name, result.returncode, " ".join(command), result.stderr.strip()))
            failed += 1
    print("cross-pictures: %d pictures drawn into %s, %d failed" % (
        len(pictures()) - failed, outdir, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
