#!/usr/bin/env python3
# Starts programs one after the other, round after round, each start in a new
# empty home (HOME and the XDG folders), offscreen, and prints per program the
# min / median / max milliseconds from just before its start to the first
# frame it marks (ZELTO_FIRST_FRAME_MARK). Two builds of the program compared
# this way share the machine's load start by start.
#
#   taskset -c 2-5 python3 bench/app/alternate-starts.py \
#       "{'before': (['/tmp/before/quembino-zelto'], {}), 'after': (['build/src/quembino-zelto'], {})}" 60
#
# The second member of each entry adds to the environment (LD_PRELOAD, say).
import ast
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def started_until_drawn(command, extra):
    home = tempfile.mkdtemp()
    try:
        for folder in ("config", "data", "cache", "state"):
            os.makedirs(os.path.join(home, folder))
        environment = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen",
                           XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                           XDG_CACHE_HOME=home + "/cache", XDG_STATE_HOME=home + "/state",
                           ZELTO_FIRST_FRAME_MARK=home + "/mark")
        environment.update(extra)
        began = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000
        subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(home + "/mark") as mark:
            return float(mark.read()) - began
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    programs = ast.literal_eval(sys.argv[1])
    rounds = int(sys.argv[2])
    times = {name: [] for name in programs}
    for _ in range(rounds):
        for name, (command, extra) in programs.items():
            times[name].append(started_until_drawn(command, extra))
    with open("/proc/loadavg") as load:
        print("load", load.read().split()[0])
    for name, spent in times.items():
        spent.sort()
        print("%s min %.1f median %.1f max %.1f ms" % (name, spent[0], statistics.median(spent), spent[-1]))


main()
