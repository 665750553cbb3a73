#!/usr/bin/env python3
"""Compare the pictures that several runs of the demo wrote (natively, as i386, as s390x).

Usage: compare-pictures.py LABEL=DIR LABEL=DIR [...]
The first directory is the reference. Every file must be in every directory. An 8-bit palette
PNG must decode to the same header, palette, transparency and pixel indices (its compressed bytes
may differ with the zlib build); a BMP file, like any other file, must be the same bytes. The first
difference of each file is told with its position (pixel x, y; palette entry; header field).
Only the Python standard library is used: zlib inflates the PNG image data.
"""

import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
BMP_PALETTE_OFFSET = 54
BMP_PIXEL_OFFSET = 1078
# (offset, size, name) of the BMP file header and information header fields.
BMP_FIELDS = [
    (0, 2, "type"), (2, 4, "file size"), (6, 2, "reserved"), (8, 2, "reserved"),
    (10, 4, "pixel data offset"), (14, 4, "header size"), (18, 4, "width"), (22, 4, "height"),
    (26, 2, "planes"), (28, 2, "bits per pixel"), (30, 4, "compression"), (34, 4, "image size"),
    (38, 4, "horizontal resolution"), (42, 4, "vertical resolution"), (46, 4, "colours used"),
    (50, 4, "important colours"),
]


class PictureError(Exception):
    pass


