#!/usr/bin/env python3
"""Compiler and linker launcher that records the CPU time of every step.

Usage as CMAKE_<LANG>_COMPILER_LAUNCHER / CMAKE_<LANG>_LINKER_LAUNCHER:
    cpu_launcher.py LOG_FILE compiler args...
Appends "user+sys seconds <TAB> wall seconds <TAB> output file" to LOG_FILE. CPU time counts the
work of the step, so figures stay comparable while other jobs load the machine.
"""
import os
import subprocess
import sys
import time


def output_of(args):
    for i, arg in enumerate(args):
        if arg == "-o" and i + 1 < len(args):
            return args[i + 1]
    return "?"


def main():
    log, command = sys.argv[1], sys.argv[2:]
    start = time.monotonic()
    process = subprocess.Popen(command)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    with open(log, "a") as out:
        out.write(f"{usage.ru_utime + usage.ru_stime:.3f}\t{wall:.3f}\t{os.path.abspath(output_of(command))}\n")
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
