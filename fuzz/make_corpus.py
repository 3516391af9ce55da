#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_export_batch into fuzz/corpus/export_batch/.

Each input is a flag byte (bit 0: the body is raw DEFLATE), the caption band
(x, y as 32-bit little-endian, then w - 1 and h - 1 as one byte each) and the
request body. Run it again after changing the input layout.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "export_batch")


def header(deflated, x, y, w, h):
    return bytes([1 if deflated else 0]) + struct.pack("<II", x, y) + bytes([w - 1, h - 1])


def blank(n):
    return b"\x00" + struct.pack("<I", n)


def repeat(n):
    return b"\x01" + struct.pack("<I", n)


def patch(x, y, w, h, pixels=None):
    if pixels is None:
        pixels = bytes(i % 256 for i in range(w * h * 4))
    return b"\x02" + struct.pack("<IIII", x, y, w, h) + pixels


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


# Three blank frames, one 4 x 2 patch at (100, 900), five repeats: 59 bytes.
EXAMPLE = blank(3) + patch(100, 900, 4, 2) + repeat(5)
assert len(EXAMPLE) == 59
BAND = (96, 896, 16, 8)

SEEDS = {
    "blank-patch-repeat": header(False, *BAND) + EXAMPLE,
    "blank-patch-repeat.deflate": header(True, *BAND) + deflate(EXAMPLE),
    "two-patches-then-blank": header(False, 10, 20, 4, 3)
    + patch(10, 20, 4, 3, b"\xaa" * 48)
    + patch(12, 21, 2, 2, b"\x55" * 16)
    + repeat(3)
    + blank(2),
    "outside-the-band": header(False, 10, 20, 4, 3) + blank(1) + patch(11, 20, 4, 1) + repeat(5),
    "cut-short": header(False, *BAND) + b"\x00\x01\x00",
    "frame-cut-short": header(False, *BAND) + patch(100, 900, 1, 1, b"\x09\x09\x09"),
    "unknown-record": header(False, *BAND) + blank(1) + b"\x07\x00\x00\x00\x00",
    "empty.deflate": header(True, *BAND) + deflate(b""),
    "cut-short.deflate": header(True, *BAND) + deflate(EXAMPLE)[:20],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
