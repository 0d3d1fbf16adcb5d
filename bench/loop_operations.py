#!/usr/bin/env python3
"""The memory operations of a function's hottest loop, counted from its disassembly.

Reads `objdump -d --no-show-raw-insn -C BINARY` (AT&T syntax), takes the
function whose name contains NAME (the first that does), and within it the
longest loop: the widest span from a label back to a branch that jumps to it.
Prints the loop's instructions, its reads from memory by their base (`rip`:
the constants; `rsp`: the stack, spilled values; others: the data), and its
writes to the stack. With --mca FILE it also writes the loop's instructions
without addresses and without the closing branch, as `llvm-mca` reads them:

    objdump -d --no-show-raw-insn -C build/release/raffletest > /tmp/dump.txt
    python3 bench/loop_operations.py /tmp/dump.txt \\
        'deterministic_kernel::paired_sums<raffle::(anonymous namespace)::Avx2Lanes>' --mca /tmp/loop.s
    llvm-mca-14 -mcpu=znver3 -iterations=200 /tmp/loop.s   # Debian's llvm-14
"""
import argparse
import re
import sys

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*?)\s*(?:#.*)?$")
FUNCTION = re.compile(r"^([0-9a-f]+) <(.*)>:$")
BRANCH = re.compile(r"^j[a-z]+$")


def function_instructions(lines, name):
    """(address, mnemonic, operands) of the first function whose name holds `name`."""
    found = []
    inside = False
    for line in lines:
        header = FUNCTION.match(line)
        if header:
            if inside:
                break
            inside = name in header.group(2)
            continue
        if inside:
            match = INSTRUCTION.match(line)
            if match:
                found.append((int(match.group(1), 16), match.group(2), match.group(3)))
    return found


def longest_loop(instructions):
    index_of = {address: i for i, (address, _, _) in enumerate(instructions)}
    best = None
    for i, (_, mnemonic, operands) in enumerate(instructions):
        if not BRANCH.match(mnemonic):
            continue
        target = re.match(r"([0-9a-f]+)", operands)
        if not target:
            continue
        start = index_of.get(int(target.group(1), 16))
        if start is not None and start <= i and (best is None or i - start > best[1] - best[0]):
            best = (start, i)
    return best


def split_operands(operands):
    """AT&T operands, split at the commas outside parentheses."""
    parts, depth, current = [], 0, ""
    for character in operands:
        if character == "(":
            depth += 1
        elif character == ")":
            depth -= 1
        if character == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += character
    if current.strip():
        parts.append(current.strip())
    return parts


def count(loop):
    counts = {"instructions": len(loop), "constant reads": 0, "stack reads": 0, "data reads": 0, "stack writes": 0,
              "other writes": 0}
    for _, mnemonic, operands in loop:
        parts = split_operands(operands)
        if not parts:
            continue
        destination, sources = parts[-1], parts[:-1]
        if "(" in destination and mnemonic.startswith("vmov"):
            counts["stack writes" if "%rsp" in destination else "other writes"] += 1
            continue
        for source in sources:
            if "(" not in source:
                continue
            if "%rip" in source:
                counts["constant reads"] += 1
            elif "%rsp" in source:
                counts["stack reads"] += 1
            else:
                counts["data reads"] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("disassembly")
    parser.add_argument("name")
    parser.add_argument("--mca", help="write the loop for llvm-mca here")
    arguments = parser.parse_args()
    with open(arguments.disassembly) as stream:
        instructions = function_instructions(stream.read().split("\n"), arguments.name)
    if not instructions:
        sys.exit(f"no function holds {arguments.name!r}")
    span = longest_loop(instructions)
    if span is None:
        sys.exit("the function has no loop")
    loop = instructions[span[0]:span[1] + 1]
    counts = count(loop)
    for key, value in counts.items():
        print(f"{key}: {value}")
    print(f"reads in all: {counts['constant reads'] + counts['stack reads'] + counts['data reads']}")
    if arguments.mca:
        with open(arguments.mca, "w") as stream:
            for _, mnemonic, operands in loop[:-1]:
                stream.write(f"\t{mnemonic}\t{re.sub(r' <[^>]*>', '', operands)}\n")


if __name__ == "__main__":
    main()
