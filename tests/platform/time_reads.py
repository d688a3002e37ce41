#!/usr/bin/env python3
"""Fails when code outside platform/host reads a system clock itself.

Every time read goes through the host clock so that tests can step time. Benchmarks measure real
time by nature and are not checked.
"""
import os
import re
import sys

CLOCK_READ = re.compile(
    r"\bclock_gettime\b|\bgettimeofday\b|(?<![\w.>:])time\s*\(|::time\s*\(|"
    r"std::chrono::(system_clock|steady_clock|high_resolution_clock|file_clock|utc_clock)")
# String literals go before a line is cut at its comment: "http://" starts no comment.
STRING_LITERAL = re.compile(r'"(?:\\.|[^"\\])*"')
SKIPPED = ("platform/host/", "bench/", "build/", ".git/")
SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp")


def main(root):
    found = []
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        dirs[:] = [d for d in dirs if not (prefix + d + "/").startswith(SKIPPED)]
        for name in files:
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    code = STRING_LITERAL.sub('""', line).split("//", 1)[0]
                    if CLOCK_READ.search(code):
                        found.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} clock read(s) outside platform/host: use platform::host::Clock")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
