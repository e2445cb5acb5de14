#!/usr/bin/env python3
"""Packs the rendered PNG icons into icon.ico and icon.icns.

Both formats can hold PNG data as it is, so the packer only writes the
containers' directories around the files.
"""
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent

ICO_SOURCES = ["32x32.png", "64x64.png", "128x128.png", "128x128@2x.png"]
# Icon family element types whose data is a PNG of the given size.
ICNS_SOURCES = [("icp5", "32x32.png"), ("icp6", "64x64.png"), ("ic07", "128x128.png"),
                ("ic08", "128x128@2x.png"), ("ic09", "icon.png")]


def png_size(data: bytes) -> tuple[int, int]:
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def write_ico(path: Path) -> None:
    images = [(HERE / name).read_bytes() for name in ICO_SOURCES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, payload = b"", b""
    for data in images:
        width, height = png_size(data)
        # 256 is stored as 0 in the one-byte size fields.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        payload += data
        offset += len(data)
    path.write_bytes(header + directory + payload)


def write_icns(path: Path) -> None:
    body = b""
    for kind, name in ICNS_SOURCES:
        data = (HERE / name).read_bytes()
        body += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
    path.write_bytes(b"icns" + struct.pack(">I", 8 + len(body)) + body)


if __name__ == "__main__":
    write_ico(HERE / "icon.ico")
    write_icns(HERE / "icon.icns")
