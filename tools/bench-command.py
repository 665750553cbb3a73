#!/usr/bin/env python3
"""The command's two ways out: `vekg history ... -o -` (the picture on standard
output, nothing on disk) against `-o FILE` (the file written safely: temporary,
fsync, rename). Runs each RUNS times (default 200), the two alternating, and
prints the median and the quartiles of each run's wall time, the start of the
process included.

  bench-command.py VEKG DATA_DIR [RUNS]

The file goes to a temporary directory in VEKG_BENCH_DISK (default: the
system's temporary directory).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, stdout):
    start = time.perf_counter()
    subprocess.run(argv, stdout=stdout, check=True)
    return time.perf_counter() - start


def summary(name, seconds):
    q = statistics.quantiles(seconds, n=4)
    return "%-12s median %6.2f ms  (quartiles %.2f .. %.2f ms, %d runs)" % (
        name, 1000 * statistics.median(seconds), 1000 * q[0], 1000 * q[2], len(seconds))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    vekg, data = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 200
    command = [vekg, "history", "--mode", "2", "--interval", "900", "--unit", "W"]
    samples = os.path.join(data, "history-24h.txt")
    with tempfile.TemporaryDirectory(dir=os.environ.get("VEKG_BENCH_DISK")) as folder:
        target = os.path.join(folder, "history")
        to_stdout, to_file = [], []
        with open(os.devnull, "wb") as null:
            for _ in range(runs):
                to_stdout.append(timed(command + ["-o", "-", samples], null))
                to_file.append(timed(command + ["-o", target, samples], null))
        streamed = subprocess.run(command + ["-o", "-", samples], stdout=subprocess.PIPE,
                                  check=True).stdout
        with open(target + ".png", "rb") as f:
            if f.read() != streamed or not streamed:
                sys.exit("bench-command: -o - and the file differ")
        print("vekg history, 600 x 300 PNG, file in " + folder.rsplit("/", 1)[0])
    print(summary("-o -", to_stdout))
    print(summary("-o file", to_file))


if __name__ == "__main__":
    main()
