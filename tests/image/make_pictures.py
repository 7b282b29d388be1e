#!/usr/bin/python3
"""Writes the picture fixtures of the image tests into OUT_DIR.

BMP files are packed here with struct, in each variant the reader must
know; beside each NAME.bmp goes NAME.rgb, the pixels as the file means
them (red, green, blue, rows from the top), worked out here and not by the
code under test. JPEG files are made by cjpeg from one picture of ours;
beside each, NAME.ref holds what djpeg makes of it (its palette and its
indices, read from djpeg's BMP with struct), the reference for the
decoder.
"""
import os
import struct
import subprocess
import sys

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)


def path(name):
    return os.path.join(OUT, name)


def picture(w, h):
    """Our test picture: gradients, a square and stripes, as RGB rows from the top."""
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = (x * 255) // max(1, w - 1)
            g = (y * 255) // max(1, h - 1)
            b = 200 if (w // 4 <= x < w // 2 and h // 4 <= y < h // 2) else (x * y) % 256
            if x % 7 == 0:
                r, g, b = 255 - r, g // 2, 255 - b
            row.append((r, g, b))
        rows.append(row)
    return rows


def row_bytes(w, bpp):
    return ((w * bpp + 31) // 32) * 4


def write_rgb(name, rows):
    with open(path(name + ".rgb"), "wb") as f:
        for row in rows:
            for r, g, b in row:
                f.write(bytes((r, g, b)))


def pack_indices(indices, bpp, w):
    out = bytearray()
    if bpp == 8:
        out += bytes(indices)
    else:
        per = 8 // bpp
        for i in range(0, w, per):
            v = 0
            for j in range(per):
                idx = indices[i + j] if i + j < w else 0
                v |= idx << (8 - bpp * (j + 1))
            out.append(v)
    out += bytes(row_bytes(w, bpp) - len(out))
    return bytes(out)


def info_header(w, h, bpp, compression=0, used=0, size_image=0, size=40):
    head = struct.pack("<IiiHHIIiiII", size, w, h, 1, bpp, compression, size_image, 2835, 2835, used, 0)
    return head + bytes(size - 40)


def file_header(total, offset):
    return struct.pack("<2sIHHI", b"BM", total, 0, 0, offset)


def palette_image(w, h, bpp, colours):
    """Indices and the colours they mean, rows from the top."""
    n = len(colours)
    indices = [[(x + 3 * y) % n for x in range(w)] for y in range(h)]
    rgb = [[colours[i] for i in row] for row in indices]
    return indices, rgb


def colours_for(n):
    return [((i * 37) % 256, (i * 91 + 17) % 256, (255 - i * 13) % 256) for i in range(n)]


def write_palette_bmp(name, w, h, bpp, used, with_file_header=True, core=False, header_size=40):
    n = used if used else 1 << bpp
    colours = colours_for(n)
    indices, rgb = palette_image(w, h, bpp, colours)
    if core:
        head = struct.pack("<IHHHH", 12, w, h, 1, bpp)
        table = b"".join(bytes((b, g, r)) for r, g, b in colours)
    else:
        head = info_header(w, h, bpp, 0, used, 0, header_size)
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    pixels = b"".join(pack_indices(row, bpp, w) for row in reversed(indices))
    body = head + table + pixels
    data = (file_header(14 + len(body), 14 + len(head) + len(table)) + body) if with_file_header else body
    with open(path(name + ".bmp"), "wb") as f:
        f.write(data)
    write_rgb(name, rgb)
    return data


def write_true_colour_bmp(name, w, h, bpp, top_down=False, header_size=40, fields=None):
    rgb = picture(w, h)
    stored = rgb if top_down else list(reversed(rgb))
    pixels = bytearray()
    for row in stored:
        line = bytearray()
        for r, g, b in row:
            if bpp == 24:
                line += bytes((b, g, r))
            elif bpp == 32:
                line += struct.pack("<I", (r << 16) | (g << 8) | b) if not fields else struct.pack(
                    "<I", (b << 24) | (g << 16) | (r << 8))
            else:  # 16 bits, 5-6-5 bit fields
                line += struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        line += bytes(row_bytes(w, bpp) - len(line))
        pixels += line
    if bpp == 16:
        # What the 5-6-5 fields hold, widened as the reader widens them.
        rgb = [[((r >> 3) * 255 // 31, (g >> 2) * 255 // 63, (b >> 3) * 255 // 31) for r, g, b in row] for row in rgb]
    compression = 3 if fields else 0
    head = info_header(w, -h if top_down else h, bpp, compression, 0, len(pixels), header_size)
    masks = b""
    if fields:
        packed = struct.pack("<III", *fields)
        if header_size >= 52:
            head = head[:40] + packed + head[52:]
        else:
            masks = packed
    body = head + masks + bytes(pixels)
    with open(path(name + ".bmp"), "wb") as f:
        f.write(file_header(14 + len(body), 14 + len(head) + len(masks)) + body)
    write_rgb(name, rgb)


write_palette_bmp("mono", 19, 5, 1, 0)
write_palette_bmp("four", 13, 6, 4, 16)
write_palette_bmp("eight_used0", 21, 9, 8, 0)
write_palette_bmp("eight_used20", 10, 4, 8, 20)
write_palette_bmp("core", 11, 7, 8, 0, core=True)
write_palette_bmp("bare", 9, 3, 8, 12, with_file_header=False)
write_palette_bmp("v5_eight", 7, 5, 8, 16, header_size=124)
write_true_colour_bmp("true24", 17, 11, 24)
write_true_colour_bmp("topdown", 6, 4, 24, top_down=True)
write_true_colour_bmp("fields565", 15, 6, 16, fields=(0xF800, 0x07E0, 0x001F))
write_true_colour_bmp("fields32", 8, 5, 32, fields=(0x0000FF00, 0x00FF0000, 0xFF000000))
write_true_colour_bmp("v4_true24", 5, 9, 24, header_size=108)

# Bad files: rows missing, a header claiming 60,000 x 60,000 pixels, a
# header cut short, compressed rows.
full = write_palette_bmp("whole", 32, 16, 8, 0)
with open(path("truncated.bmp"), "wb") as f:
    f.write(full[:len(full) - 40])
with open(path("huge.bmp"), "wb") as f:
    head = info_header(60000, 60000, 24)
    f.write(file_header(14 + 40 + 64, 54) + head + bytes(64))
with open(path("short_header.bmp"), "wb") as f:
    f.write(full[:30])
with open(path("rle8.bmp"), "wb") as f:
    head = info_header(4, 2, 8, 1, 2, 8)
    f.write(file_header(14 + 40 + 8 + 8, 62) + head + bytes(8) + bytes((4, 1, 0, 0, 4, 1, 0, 1)))

# JPEGs from our picture: baseline, progressive, greyscale.
W, H = 61, 37
with open(path("source.ppm"), "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (W, H))
    for row in picture(W, H):
        for px in row:
            f.write(bytes(px))


def cjpeg(name, *args):
    subprocess.run(["cjpeg", *args, "-outfile", path(name + ".jpg"), path("source.ppm")], check=True)


def reference(name, *args):
    """djpeg's BMP of the file, as palette and indices rows from the top."""
    bmp = subprocess.run(["djpeg", *args, "-bmp", path(name + ".jpg")], check=True, capture_output=True).stdout
    off = struct.unpack_from("<I", bmp, 10)[0]
    size, w, h, _, bpp, _, _, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", bmp, 14)
    assert bpp == 8, name
    n = used or 256
    table = bmp[14 + size:14 + size + 4 * n]
    stride = row_bytes(w, 8)
    with open(path(name + ".ref"), "w") as f:
        f.write("%d %d %d\n" % (w, h, n))
        f.write(" ".join("%d,%d,%d" % (table[4 * i + 2], table[4 * i + 1], table[4 * i]) for i in range(n)) + "\n")
        for y in range(h):
            row = bmp[off + (h - 1 - y) * stride:off + (h - 1 - y) * stride + w]
            f.write(" ".join(str(v) for v in row) + "\n")


cjpeg("baseline", "-quality", "80")
cjpeg("progressive", "-quality", "75", "-progressive")
cjpeg("grey", "-grayscale")
reference("baseline", "-colors", "128")
reference("progressive", "-colors", "128")
reference("grey")

base = open(path("baseline.jpg"), "rb").read()
# Cut in the middle of the entropy-coded data: the library ends the data
# itself and warns.
with open(path("truncated.jpg"), "wb") as f:
    f.write(base[:len(base) * 2 // 3])
# A frame header that the library refuses: no picture at all.
sof = base.index(b"\xff\xc0")
with open(path("bad_header.jpg"), "wb") as f:
    f.write(base[:sof + 5] + b"\x00\x00\x00\x00" + base[sof + 9:])
# Garbage in the entropy-coded data: a warning, and the decode goes on.
sos = base.index(b"\xff\xda")
garbled = bytearray(base)
for i in range(sos + 40, sos + 120, 3):
    if garbled[i] != 0xFF and garbled[i - 1] != 0xFF:
        garbled[i] ^= 0x5A
with open(path("corrupt.jpg"), "wb") as f:
    f.write(bytes(garbled))
with open(path("empty.jpg"), "wb") as f:
    pass
