#!/usr/bin/env python3
"""The house of src/ as its includes draw it.

Each directory of src/ is a layer; CMakeLists.txt names, in each
raffle_layer(...) call, the layers below it that it may see. A file pair
(x.h and x.cpp, or a header or source alone) is one unit; a unit depends on
another when one of its files includes one of the other's headers with
#include "layer/name.h".

Printed, per layer in the order CMakeLists.txt builds them: its files, their
lines, its includes of the project's headers (within the layer and down), and
its includes back up a layer (of a layer it may not see); then every include
back up a layer, and every include cycle between units (a set of units each
reachable from every other, found as the strongly connected components of
the graph), each with one of its circles written out.

Usage: scripts/include_graph.py [SOURCE_DIR]   (default: this checkout)
The status is 1 when there is an include back up a layer or a cycle.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LAYER_CALL = re.compile(r"raffle_layer\((\w+)((?:\s+BELOW(?:\s+\w+)+)?)\s+SOURCES", re.MULTILINE)


def layers_of(cmake_text):
    """The layers in build order, each with the layers it may see below it."""
    layers = {}
    for match in LAYER_CALL.finditer(cmake_text):
        below = match.group(2).split()[1:] if match.group(2).strip() else []
        layers[match.group(1)] = set(below)
    return layers


def unit_of(path):
    """A file's unit: its layer and name without the extension."""
    return path.with_suffix("").as_posix()


def strongly_connected(graph):
    """Tarjan's components of the graph {node: set of nodes}, iteratively."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    components = []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for other in edges:
                if other not in graph:
                    continue
                if other not in index:
                    index[other] = low[other] = counter
                    counter += 1
                    stack.append(other)
                    on_stack.add(other)
                    work.append((other, iter(sorted(graph[other]))))
                    advanced = True
                    break
                if other in on_stack:
                    low[node] = min(low[node], index[other])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                components.append(sorted(component))
    return components


def one_circle(graph, members):
    """A circle through the component's first member, by breadth-first search."""
    start = members[0]
    inside = set(members)
    came_from = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for other in sorted(graph[node]):
            if other == start:
                path = [node]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [start]
            if other in inside and other not in came_from:
                came_from[other] = node
                queue.append(other)
    return members


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    src = root / "src"
    layers = layers_of((root / "CMakeLists.txt").read_text())
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())

    graph = {}
    counts = {layer: {"files": 0, "lines": 0, "includes": 0, "up": 0} for layer in layers}
    back_up = []
    for path in files:
        relative = path.relative_to(src)
        layer = relative.parts[0]
        text = path.read_text(errors="replace")
        unit = unit_of(relative)
        graph.setdefault(unit, set())
        row = counts.setdefault(layer, {"files": 0, "lines": 0, "includes": 0, "up": 0})
        row["files"] += 1
        row["lines"] += text.count("\n")
        for included in INCLUDE.findall(text):
            target = Path(included)
            if not (src / target).is_file():
                continue  # a header of the build or of the tests, not of src/
            row["includes"] += 1
            target_layer = target.parts[0]
            if target_layer != layer and target_layer not in layers.get(layer, set()):
                row["up"] += 1
                back_up.append(f"{relative.as_posix()} includes {included}")
            target_unit = unit_of(target)
            if target_unit != unit:
                graph[unit].add(target_unit)

    print(f"{'layer':<10} {'files':>6} {'lines':>7} {'includes':>9} {'back up':>8}")
    total = {"files": 0, "lines": 0, "includes": 0, "up": 0}
    for layer, row in counts.items():
        print(f"{layer:<10} {row['files']:>6} {row['lines']:>7} {row['includes']:>9} {row['up']:>8}")
        for key in total:
            total[key] += row[key]
    print(f"{'total':<10} {total['files']:>6} {total['lines']:>7} {total['includes']:>9} {total['up']:>8}")
    print(f"units (file pairs): {len(graph)}")

    print(f"includes back up a layer: {len(back_up)}")
    for line in back_up:
        print(f"  {line}")
    cycles = [c for c in strongly_connected(graph) if len(c) > 1]
    print(f"include cycles: {len(cycles)}")
    for members in cycles:
        print("  " + " -> ".join(one_circle(graph, members)))
    return 1 if back_up or cycles else 0


if __name__ == "__main__":
    sys.exit(main())
