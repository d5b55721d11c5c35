#!/usr/bin/env python3
"""The main thread's own work during ZeltoFreeLocalRestoreBench's spans.

A thread's CPU clock on a virtual machine also runs while the host holds the
processor, but a sampling profiler's clock takes no sample then: a long stretch
of real work shows as an unbroken run of samples, a host's turn as none.

    ZELTO_RESTORE_MARKS=marks.txt perf record -k CLOCK_MONOTONIC -F 1999 -g \\
        -o restore.data build/bench/ZeltoFreeLocalRestoreBench --benchmark_repetitions=5
    perf script -i restore.data -F pid,tid,time,ip,sym > restore.txt
    bench/app/main-thread-runs.py restore.txt marks.txt

For each span (a restore, or the idle baseline after it): the longest run of
the main thread's samples (no two more than `--gap` ms apart), the most
sampled work within any `--window` ms, and the frames the longest run was in.
"""

import argparse
import bisect
import collections
import re

HEADER = re.compile(r"\s*(\d+)/(\d+)\s+([\d.]+):")


def main_thread_samples(path):
    """(time, frames) of every sample taken on the process's first thread."""
    samples = []
    current = None
    with open(path, encoding="utf-8", errors="replace") as text:
        for line in text:
            header = HEADER.match(line)
            if header:
                current = None
                if header.group(1) == header.group(2):
                    current = (float(header.group(3)), [])
                    samples.append(current)
            elif current is not None and line.strip():
                parts = line.split(None, 1)
                current[1].append(parts[1].strip() if len(parts) > 1 else "?")
    return samples


def runs(times, gap):
    """Runs of sample times no two more than `gap` seconds apart."""
    found = []
    for at in times:
        if found and at - found[-1][-1] <= gap:
            found[-1].append(at)
        else:
            found.append([at])
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("samples", help="perf script -F pid,tid,time,ip,sym output")
    parser.add_argument("marks", help="the file ZELTO_RESTORE_MARKS named")
    parser.add_argument("--frequency", type=float, default=1999, help="perf record's -F")
    parser.add_argument("--gap", type=float, default=3, help="ms between samples of one run")
    parser.add_argument("--window", type=float, default=50, help="ms of the sliding window")
    args = parser.parse_args()

    period = 1 / args.frequency
    samples = main_thread_samples(args.samples)
    times = [at for at, _ in samples]
    totals = collections.defaultdict(list)
    with open(args.marks, encoding="utf-8") as marks:
        for line in marks:
            kind, start, end = line.split()
            start, end = float(start), float(end)
            first = bisect.bisect_left(times, start)
            last = bisect.bisect_right(times, end)
            inside = times[first:last]
            longest = max(runs(inside, args.gap / 1000), key=len, default=[])
            longest_ms = (len(longest) * period) * 1000
            densest = 0
            tail = 0
            for head, at in enumerate(inside):
                while at - inside[tail] > args.window / 1000:
                    tail += 1
                densest = max(densest, head - tail + 1)
            densest_ms = densest * period * 1000
            totals[kind].append((longest_ms, densest_ms))
            print(f"{kind} {end - start:.1f} s: longest run {longest_ms:.1f} ms, "
                  f"most work in {args.window:g} ms {densest_ms:.1f} ms")
            if longest:
                where = collections.Counter()
                for at, frames in samples[first:last]:
                    if longest[0] <= at <= longest[-1]:
                        shown = [f for f in frames if "[unknown]" not in f][:8]
                        where[" < ".join(shown)] += 1
                for frames, count in where.most_common(3):
                    print(f"    {count} {frames[:300]}")
    for kind, figures in totals.items():
        longest = sorted(f[0] for f in figures)
        densest = sorted(f[1] for f in figures)
        middle = len(figures) // 2
        print(f"{kind}: longest run {longest[0]:.1f} / {longest[middle]:.1f} / {longest[-1]:.1f} ms, "
              f"most work in {args.window:g} ms {densest[0]:.1f} / {densest[middle]:.1f} / {densest[-1]:.1f} ms "
              f"(min / median / max of {len(figures)})")


if __name__ == "__main__":
    main()
