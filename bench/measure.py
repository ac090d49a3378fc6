#!/usr/bin/python3
"""Runs a command and reports, on the last line of standard error, its wall
seconds, processor seconds and peak resident memory as JSON. Used instead of
GNU time so the benchmark needs nothing beyond Python's standard library.

    measure.py COMMAND [ARGUMENT...]
"""
import json
import resource
import subprocess
import sys
import time

start = time.perf_counter()
status = subprocess.call(sys.argv[1:])
wall = time.perf_counter() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(json.dumps({
    "status": status,
    "wall": wall,
    "cpu": usage.ru_utime + usage.ru_stime,
    # Linux gives kilobytes; the largest of the child processes that ended.
    "peakBytes": usage.ru_maxrss * 1024,
}), file=sys.stderr)
sys.exit(status)
