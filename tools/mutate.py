#!/usr/bin/env python3
"""Mutation testing: applies each listed mutant, one at a time, to a scratch
copy of the tree, builds the release test build there and runs its test suite
(ctest), and tells which mutants a test killed (and which test) and which
survived.

  python3 tools/mutate.py [--jobs N] [--scratch DIR] [--only NAME] [FILE...]

FILE defaults to every tools/mutants/*.txt. A file holds blocks separated by
blank lines:

  ## <name>: <the fault, one line>
  file: <path from the top of the tree>
  find: <text that occurs exactly once in that file, one line>
  replace: <its replacement, one line>

The scratch copy (default build/mutate) is kept between runs and refreshed
from the working tree, so that each mutant costs an incremental build. A
mutant whose find text is missing or not unique, or whose build fails, is
reported as such. Exit status: 0 when every mutant was killed, 1 otherwise.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


class Mutant:
    def __init__(self, source, name, what):
        self.source = source
        self.name = name
        self.what = what
        self.fields = {}


def parse(path):
    """The mutants of one list; raises ValueError on a malformed block."""
    mutants = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = "%s:%d" % (os.path.relpath(path, TOP), number)
            if not line.strip():
                current = None
                continue
            if line.startswith("## "):
                head = line[3:]
                name, _, what = head.partition(":")
                current = Mutant(where, name.strip(), what.strip())
                mutants.append(current)
                continue
            if line.startswith("#"):
                continue
            key, sep, value = line.partition(": ")
            if current is None or not sep or key not in ("file", "find", "replace"):
                raise ValueError(where + ": expected '## name: what' or file/find/replace")
            current.fields[key] = value
    for m in mutants:
        missing = [k for k in ("file", "find", "replace") if k not in m.fields]
        if missing:
            raise ValueError("%s: %s lacks %s" % (m.source, m.name, ", ".join(missing)))
    return mutants


def tracked_files():
    out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         cwd=TOP, check=True, stdout=subprocess.PIPE).stdout
    return [p for p in out.decode().split("\0") if p and not p.startswith("build/")]


def same_content(a, b):
    try:
        if os.path.getsize(a) != os.path.getsize(b):
            return False
        with open(a, "rb") as fa, open(b, "rb") as fb:
            return fa.read() == fb.read()
    except OSError:
        return False


def refresh_copy(src_dir):
    """Copies the working tree's files that differ into src_dir; unchanged
    files keep their times, so the next build is incremental."""
    copied = 0
    for rel in tracked_files():
        here = os.path.join(TOP, rel)
        there = os.path.join(src_dir, rel)
        if not os.path.isfile(here) or os.path.islink(here):
            continue
        if same_content(here, there):
            continue
        os.makedirs(os.path.dirname(there), exist_ok=True)
        shutil.copy2(here, there)
        copied += 1
    return copied


def run(cmd, cwd, timeout, log):
    """Runs a command, appending its output to log; (exit status, output)."""
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=timeout)
        out = p.stdout.decode(errors="replace")
        code = p.returncode
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") + "\n(timed out)\n"
        code = -1
    with open(log, "a", encoding="utf-8") as f:
        f.write("$ %s\n%s\n" % (" ".join(cmd), out))
    return code, out


def failed_tests(ctest_output):
    # The list after "The following tests FAILED:", one "  NN - name (Failed)" a line.
    return re.findall(r"^\s*\d+ - (\S+) \(", ctest_output, re.M)


def build(build_dir, jobs, log):
    code, _ = run(["cmake", "--build", build_dir, "-j", str(jobs)], TOP, 1800, log)
    return code == 0


def test(build_dir, jobs, log):
    code, out = run(["ctest", "-j", str(jobs), "--timeout", "300"], build_dir, 1800, log)
    return code, out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("lists", nargs="*", help="mutant lists (default tools/mutants/*.txt)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--scratch", default=os.path.join(TOP, "build", "mutate"))
    parser.add_argument("--only", action="append", default=[], help="run only this mutant")
    args = parser.parse_args()

    lists = args.lists or sorted(glob.glob(os.path.join(TOP, "tools", "mutants", "*.txt")))
    mutants = []
    try:
        for path in lists:
            mutants += parse(os.path.join(TOP, path) if not os.path.isabs(path) else path)
    except (OSError, ValueError) as e:
        print("mutate: %s" % e, file=sys.stderr)
        return 2
    if args.only:
        mutants = [m for m in mutants if m.name in args.only]
    if not mutants:
        print("mutate: no mutants listed", file=sys.stderr)
        return 2

    scratch = os.path.abspath(args.scratch)
    src_dir = os.path.join(scratch, "src")
    build_dir = os.path.join(scratch, "build")
    log = os.path.join(scratch, "mutate.log")
    os.makedirs(scratch, exist_ok=True)
    open(log, "w").close()
    copied = refresh_copy(src_dir)
    print("mutate: scratch copy %s (%d files refreshed), log %s" % (src_dir, copied, log))
    code, _ = run(["cmake", "-S", src_dir, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                   "-DBUILD_TESTING=ON"], TOP, 600, log)
    if code != 0 or not build(build_dir, args.jobs, log):
        print("mutate: the unmutated tree does not build; see the log", file=sys.stderr)
        return 2
    code, out = test(build_dir, args.jobs, log)
    if code != 0:
        print("mutate: the unmutated tree fails its tests: %s" % ", ".join(failed_tests(out)),
              file=sys.stderr)
        return 2

    tally = {"killed": 0, "survived": 0, "not applied": 0, "build failed": 0}
    width = max(len(m.name) for m in mutants)
    for m in mutants:
        target = os.path.join(src_dir, m.fields["file"])
        try:
            with open(target, encoding="utf-8") as f:
                original = f.read()
        except OSError:
            original = None
        count = original.count(m.fields["find"]) if original is not None else 0
        if count != 1:
            why = "file missing" if original is None else (
                "find text missing" if count == 0 else "find text occurs %d times" % count)
            verdict, detail = "not applied", why
        else:
            with open(target, "w", encoding="utf-8") as f:
                f.write(original.replace(m.fields["find"], m.fields["replace"]))
            try:
                with open(log, "a", encoding="utf-8") as f:
                    f.write("=== mutant %s (%s)\n" % (m.name, m.source))
                if not build(build_dir, args.jobs, log):
                    verdict, detail = "build failed", "does not compile"
                else:
                    code, out = test(build_dir, args.jobs, log)
                    killers = failed_tests(out)
                    if code != 0:
                        verdict = "killed"
                        detail = "by " + (", ".join(killers) if killers else "ctest status %d" % code)
                    else:
                        verdict, detail = "survived", ""
            finally:
                with open(target, "w", encoding="utf-8") as f:
                    f.write(original)
        tally[verdict] += 1
        print("%-12s %-*s %s" % (verdict, width, m.name, detail), flush=True)
    # Leave the scratch build matching the tree for the next run.
    build(build_dir, args.jobs, log)
    print("mutate: %d mutants: %s" % (len(mutants), ", ".join(
        "%d %s" % (n, k) for k, n in tally.items() if n)))
    return 0 if tally["killed"] == len(mutants) else 1


if __name__ == "__main__":
    sys.exit(main())
