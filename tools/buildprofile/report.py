#!/usr/bin/env python3
"""Reports where a build's time goes, from the records of cpu_launcher.py and the compile database.

    report.py BUILD_DIR CPU_LOG [--headers] [--jobs N]

Prints the CPU time per target (compiling and linking), the 20 slowest translation units and, with
--headers, the heaviest headers by inclusion cost: every translation unit is preprocessed again with
g++ -H, and each header is charged the lines it brings in (itself and everything it includes), summed
over the translation units that include it.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def target_of(path, build_dir):
    relative = os.path.relpath(path, build_dir)
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", relative)
    if match:
        return match.group(1)
    return os.path.basename(relative)


def read_steps(log):
    steps = []
    with open(log) as records:
        for line in records:
            cpu, wall, output = line.rstrip("\n").split("\t")
            steps.append((float(cpu), float(wall), output))
    return steps


def report_times(build_dir, steps):
    compile_cpu = collections.Counter()
    link_cpu = collections.Counter()
    units = collections.Counter()
    objects = []
    for cpu, _, output in steps:
        target = target_of(output, build_dir)
        if output.endswith(".o"):
            compile_cpu[target] += cpu
            units[target] += 1
            objects.append((cpu, os.path.relpath(output, build_dir)))
        else:
            link_cpu[target] += cpu
    total_compile = sum(compile_cpu.values())
    total_link = sum(link_cpu.values())
    print(f"CPU time: {total_compile:.0f} s compiling {sum(units.values())} translation units, "
          f"{total_link:.0f} s linking; on two cores at best {(total_compile + total_link) / 2 / 60:.1f} min")
    print()
    print(f"{'target':32} {'units':>5} {'compile s':>10} {'link s':>8}")
    for target, cpu in compile_cpu.most_common():
        print(f"{target:32} {units[target]:5} {cpu:10.1f} {link_cpu.get(target, 0.0):8.1f}")
    for target in sorted(set(link_cpu) - set(compile_cpu)):
        print(f"{target:32} {0:5} {0.0:10.1f} {link_cpu[target]:8.1f}")
    print()
    print("20 slowest translation units (CPU s):")
    for cpu, output in sorted(objects, reverse=True)[:20]:
        print(f"{cpu:8.1f}  {output}")


def preprocess_command(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # Drop a launcher in front of the compiler, then the output and dependency-file options.
    while args and not re.search(r"(g\+\+|gcc|clang\+\+|clang|c\+\+|cc)(-[\d.]+)?$", os.path.basename(args[0])):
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
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-fsanitize"):
            continue
        kept.append(arg)
    return kept + ["-E", "-H", "-o", os.devnull], entry["directory"]


def include_tree(entry):
    command, directory = preprocess_command(entry)
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    tree = []
    for line in result.stderr.splitlines():
        match = re.match(r"^(\.+) (.+)$", line)
        if match:
            tree.append((len(match.group(1)), os.path.normpath(os.path.join(directory, match.group(2)))))
    return tree


_line_counts = {}


def lines_of(path):
    if path not in _line_counts:
        try:
            with open(path, "rb") as source:
                _line_counts[path] = source.read().count(b"\n")
        except OSError:
            _line_counts[path] = 0
    return _line_counts[path]


def source_root_of(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                return os.path.realpath(line.split("=", 1)[1].strip())
    return os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def report_headers(build_dir, jobs):
    with open(os.path.join(build_dir, "compile_commands.json")) as database:
        entries = json.load(database)
    source_root = source_root_of(build_dir)
    cost = collections.Counter()
    includers = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for tree in pool.map(include_tree, entries):
            # A header's cost in this unit: its own lines and those of every header below it.
            subtree = [0] * len(tree)
            for i in range(len(tree) - 1, -1, -1):
                depth, path = tree[i]
                total = lines_of(path)
                j = i + 1
                while j < len(tree) and tree[j][0] > depth:
                    if tree[j][0] == depth + 1:
                        total += subtree[j]
                    j += 1
                subtree[i] = total
            seen = set()
            for (depth, path), lines in zip(tree, subtree):
                if path in seen:
                    continue
                seen.add(path)
                cost[path] += lines
                includers[path] += 1
    print()
    print(f"Heaviest headers over {len(entries)} translation units "
          "(lines parsed because of them, summed over the units that include them):")
    print(f"{'lines':>11} {'units':>6}  header")
    shown_project = 0
    shown_other = 0
    for path, lines in cost.most_common():
        in_project = path.startswith(source_root + os.sep) or path.startswith(build_dir + os.sep)
        if in_project and shown_project < 25:
            shown_project += 1
            root = build_dir if path.startswith(build_dir + os.sep) else source_root
            print(f"{lines:11} {includers[path]:6}  {os.path.relpath(path, root)}")
        elif not in_project and shown_other < 15:
            shown_other += 1
            print(f"{lines:11} {includers[path]:6}  {path}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("cpu_log")
    parser.add_argument("--headers", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args()
    build_dir = os.path.realpath(options.build_dir)
    report_times(build_dir, read_steps(options.cpu_log))
    if options.headers:
        report_headers(build_dir, options.jobs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