class PalettePng:
    """The decoded content of an 8-bit indexed PNG file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != PNG_SIGNATURE:
            raise PictureError("no PNG signature")
        self.chunks = []  # chunk types in order, a run of IDAT chunks counted once
        self.palette = []
        self.alpha = []
        idat = []
        header = None
        pos = 8
        while True:
            if pos + 12 > len(data):
                raise PictureError("file ends inside a chunk at byte %d (no IEND)" % pos)
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            crc_bytes = data[pos + 8 + length:pos + 12 + length]
            if len(body) != length or len(crc_bytes) != 4:
                raise PictureError("chunk %r at byte %d is cut short" % (kind, pos))
            if struct.unpack(">I", crc_bytes)[0] != zlib.crc32(kind + body):
                raise PictureError("bad CRC in chunk %r at byte %d" % (kind, pos))
            name = kind.decode("latin-1")
            if name != "IDAT" or not self.chunks or self.chunks[-1] != "IDAT":
                self.chunks.append(name)
            if name == "IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif name == "PLTE":
                if length % 3:
                    raise PictureError("PLTE length %d is not a multiple of 3" % length)
                self.palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
            elif name == "tRNS":
                self.alpha = list(body)
            elif name == "IDAT":
                idat.append(body)
            pos += 12 + length
            if name == "IEND":
                break
        if header is None:
            raise PictureError("no IHDR chunk")
        self.header = header
        self.width, self.height, depth, colour, _, _, interlace = header
        if (depth, colour, interlace) != (8, 3, 0):
            raise PictureError("not an 8-bit indexed non-interlaced PNG: depth %d, colour type %d, "
                               "interlace %d" % (depth, colour, interlace))
        try:
            raw = zlib.decompress(b"".join(idat))
        except zlib.error as e:
            raise PictureError("image data does not inflate: %s" % e)
        self.pixels = unfilter(raw, self.width, self.height)

    def colour(self, index):
        """(red, green, blue, alpha) of a palette index; None when the palette lacks it."""
        if index >= len(self.palette):
            return None
        alpha = self.alpha[index] if index < len(self.alpha) else 255
        return self.palette[index] + (alpha,)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height):
    """The pixel bytes of an image with one byte per pixel, rows top first."""
    stride = width + 1
    if len(raw) != stride * height:
        raise PictureError("image data holds %d bytes, expected %d" % (len(raw), stride * height))
    out = bytearray(width * height)
    prev = bytearray(width)
    for y in range(height):
        kind = raw[y * stride]
        line = bytearray(raw[y * stride + 1:(y + 1) * stride])
        if kind == 1:
            for x in range(1, width):
                line[x] = (line[x] + line[x - 1]) & 255
        elif kind == 2:
            for x in range(width):
                line[x] = (line[x] + prev[x]) & 255
        elif kind == 3:
            for x in range(width):
                left = line[x - 1] if x else 0
                line[x] = (line[x] + ((left + prev[x]) >> 1)) & 255
        elif kind == 4:
            for x in range(width):
                left = line[x - 1] if x else 0
                upleft = prev[x - 1] if x else 0
                line[x] = (line[x] + paeth(left, prev[x], upleft)) & 255
        elif kind != 0:
            raise PictureError("row %d has unknown filter type %d" % (y, kind))
        out[y * width:(y + 1) * width] = line
        prev = line
    return bytes(out)


def first_difference(a, b):
    """Index of the first differing element of two sequences, or None."""
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return None if len(a) == len(b) else min(len(a), len(b))


def compare_png(ref_label, ref_path, label, path):
    """Differences between two PNG files, as text lines; empty when the pictures are the same."""
    ref = PalettePng(ref_path)
    other = PalettePng(path)
    found = []
    if ref.chunks != other.chunks:
        found.append("chunks: %s %s, %s %s" % (ref_label, " ".join(ref.chunks), label,
                                               " ".join(other.chunks)))
    if ref.header != other.header:
        found.append("IHDR (width, height, depth, colour, compression, filter, interlace): "
                     "%s %s, %s %s" % (ref_label, ref.header, label, other.header))
        return found
    if len(ref.palette) != len(other.palette) or len(ref.alpha) != len(other.alpha):
        found.append("palette size: %s %d entries, %d alpha; %s %d entries, %d alpha" % (
            ref_label, len(ref.palette), len(ref.alpha), label, len(other.palette),
            len(other.alpha)))
    entries = max(len(ref.palette), len(other.palette))
    ref_colours = [ref.colour(i) for i in range(entries)]
    other_colours = [other.colour(i) for i in range(entries)]
    i = first_difference(ref_colours, other_colours)
    if i is not None:
        count = sum(1 for a, b in zip(ref_colours, other_colours) if a != b)
        found.append("palette entry %d (RGBA): %s %s, %s %s; %d entries differ" % (
            i, ref_label, ref_colours[i], label, other_colours[i], count))
    i = first_difference(ref.pixels, other.pixels)
    if i is not None:
        x, y = i % ref.width, i // ref.width
        a, b = ref.pixels[i], other.pixels[i]
        count = sum(1 for p, q in zip(ref.pixels, other.pixels) if p != q)
        found.append("first differing pixel index at x=%d y=%d: %s %d %s, %s %d %s; %d pixels "
                     "differ" % (x, y, ref_label, a, ref.colour(a), label, b, other.colour(b),
                                 count))
    return found


def describe_bmp_offset(data, offset):
    """Where a byte offset of an 8-bit BMP file lies: header field, palette entry or pixel."""
    for start, size, name in BMP_FIELDS:
        if start <= offset < start + size:
            return "header field '%s' (bytes %d..%d)" % (name, start, start + size - 1)
    if offset < BMP_PIXEL_OFFSET:
        entry, byte = divmod(offset - BMP_PALETTE_OFFSET, 4)
        names = ("blue", "green", "red", "255-alpha")
        return "colour table entry %d, %s byte" % (entry, names[byte])
    width, height = struct.unpack("<ii", data[18:26])
    if width <= 0 or height <= 0:
        return "pixel data byte %d" % (offset - BMP_PIXEL_OFFSET)
    row_size = (width + 3) & ~3
    row, x = divmod(offset - BMP_PIXEL_OFFSET, row_size)
    y = height - 1 - row  # rows are stored bottom-up
    if x >= width:
        return "padding of the row of y=%d" % y
    return "pixel x=%d y=%d" % (x, y)


def compare_bytes(ref_label, ref_path, label, path):
    with open(ref_path, "rb") as f:
        a = f.read()
    with open(path, "rb") as f:
        b = f.read()
    i = first_difference(a, b)
    if i is None:
        return []
    where = "byte %d" % i
    if ref_path.lower().endswith(".bmp") and a[:2] == b"BM" and len(a) >= BMP_PIXEL_OFFSET:
        where += ", " + describe_bmp_offset(a, i)
    found = ["first differing %s: %s %s, %s %s" % (
        where, ref_label, "0x%02x" % a[i] if i < len(a) else "(end of file)", label,
        "0x%02x" % b[i] if i < len(b) else "(end of file)")]
    if len(a) != len(b):
        found.append("size: %s %d bytes, %s %d bytes" % (ref_label, len(a), label, len(b)))
    return found


def list_files(directory):
    names = []
    for root, _, files in os.walk(directory):
        for name in files:
            if not name.endswith(".log"):
                names.append(os.path.relpath(os.path.join(root, name), directory))
    return sorted(names)


def main(argv):
    sets = []
    for arg in argv:
        label, sep, directory = arg.partition("=")
        if not sep or not label or not directory:
            print(__doc__.strip(), file=sys.stderr)
            return 2
        sets.append((label, directory))
    if len(sets) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2

    passed = failed = 0
    ref_label, ref_dir = sets[0]
    names = list_files(ref_dir) if os.path.isdir(ref_dir) else []
    if not names:
        print("%s: no pictures in %s" % (ref_label, ref_dir))
        failed += 1
    for label, directory in sets[1:]:
        present = set(list_files(directory)) if os.path.isdir(directory) else set()
        for extra in sorted(present - set(names)):
            print("%s: %s is not in %s" % (extra, label, ref_label))
            failed += 1
    png_bytes_differ = 0
    for name in names:
        problems = []
        for label, directory in sets[1:]:
            path = os.path.join(directory, name)
            ref_path = os.path.join(ref_dir, name)
            if not os.path.isfile(path):
                problems.append("%s: missing" % label)
                continue
            try:
                if name.lower().endswith(".png"):
                    found = compare_png(ref_label, ref_path, label, path)
                    if not found and compare_bytes(ref_label, ref_path, label, path):
                        png_bytes_differ += 1
                else:
                    found = compare_bytes(ref_label, ref_path, label, path)
            except PictureError as e:
                found = ["cannot decode: %s" % e]
            except OSError as e:
                found = ["cannot read: %s" % e]
            problems.extend("%s vs %s: %s" % (label, ref_label, line) for line in found)
        if problems:
            failed += 1
            print("DIFFERENT %s" % name)
            for line in problems:
                print("    " + line)
        else:
            passed += 1
            print("same      %s" % name)
    labels = ", ".join(label for label, _ in sets)
    print("compared %d files across %s" % (len(names), labels))
    if png_bytes_differ:
        print("note: %d PNG comparisons decoded the same but differ in their compressed bytes"
              % png_bytes_differ)
    print("pictures: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
