#!/usr/bin/env python3
"""The basic blocks of one function by their share of a profile's samples.

Reads `perf annotate` of a `perf record` profile for the function NAME (as
perf prints it), splits its instructions into blocks at branches and branch
targets, and prints each block's address range, its instructions, its share
of the samples and its memory operands (all, on the stack through rbp or rsp,
constants through rip). With --mca FILE it writes the blocks that hold more
samples than the function's average instruction, in address order and
without branches, calls and the frame's integer set-up, as `llvm-mca` reads
them: the path a typical call takes, for a throughput estimate of a function
that has no loop to measure.

    perf record -e cpu-clock -F 8000 -o /tmp/perf.data taskset -c 9 \\
        build/release/raffletest -C DIR --seed 1 --threads 1 --no-wait
    python3 bench/hot_blocks.py /tmp/perf.data \\
        'raffle::(anonymous namespace)::lane_table::take_answers<raffle::(anonymous namespace)::Avx2Lanes>' \\
        --mca /tmp/step.s
    llvm-mca-14 -mcpu=znver3 -iterations=100 -bottleneck-analysis /tmp/step.s
"""
import argparse
import re
import subprocess

LINE = re.compile(r"^\s+([0-9.]+) :\s+([0-9a-f]+):\s+(\S+)\s*(.*?)\s*$")
LEFT_OUT = {"ret", "push", "pop", "call", "lea", "and", "sub", "mov", "nopl", "nopw", "xchg", "endbr64"}


def annotated(profile, name):
    """(share, address, mnemonic, operands) of the function's instructions."""
    text = subprocess.run(["perf", "annotate", "-i", profile, "--stdio", "-s", name],
                          capture_output=True, text=True, check=True).stdout
    rows = []
    for line in text.splitlines():
        match = LINE.match(line)
        if match:
            operands = re.sub(r"\s*#.*", "", match.group(4))
            rows.append((float(match.group(1)), int(match.group(2), 16), match.group(3), operands))
    return rows


def blocks(rows):
    targets = set()
    for _, _, mnemonic, operands in rows:
        if mnemonic.startswith("j"):
            target = re.match(r"([0-9a-f]+)", operands)
            if target:
                targets.add(int(target.group(1), 16))
    found, current = [], []
    for row in rows:
        if row[1] in targets and current:
            found.append(current)
            current = []
        current.append(row)
        if row[2].startswith("j") or row[2] == "ret":
            found.append(current)
            current = []
    if current:
        found.append(current)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("profile")
    parser.add_argument("name")
    parser.add_argument("--mca", help="write the hot blocks' instructions here for llvm-mca")
    arguments = parser.parse_args()
    rows = annotated(arguments.profile, arguments.name)
    if not rows:
        raise SystemExit("no samples for that function in the profile")
    average = sum(row[0] for row in rows) / len(rows)
    hot = []
    print("block            instructions  samples %  memory  stack  constants")
    for block in blocks(rows):
        share = sum(row[0] for row in block)
        memory = sum(1 for row in block if re.search(r"\(%r", row[3]))
        stack = sum(1 for row in block if re.search(r"\(%r[bs]p\)", row[3]))
        constants = sum(1 for row in block if "(%rip)" in row[3])
        print(f"{block[0][1]:x}-{block[-1][1]:x}  {len(block):12d}  {share:9.2f}  {memory:6d}  {stack:5d}  {constants:9d}")
        if share / len(block) > average:
            hot += block
    kept = [row for row in hot if not row[2].startswith("j") and row[2] not in LEFT_OUT]
    print(f"hot blocks: {len(hot)} instructions, {sum(row[0] for row in hot):.1f}% of the samples, "
          f"{sum(1 for row in kept if re.search(r'[(]%r', row[3]))} memory operands")
    if arguments.mca:
        with open(arguments.mca, "w") as out:
            out.write("".join(f"{row[2]} {row[3]}\n" for row in kept))


if __name__ == "__main__":
    main()
