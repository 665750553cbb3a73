#!/usr/bin/env python3
"""Floating-point instructions in MIPS code.

  mips-fpu.py functions OBJDUMP LIBRARY [--allow NAME ...] [--max N]
      Lists the functions of LIBRARY (disassembled with OBJDUMP) that hold FPU instructions;
      fails when there are more than N (default 3) or when one is not named by --allow.
  mips-fpu.py count QEMU_LOG
      Counts the FPU instructions a program executed, from a log of
      qemu-mips -d in_asm,exec,nochain (every translated block once, then one line per
      execution of a block); prints the total and the total of all instructions.
"""
import re
import subprocess
import sys
from collections import defaultdict

FPU_MNEMONIC = re.compile(
    r"^(?:"
    r"(?:add|sub|mul|div|sqrt|abs|neg|mov|movn|movz|movf|movt|madd|msub|nmadd|nmsub|recip|rsqrt"
    r"|cvt\.[sdwl]|trunc\.[wl]|round\.[wl]|floor\.[wl]|ceil\.[wl]|c\.[a-z]+)\.(?:s|d|w|l|ps)"
    r"|m[ft]h?c1|[cC][ft]c1|[ls][wd]x?c1|[ls]uxc1|bc1[ft]l?|movf|movt"
    r")$"
)


def is_fpu(mnemonic):
    return bool(FPU_MNEMONIC.match(mnemonic))


def functions(objdump, library, allowed, limit):
    out = subprocess.run([objdump, "-d", "-C", library], check=True, capture_output=True,
                         text=True).stdout
    counts = defaultdict(int)
    function = None
    header = re.compile(r"^[0-9a-f]+ <(.*)>:$")
    for line in out.splitlines():
        m = header.match(line)
        if m:
            function = m.group(1)
            continue
        fields = line.split("\t")
        if function and len(fields) >= 3 and is_fpu(fields[2].strip()):
            counts[function] += 1
    for name, n in sorted(counts.items()):
        print(f"{n:6d}  {name}")
    bad = [name for name in counts if allowed and not any(a in name for a in allowed)]
    status = 0
    if len(counts) > limit:
        print(f"mips-fpu: FPU instructions in {len(counts)} functions, at most {limit} allowed")
        status = 1
    for name in bad:
        print(f"mips-fpu: FPU instructions in {name}, which is not one of: {', '.join(allowed)}")
        status = 1
    if status == 0:
        print(f"mips-fpu: FPU instructions in {len(counts)} functions (at most {limit})")
    return status


def count(log):
    # in_asm: "IN: name" then "0x00400510:  addiu\tsp,sp,-32" lines; exec with nochain:
    # "Trace 0: 0x7f.. [00000000/00400510/00000000/ff000000] name"
    fpu_in_block = {}
    size_of_block = {}
    executed = defaultdict(int)
    block = None
    insn = re.compile(r"^0x([0-9a-f]+):\s+(\S+)")
    trace = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")
    with open(log, errors="replace") as f:
        for line in f:
            t = trace.match(line)
            if t:
                executed[int(t.group(1), 16)] += 1
                block = None
                continue
            if line.startswith("IN:"):
                block = None
                continue
            m = insn.match(line)
            if m:
                pc = int(m.group(1), 16)
                if block is None:
                    block = pc
                    fpu_in_block[block] = 0
                    size_of_block[block] = 0
                size_of_block[block] += 1
                if is_fpu(m.group(2)):
                    fpu_in_block[block] += 1
            elif not line.strip():
                block = None
    # A block translated again (after a flush) keeps its last contents: the same code.
    fpu = sum(n * fpu_in_block.get(pc, 0) for pc, n in executed.items())
    total = sum(n * size_of_block.get(pc, 0) for pc, n in executed.items())
    unknown = sum(1 for pc in executed if pc not in size_of_block)
    print(f"fpu {fpu} instructions {total} unknown-blocks {unknown}")
    return 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "functions":
        allowed, limit, rest = [], 3, argv[4:]
        while rest:
            if rest[0] == "--allow" and len(rest) > 1:
                allowed.append(rest[1])
                rest = rest[2:]
            elif rest[0] == "--max" and len(rest) > 1:
                limit = int(rest[1])
                rest = rest[2:]
            else:
                print(__doc__)
                return 2
        return functions(argv[2], argv[3], allowed, limit)
    if len(argv) == 3 and argv[1] == "count":
        return count(argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
