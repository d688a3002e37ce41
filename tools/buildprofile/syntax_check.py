#!/usr/bin/env python3
"""Compiles every translation unit of a compile database for syntax only, several at a time.

    syntax_check.py COMPILE_COMMANDS.json [--jobs N]

Prints the errors of each unit that fails and exits with 1 when any does.
"""
import argparse
import concurrent.futures
import json
import re
import shlex
import subprocess
import sys


def syntax_command(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    while args and not re.search(r"(g\+\+|gcc|clang\+\+|clang|c\+\+|cc)(-[\d.]+)?$", args[0]):
        args.pop(0)
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        kept.append(arg)
    return kept + ["-fsyntax-only"]


def check(entry):
    result = subprocess.run(syntax_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("database")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    with open(options.database) as database:
        entries = json.load(database)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        for source, status, errors in pool.map(check, entries):
            if status:
                failed += 1
                print(f"== {source}\n{errors}")
    print(f"{len(entries) - failed} of {len(entries)} units compile")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
