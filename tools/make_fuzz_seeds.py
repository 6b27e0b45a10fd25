#!/usr/bin/env python3
"""Writes the seed inputs of the DDS and font fuzz targets: small DDS files (2D, cube map, with
mip levels) in fuzz/corpus/dds_header and a tiny TrueType font (a square, a composite of it, a
space and a format 4 cmap) in fuzz/corpus/font. Run from the repository root."""
import os
import struct


def dds(width, height, mips, caps, four_cc, data):
    header = bytearray(128)
    header[0:4] = b"DDS "
    for offset, value in ((4, 124), (8, 0x1007), (12, height), (16, width), (20, len(data)), (28, mips),
                          (76, 32), (80, 4), (108, caps)):
        struct.pack_into("<I", header, offset, value)
    header[84:88] = four_cc
    return bytes(header) + data


def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def font():
    # Glyphs: 0 .notdef (empty), 1 square, 2 composite of the square moved, 3 space (empty).
    # One contour of four on-curve points: (0, 0), (600, 0), (600, 700), (0, 700). Flags: on-curve
    # 0x01, x same 0x10, y same 0x20; a coordinate neither short nor same is a signed word.
    square = struct.pack(">hhhhh", 1, 0, 0, 600, 700) + struct.pack(">HH", 3, 0)
    square += bytes([0x31, 0x21, 0x11, 0x21])
    square += struct.pack(">hh", 600, -600)  # x of points 1 and 3
    square += struct.pack(">h", 700)  # y of point 2
    square += b"\0" * (-len(square) % 2)
    composite = struct.pack(">hhhhh", -1, 100, 0, 700, 700) + struct.pack(">HHhh", 0x0003, 1, 100, 0)
    glyf = square + composite
    loca = struct.pack(">5H", 0, 0, len(square) // 2, len(glyf) // 2, len(glyf) // 2)
    head = bytearray(54)
    struct.pack_into(">IIIIHH", head, 0, 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000)
    struct.pack_into(">hhhh", head, 36, 0, 0, 700, 700)
    struct.pack_into(">hh", head, 50, 0, 0)  # short loca entries
    hhea = bytearray(36)
    struct.pack_into(">Ihhh", hhea, 0, 0x00010000, 800, -200, 0)
    struct.pack_into(">H", hhea, 34, 4)
    hmtx = struct.pack(">8h", 500, 0, 700, 0, 800, 100, 300, 0)
    maxp = struct.pack(">IH", 0x00005000, 4)
    # cmap format 4: ' ' -> 3, 'A' -> 1, 'B' -> 2, and the closing 0xFFFF segment.
    ends, starts, deltas = [32, 66, 0xFFFF], [32, 65, 0xFFFF], [3 - 32, 1 - 65, 1]
    seg = len(ends)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * seg, 0, 2 * seg, 4, 1, 2 * seg - 4)
    sub += struct.pack(">%dH" % seg, *ends) + b"\0\0" + struct.pack(">%dH" % seg, *starts)
    sub += struct.pack(">%dh" % seg, *[((d + 0x8000) & 0xFFFF) - 0x8000 for d in deltas])
    sub += struct.pack(">%dH" % seg, *([0] * seg))
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": bytes(head), b"hhea": bytes(hhea), b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp}
    count = len(tables)
    out = struct.pack(">IHHHH", 0x00010000, count, 64, 2, count * 16 - 64)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        out += tag + struct.pack(">III", table_checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


red = bytes([0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0])
write("fuzz/corpus/dds_header/dxt1-4x4.dds", dds(4, 4, 1, 0x1000, b"DXT1", red))
write("fuzz/corpus/dds_header/dxt5-8x8-mips.dds", dds(8, 8, 4, 0x1008 | 0x400000, b"DXT5", bytes(16 * 7)))
write("fuzz/corpus/dds_header/cube-dxt1.dds", dds(4, 4, 1, 0x8, b"DXT1", red * 6))
write("fuzz/corpus/font/tiny.ttf", font())
