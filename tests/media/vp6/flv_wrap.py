#!/usr/bin/env python3
"""Wraps VP6 frames in FLV video tags: flv_wrap.py PACKETS OUT.flv CODEC CROP.

PACKETS holds each frame as a 32-bit big-endian length and its bytes. Each tag's body is the
frame-type and codec byte, the crop byte, then the frame (for codec 5 its alpha offset first)."""
import struct
import sys


def main():
    packets, out, codec, crop = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    data = open(packets, 'rb').read()
    frames = []
    at = 0
    while at + 4 <= len(data):
        (length,) = struct.unpack('>I', data[at:at + 4])
        frames.append(data[at + 4:at + 4 + length])
        at += 4 + length
    flv = bytearray(b'FLV' + struct.pack('>BBI', 1, 1, 9) + struct.pack('>I', 0))
    for index, frame in enumerate(frames):
        colour = frame[3:] if codec == 5 else frame
        key = colour and not (colour[0] & 0x80)
        body = struct.pack('>BB', (1 if key else 2) << 4 | codec, crop) + frame
        stamp = index * 40
        flv += struct.pack('>B', 9) + struct.pack('>I', len(body))[1:] + struct.pack('>I', stamp & 0xFFFFFF)[1:]
        flv += struct.pack('>B', stamp >> 24) + b'\0\0\0' + body
        flv += struct.pack('>I', 11 + len(body))
    open(out, 'wb').write(flv)


if __name__ == '__main__':
    main()
