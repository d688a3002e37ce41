#!/usr/bin/env python3
"""Checks the bitmap tags of an uncompressed movie against their sources.

usage: bitmap_oracle.py MOVIE ID=SOURCE...
A lossless tag's zlib body must inflate to the source's pixels (read by ImageMagick) in the tag's
row layout, premultiplied for tags with alpha; a JPEG tag must carry the source's bytes unchanged.
"""
import struct
import subprocess
import sys
import zlib


def tags(movie):
    bits = movie[8] >> 3
    at = 8 + (5 + 4 * bits + 7) // 8 + 4
    while at < len(movie):
        header, = struct.unpack_from('<H', movie, at)
        code, length = header >> 6, header & 0x3F
        at += 2
        if length == 0x3F:
            length, = struct.unpack_from('<I', movie, at)
            at += 4
        yield code, movie[at:at + length]
        at += length
        if code == 0:
            return


def rgba(path):
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True, capture_output=True, text=True).stdout
    width, height = map(int, size.split())
    raw = subprocess.run(['convert', path, '-depth', '8', 'rgba:-'], check=True, capture_output=True).stdout
    return width, height, [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def pad(row):
    return row + bytes(-len(row) % 4)


def expected_lossless(code, fmt, width, height, pixels):
    alpha = code == 36
    pre = (lambda c, a: (c * a + 127) // 255) if alpha else (lambda c, a: c)
    if fmt == 5:
        out = b''
        for r, g, b, a in pixels:
            a = a if alpha else 255
            out += bytes([a, pre(r, a), pre(g, a), pre(b, a)])
        return out
    if fmt == 4:
        out = b''
        for y in range(height):
            row = b''
            for r, g, b, a in pixels[y * width:(y + 1) * width]:
                row += struct.pack('>H', (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
            out += pad(row)
        return out
    table, indices = [], b''
    for y in range(height):
        row = b''
        for p in pixels[y * width:(y + 1) * width]:
            if p not in table:
                table.append(p)
            row += bytes([table.index(p)])
        indices += pad(row)
    colors = b''.join(bytes([pre(r, a), pre(g, a), pre(b, a)] + ([a] if alpha else [])) for r, g, b, a in table)
    return colors + indices


def main():
    movie = open(sys.argv[1], 'rb').read()
    sources = dict(arg.split('=', 1) for arg in sys.argv[2:])
    checked = 0
    for code, body in tags(movie):
        ident = str(struct.unpack_from('<H', body)[0]) if len(body) >= 2 else None
        if ident not in sources:
            continue
        source = sources[ident]
        if code in (20, 36):
            fmt, width, height = struct.unpack_from('<BHH', body, 2)
            data = body[8:] if fmt == 3 else body[7:]
            w, h, pixels = rgba(source)
            if (w, h) != (width, height) or zlib.decompress(data) != expected_lossless(code, fmt, w, h, pixels):
                print(f'bitmap {ident}: pixels differ from {source}')
                return 1
        elif code == 21:
            if body[2:] != open(source, 'rb').read():
                print(f'bitmap {ident}: JPEG bytes differ from {source}')
                return 1
        elif code == 35:
            length, = struct.unpack_from('<I', body, 2)
            if body[6:6 + length] != open(source, 'rb').read():
                print(f'bitmap {ident}: JPEG bytes differ from {source}')
                return 1
        checked += 1
    if checked != len(sources):
        print(f'{len(sources) - checked} bitmaps not found')
        return 1
    return 0


sys.exit(main())
