#!/usr/bin/env python3
"""Renders the product panel's preview picture from its source drawing.

rsvg-convert draws desktop-preview.svg at 1376 x 768 (as RGBA wherever the
drawing leaves anything transparent); this script lays the result over the
panel's ink ground and writes it as an 8-bit RGB PNG without an alpha
channel, which is the form the page ships.

Usage: art/render-preview.py [output]   (default: public/desktop-preview.png)
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 1376, 768
INK = (0x10, 0x14, 0x17)
HERE = os.path.dirname(os.path.abspath(__file__))


def read_chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    header, idat = None, bytearray()
    for kind, body in read_chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("expected a non-interlaced 8-bit RGB or RGBA picture")
    size = 4 if colour == 6 else 3
    raw = zlib.decompress(bytes(idat))
    stride = width * size
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = prev[i]
            c = prev[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, size, rows


def flatten(rows, size):
    """Composites each RGBA row over the ink ground, giving RGB rows."""
    if size == 3:
        return rows
    out = []
    for line in rows:
        rgb = bytearray(len(line) // 4 * 3)
        for px in range(len(line) // 4):
            r, g, b, alpha = line[px * 4:px * 4 + 4]
            for k, (v, ground) in enumerate(zip((r, g, b), INK)):
                rgb[px * 3 + k] = (v * alpha + ground * (255 - alpha) + 127) // 255
        out.append(rgb)
    return out


def encode_rgb(width, height, rows):
    # Up filter on every row: the drawing is mostly vertical gradients.
    raw = bytearray()
    prev = bytearray(width * 3)
    for line in rows:
        raw.append(2)
        raw += bytes((v - p) & 0xFF for v, p in zip(line, prev))
        prev = line

    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "public", "desktop-preview.png")
    source = os.path.join(HERE, "desktop-preview.svg")
    with tempfile.TemporaryDirectory() as tmp:
        drawn = os.path.join(tmp, "drawn.png")
        subprocess.run(["rsvg-convert", "-w", str(WIDTH), "-h", str(HEIGHT), "-o", drawn, source], check=True)
        with open(drawn, "rb") as f:
            width, height, size, rows = decode(f.read())
    if (width, height) != (WIDTH, HEIGHT):
        raise ValueError(f"drawn at {width} x {height}, expected {WIDTH} x {HEIGHT}")
    with open(output, "wb") as f:
        f.write(encode_rgb(width, height, flatten(rows, size)))


if __name__ == "__main__":
    main()
