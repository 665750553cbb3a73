#!/usr/bin/env python3
"""The library's footprint on the device: budgets and the README's table.

make test-cross measures the stripped MIPS libvekg.so and the libraries it needs into a figures
file, one line per file, tab-separated: name, the file that needs it ("-" for libvekg itself),
text, data and bss in bytes. libvekg comes first.

Usage:
  footprint.py budget FIGURES --text BYTES --bss BYTES
      fails when libvekg's text or bss exceeds its budget
  footprint.py readme FIGURES [README]
      rewrites the marked footprint block of README (default: the README.md beside tools/)
  footprint.py readme --check FIGURES [README]
      fails when that block differs from what FIGURES gives
"""

import argparse
import os
import sys

BEGIN = "<!-- footprint: written by tools/footprint.py from make test-cross's figures -->"
END = "<!-- end of footprint -->"


class FootprintError(Exception):
    pass


def read_figures(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("\t")
            if len(fields) != 5 or not all(x.isdigit() for x in fields[2:]):
                raise FootprintError(f"{path}:{number}: expected name, needed-by, text, data, bss")
            rows.append((fields[0], fields[1], int(fields[2]), int(fields[3]), int(fields[4])))
    if not rows or not rows[0][0].startswith("libvekg"):
        raise FootprintError(f"{path}: libvekg's figures must come first")
    return rows


def grouped(n):
    """1234567 as "1 234 567", the README's way of writing figures."""
    return f"{n:,}".replace(",", " ")


def table(rows):
    lines = ["| file | needed by | text | data | bss |", "|---|---|---:|---:|---:|"]
    for name, needed_by, text, data, bss in rows:
        by = "" if needed_by == "-" else f"`{needed_by}`"
        lines.append(f"| `{name}` | {by} | {grouped(text)} | {grouped(data)} | {grouped(bss)} |")
    return "\n".join(lines) + "\n"


def split_readme(text):
    """The README's text before the block's first marker, the block, and from the end marker."""
    start = text.find(BEGIN)
    if start < 0 or text.find(BEGIN, start + 1) >= 0:
        raise FootprintError("README must hold the footprint's begin marker exactly once")
    body = start + len(BEGIN) + 1
    end = text.find(END, body)
    if end < 0:
        raise FootprintError("README's footprint block has no end marker")
    return text[:body], text[body:end], text[end:]


def with_table(readme, rows):
    head, _, tail = split_readme(readme)
    return head + table(rows) + tail


def over_budget(rows, text_budget, bss_budget):
    """What exceeds the budgets, as messages (none: within them)."""
    name, _, text, _, bss = rows[0]
    faults = []
    if text > text_budget:
        faults.append(f"{name}: {grouped(text)} bytes of text, budget {grouped(text_budget)}")
    if bss > bss_budget:
        faults.append(f"{name}: {grouped(bss)} bytes of bss, budget {grouped(bss_budget)}")
    return faults


def main(argv):
    default_readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    parser = argparse.ArgumentParser(description="libvekg's footprint on the device")
    sub = parser.add_subparsers(dest="command", required=True)
    budget = sub.add_parser("budget")
    budget.add_argument("figures")
    budget.add_argument("--text", type=int, required=True)
    budget.add_argument("--bss", type=int, required=True)
    readme = sub.add_parser("readme")
    readme.add_argument("--check", action="store_true")
    readme.add_argument("figures")
    readme.add_argument("readme", nargs="?", default=default_readme)
    args = parser.parse_args(argv)
    try:
        rows = read_figures(args.figures)
        if args.command == "budget":
            name, _, text, _, bss = rows[0]
            print(f"  {name}: text {grouped(text)} (budget {grouped(args.text)}), "
                  f"bss {grouped(bss)} (budget {grouped(args.bss)})")
            faults = over_budget(rows, args.text, args.bss)
            for fault in faults:
                print(f"footprint: {fault}", file=sys.stderr)
            return 1 if faults else 0
        with open(args.readme, encoding="utf-8") as f:
            old = f.read()
        new = with_table(old, rows)
        if args.check:
            if new != old:
                print(f"footprint: {args.readme}'s footprint table differs from the measured "
                      f"figures; rewrite it with: python3 tools/footprint.py readme "
                      f"{args.figures}", file=sys.stderr)
                return 1
            return 0
        if new != old:
            with open(args.readme, "w", encoding="utf-8") as f:
                f.write(new)
        return 0
    except (OSError, FootprintError) as e:
        print(f"footprint: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
