#!/usr/bin/env python3
"""Prints what expat reads from each XML file given: one line per element start (name and the
attributes sorted), element end and run of character data, every text hex-encoded UTF-8, and a
line "=" after each file."""
import sys
import xml.parsers.expat


def hexed(text):
    return text.encode("utf-8").hex()


def events(data):
    out = []
    text = []

    def flush():
        if text:
            out.append("T " + hexed("".join(text)))
            text.clear()

    def start(name, attrs):
        flush()
        pairs = sorted((hexed(k), hexed(v)) for k, v in attrs.items())
        out.append("S " + hexed(name) + "".join(" %s=%s" % pair for pair in pairs))

    def end(name):
        flush()
        out.append("E " + hexed(name))

    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text.append
    parser.Parse(data, True)
    flush()
    return out


for path in sys.argv[1:]:
    with open(path, "rb") as source:
        for line in events(source.read()):
            print(line)
    print("=")
