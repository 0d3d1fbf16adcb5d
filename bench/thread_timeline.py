#!/usr/bin/env python3
"""How many threads a run keeps busy, window by window, and on what.

Reads a `perf record -e cpu-clock` profile of one raffletest run on many
threads and prints, for each window of WIDTH milliseconds (default 1) in which
fewer than BUSY threads (default 13) took a sample, the threads that did, their
samples and the three functions sampled most: the serial start and end of the
run, and any stretch where the workers wait for one another.

    perf record -e cpu-clock -F 20000 -o /tmp/timeline.data \\
        build/release/raffletest -C DIR --seed 1 --threads 15 --no-wait
    python3 bench/thread_timeline.py /tmp/timeline.data [WIDTH [BUSY]]

With `--call-graph dwarf` the frames beneath are read too, and a sample is
named by the innermost function of the program and the one that called it
(so that a page fault shows whose memory it was).
"""
import collections
import subprocess
import sys


def samples(path):
    """(time, thread, name) of each sample."""
    text = subprocess.run(["perf", "script", "-i", path, "-F", "tid,time,ip,sym"],
                          capture_output=True, text=True, check=True).stdout
    found = []
    head = None
    frames = []

    def close():
        if head is None:
            return
        own = [f for f in frames if "raffle::" in f]
        name = (own[0] if own else (frames[0] if frames else "?"))[:60]
        if len(own) > 1:
            name += " <- " + own[1][:50]
        found.append((head[1], head[0], name))

    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith("\t"):
            close()
            parts = line.split()
            head = (int(parts[0]), float(parts[1].rstrip(":")))
            frames = [" ".join(parts[3:])] if len(parts) > 3 else []
        else:
            parts = line.strip().split(None, 1)
            if len(parts) > 1:
                frames.append(parts[1])
    close()
    return found


def main():
    path = sys.argv[1]
    width = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    busy = int(sys.argv[3]) if len(sys.argv) > 3 else 13
    taken = sorted(samples(path))
    start = taken[0][0]
    windows = collections.defaultdict(list)
    for time, thread, name in taken:
        windows[int((time - start) * 1000 / width)].append((thread, name))
    print(f"{(taken[-1][0] - start) * 1000:.1f} ms, {len(taken)} samples")
    for window in sorted(windows):
        threads = len({thread for thread, _ in windows[window]})
        if threads >= busy:
            continue
        top = collections.Counter(name for _, name in windows[window]).most_common(3)
        print(f"{window * width:7.1f} ms  {threads:2d} threads {len(windows[window]):4d} samples  "
              + "; ".join(f"{count} {name}" for name, count in top))


if __name__ == "__main__":
    main()
