#!/usr/bin/env python3
"""Write gc/fonts.cpp, the three built-in bitmap fonts of the library.

Font 0, the 5 x 7 digit font, is given here in full. Fonts 1 (8 x 8) and 2 (8 x 14) hold the
256 characters of code page 437. Their glyphs come from the PSF console fonts of the Debian package
console-setup-linux (public domain, see PUBLIC_DOMAIN_NOTE): each code is mapped to its Unicode
character (CP437 below) and looked up in the font's Unicode table. Only a glyph whose first listed
character is the one sought is taken: later entries are stand-ins (double box lines drawn single,
a triangle drawn as an arrow). Where the first source lacks a character the next one is asked;
the few characters no source holds correctly are drawn here in the same style (DRAWN), and the
box-drawing glyphs with double lines are built from the font's single lines (BOX_ARMS). Last,
the rows the library's tests pin down (PINNED) replace the source glyphs.

Usage: python3 tools/mkfonts.py [--fonts DIR] [--output FILE]
Needs only the Python standard library and the font files; the build needs neither.
"""

import argparse
import gzip
import hashlib
import os
import struct
import sys
import unicodedata

PACKAGE = "console-setup-linux"
DEFAULT_FONT_DIR = "/usr/share/consolefonts"
PUBLIC_DOMAIN_NOTE = "All console fonts are public domain by nature."
COMMAND = "python3 tools/mkfonts.py --fonts {fonts} --output gc/fonts.cpp"

# Code page 437 as Unicode. The codec covers 32 to 126 and 128 to 255; 1 to 31 and 127 are the
# pictographs the PC shows for control codes. 0, 32 and 255 are blank in every font.
PICTOGRAPHS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = [PICTOGRAPHS[c] if c < 32 else "⌂" if c == 127 else bytes([c]).decode("cp437")
         for c in range(256)]
BLANK_CODES = (0, 32, 255)
FULL_BLOCK = 219

# The 8 x 8 console fonts draw most Greek letters of code page 437 with copies of other glyphs
# (gamma as a box tee, pi as the triple bar, sigma as less-or-equal, ...): not taken.
GREEK_COPIES = {224, 226, 227, 228, 229, 231, 232, 233, 234, 235, 236, 237, 238, 239}


class Source:
    """One console font: glyphs by their first Unicode character, and codes not to take."""

    def __init__(self, name, skip=(), why="", raise_codes=(), raise_rows=0):
        self.name = name
        self.skip = set(skip)
        self.why = why  # for the generated file
        # Codes whose glyph moves up by raise_rows (the font sits lower than the first source).
        self.raise_codes = set(raise_codes)
        self.raise_rows = raise_rows
        self.glyphs = {}
        self.height = 0

    def load(self, font_dir):
        path = os.path.join(font_dir, self.name)
        with open(path, "rb") as f:
            packed = f.read()
        self.sha256 = hashlib.sha256(packed).hexdigest()
        self.height, bitmaps, table = parse_psf(gzip.decompress(packed))
        for glyph, chars in enumerate(table):
            if chars and chars[0] not in self.glyphs:
                self.glyphs[chars[0]] = bitmaps[glyph]

    def glyph(self, code):
        if code in self.skip or CP437[code] not in self.glyphs:
            return None
        rows = self.glyphs[CP437[code]]
        if code in self.raise_codes:
            if any(rows[:self.raise_rows]):
                sys.exit(f"{self.name}: glyph of code {code} cannot move up")
            rows = rows[self.raise_rows:] + bytes(self.raise_rows)
        return rows


def parse_psf(data):
    """(height, glyph bitmaps, per glyph the characters of its Unicode table entry in order)."""
    if data[:2] == b"\x36\x04":  # PSF1: 8 columns, 256 or 512 glyphs, UCS-2 table
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        bitmaps = [data[4 + g * height:4 + (g + 1) * height] for g in range(count)]
        table = [[] for _ in range(count)]
        if mode & 6:
            pos, glyph, in_sequence = 4 + count * height, 0, False
            while glyph < count:
                (unit,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if unit == 0xFFFF:
                    glyph, in_sequence = glyph + 1, False
                elif unit == 0xFFFE:
                    in_sequence = True  # combining sequences follow; not used
                elif not in_sequence:
                    table[glyph].append(chr(unit))
        return height, bitmaps, table
    magic, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data)
    if magic != 0x864AB572:
        sys.exit("not a PSF font")
    if width != 8 or size != height:
        sys.exit("only fonts 8 columns wide are supported")
    bitmaps = [data[header + g * size:header + (g + 1) * size] for g in range(count)]
    table = [[] for _ in range(count)]
    if flags & 1:
        pos = header + count * size
        for glyph in range(count):
            end = data.index(b"\xff", pos)
            table[glyph] = list(data[pos:end].split(b"\xfe")[0].decode("utf-8"))
            pos = end + 1
    return height, bitmaps, table


def art(*rows):
    """Glyph rows from text art: '#' ink, '.' blank, leftmost column first."""
    out = bytearray()
    for row in rows:
        if len(row) != 8 or set(row) - set("#."):
            sys.exit(f"bad art row {row!r}")
        out.append(sum(0x80 >> c for c, ch in enumerate(row) if ch == "#"))
    return bytes(out)


def mirror(rows):
    """Glyph turned left to right within the 7 columns the glyphs use."""
    return bytes(sum(0x80 >> (6 - c) for c in range(7) if row & (0x80 >> c)) for row in rows)


def sheet(height, text):
    """Glyphs drawn side by side: a line of codes, then height lines of art, per block."""
    lines = [line.split() for line in text.strip().splitlines() if line.strip()]
    glyphs = {}
    for top in range(0, len(lines), height + 1):
        codes = [int(c) for c in lines[top]]
        for i, code in enumerate(codes):
            glyphs[code] = art(*(lines[top + 1 + r][i] for r in range(height)))
    return glyphs


# Drawn for this file where no source holds the glyph: the triangle pointers, the peseta sign,
# the Greek letters of the 8 x 8 font, infinity, intersection, identity and superscript n.
DRAWN = {
    8: sheet(8, """
    16       17       158      224      226      227      228      229      231
    #....... ......#. ###..... ........ #######. ........ #######. ........ ........
    ###..... ....###. ##.#.... ........ .##...#. ........ ##...##. ........ ........
    #####... ..#####. ##.#.#.. .###.##. .##..... #######. .##..... .######. .######.
    #######. #######. ###.###. ##.###.. .##..... .##.##.. ..##.... ##.##... ##.##...
    #####... ..#####. ##...#.. ##..##.. .##..... .##.##.. .##..... ##..##.. ...##...
    ###..... ....###. ##...#.. ##.###.. .##..... .##.##.. ##...##. ##..##.. ...##...
    #....... ......#. ##....#. .###.##. ####.... .##.##.. #######. .####... ...###..
    ........ ........ ........ ........ ........ ........ ........ ........ ........
    232      233      234      235      236      237      238      239      240
    ...#.... .#####.. .#####.. ..####.. ........ ........ ........ ........ ........
    .#####.. ##...##. ##...##. .##..... ........ ......#. ........ ........ #######.
    ##.#.##. ##...##. ##...##. ..##.... .##.##.. .#####.. .#####.. .#####.. ........
    ##.#.##. #######. ##...##. .#####.. ##.#.##. ##..###. ##...... ##...##. #######.
    ##.#.##. ##...##. .##.##.. ##...##. ##.#.##. ##.#.##. ####.... ##...##. ........
    .#####.. ##...##. .##.##.. ##...##. .##.##.. ###..##. ##...... ##...##. #######.
    ...#.... .#####.. ###.###. .#####.. ........ .#####.. .#####.. ##...##. ........
    ........ ........ ........ ........ ........ #....... ........ ........ ........
    """),
    14: sheet(14, """
    16       17       158      236      239      240      252
    ........ ........ ........ ........ ........ ........ ........
    ........ ........ ........ ........ ........ ........ ##.##...
    ........ ........ ####.... ........ ........ ........ .##.##..
    #....... ......#. ##.##... ........ ........ ........ .##.##..
    ###..... ....###. ##.##... ........ ........ #######. .##.##..
    #####... ..#####. ####.#.. ........ .#####.. ........ .##.##..
    #######. #######. ##..###. .##.##.. ##...##. #######. ........
    #####... ..#####. ##...#.. ##.#.##. ##...##. ........ ........
    ###..... ....###. ##...#.. ##.#.##. ##...##. #######. ........
    #....... ......#. ##...#.. .##.##.. ##...##. ........ ........
    ........ ........ ##....#. ........ ##...##. ........ ........
    ........ ........ ........ ........ ........ ........ ........
    ........ ........ ........ ........ ........ ........ ........
    ........ ........ ........ ........ ........ ........ ........
    """),
}
# Reversed not sign: the not sign of the same font turned left to right.
MIRRORED = {169: 170}

# Box drawing, 179 to 218: the arms (up, down, left, right) of each glyph, 0 none, 1 single,
# 2 double. The console fonts draw the double lines as single ones or with strokes that do not
# meet, so every glyph with a double line is built here from the font's own single lines.
BOX_ARMS = dict(zip(range(179, 219), (
    "1100 1110 1120 2210 0210 0120 2220 2200 0220 2020 2010 1020 0110 1001 1011 0111 1101 0011 "
    "1111 1102 2201 2002 0202 2022 0222 2202 0022 2222 1022 2011 0122 0211 2001 1002 0102 0201 "
    "2211 1122 1010 0101").split()))


def box_glyph(arms, height, column, row):
    """A box-drawing glyph. A single line is columns column and column + 1, or row row; a double
    line is two strokes, one on each side of that place. Double lines that meet join as corners
    and keep the gap between their strokes open; a single line ends on the near stroke of a
    double line it meets from one side, on the far stroke at a corner, and crosses it when it
    goes on beyond it."""
    up, down, left, right = (int(arm) for arm in arms)
    vertical, horizontal = max(up, down), max(left, right)
    a, b, r, bottom = column, column + 1, row, height - 1
    ink = [[False] * 8 for _ in range(height)]

    def fill(x0, x1, y0, y1, value=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                ink[y][x] = value

    # Double arms: a solid bar from the edge across the middle, then the gap between its strokes.
    v_reach = (a - 2, b + 2) if vertical == 2 else (a, b)
    h_reach = (r - 1, r + 1) if horizontal == 2 else (r, r)
    gaps = []
    if left == 2:
        fill(0, v_reach[1], r - 1, r + 1)
        gaps.append((0, b, r, r))
    if right == 2:
        fill(v_reach[0], 7, r - 1, r + 1)
        gaps.append((a, 7, r, r))
    if up == 2:
        fill(a - 2, b + 2, 0, h_reach[1])
        gaps.append((a, b, 0, r))
    if down == 2:
        fill(a - 2, b + 2, h_reach[0], bottom)
        gaps.append((a, b, r, bottom))
    for gap in gaps:
        fill(*gap, value=False)

    # Single arms, drawn over the gaps they cross.
    def single_end(double_across, goes_on, through):
        """How far a single arm reaches past the middle: 0 to the middle, -1 to the near
        stroke of a double line across, +1 to its far stroke."""
        if not double_across or goes_on:
            return 0
        return -1 if through else 1

    if left == 1:
        end = single_end(vertical == 2, right == 1, up and down)
        fill(0, {0: b, -1: a - 1, 1: b + 2}[end], r, r)
    if right == 1:
        end = single_end(vertical == 2, left == 1, up and down)
        fill({0: a, -1: b + 1, 1: a - 2}[end], 7, r, r)
    if up == 1:
        end = single_end(horizontal == 2, down == 1, left and right)
        fill(a, b, 0, r + end)
    if down == 1:
        end = single_end(horizontal == 2, up == 1, left and right)
        fill(a, b, r - end, bottom)
    return bytes(sum(0x80 >> x for x in range(8) if ink[y][x]) for y in range(height))


def single_line_geometry(sources, height):
    """Column of the single vertical line and row of the single horizontal line of a font."""
    vertical = next(s.glyph(179) for s in sources if s.glyph(179))
    across = next(s.glyph(196) for s in sources if s.glyph(196))
    rows = [y for y in range(height) if across[y]]
    if len(set(vertical)) != 1 or bin(vertical[0]).count("1") != 2 or len(rows) != 1:
        sys.exit("single box lines must be 2 columns wide and 1 row high")
    column = 7 - (vertical[0].bit_length() - 1)
    return column, rows[0]


# Rows the tests check; they win over the source font.
PINNED = {
    1: {48: "7C C6 C6 D6 C6 C6 7C 00",
        65: "38 6C C6 C6 FE C6 C6 00",
        103: "00 00 7E C6 C6 7E 06 FC"},
    2: {48: "00 00 7C C6 C6 C6 D6 C6 C6 C6 7C 00 00 00",
        65: "00 00 10 38 6C C6 C6 FE C6 C6 C6 00 00 00",
        103: "00 00 00 00 00 76 CC CC CC 7C 0C CC 78 00"},
}

GREEK_NOTE = "Greek 224-239 but 225, 230 (drawn as copies of other glyphs)"
FONT_SPECS = [
    (1, 8, [Source("Uni2-VGA8.psf.gz", GREEK_COPIES, GREEK_NOTE),
            Source("FullGreek-VGA8.psf.gz", GREEK_COPIES, GREEK_NOTE)]),
    # Lat15-VGA14 has the cap height (rows 2 to 10) of the pinned rows. FullGreek-VGA14 draws its
    # letters one row lower, so its Greek moves up one row; its box and block glyphs stay.
    (2, 14, [Source("Lat15-VGA14.psf.gz", {21, 171, 172, 252},
                    "21, 171, 172, 252 (drawn as S with caron, oe, OE and a copyright sign)"),
             Source("FullGreek-VGA14.psf.gz", {172, 252},
                    "172, 252 (drawn as OE and a copyright sign)",
                    raise_codes=range(224, 255), raise_rows=1),
             Source("Uni2-VGA14.psf.gz")]),
]

FONT0_GLYPHS = [
    ("blank", "00 00 00 00 00 00 00"), ("0", "F0 90 90 90 90 F0 00"),
    ("1", "20 60 20 20 20 20 00"), ("2", "70 90 10 20 40 F0 00"),
    ("3", "F0 10 30 10 90 60 00"), ("4", "20 60 A0 F0 20 20 00"),
    ("5", "F0 80 60 10 90 60 00"), ("6", "70 80 E0 90 90 60 00"),
    ("7", "F0 10 20 40 40 40 00"), ("8", "F0 90 60 90 90 60 00"),
    ("9", "60 90 90 70 10 E0 00"), ("centre dot", "00 00 60 60 00 00 00"),
]


def font0_map():
    """Code 0 and the space to the blank, the digits to their glyphs, all else to the dot."""
    return [0 if c in (0, 32) else c - 47 if 48 <= c <= 57 else 11 for c in range(256)]


def hexbytes(text):
    return bytes(int(b, 16) for b in text.split())


def build_font(index, height, sources):
    """The 256 glyphs of one font and, per code, where its glyph came from."""
    glyphs, origin = [None] * 256, [""] * 256
    column, row = single_line_geometry(sources, height)
    for code in range(256):
        if code in BLANK_CODES:
            glyphs[code], origin[code] = bytes(height), "blank"
            continue
        if "2" in BOX_ARMS.get(code, ""):
            glyphs[code] = box_glyph(BOX_ARMS[code], height, column, row)
            origin[code] = "box built"
            continue
        for source in sources:
            rows = source.glyph(code)
            if rows is not None:
                glyphs[code], origin[code] = rows, source.name
                if code in source.raise_codes:
                    origin[code] += f", raised {source.raise_rows} row"
                break
        if code in DRAWN[height]:
            if glyphs[code] is not None:
                sys.exit(f"font {index}: code {code} is drawn but a source has it")
            glyphs[code], origin[code] = DRAWN[height][code], "drawn"
    for code, arms in BOX_ARMS.items():
        if "2" not in arms and glyphs[code] != box_glyph(arms, height, column, row):
            sys.exit(f"font {index}: box glyph {code} of the source does not match its geometry")
    for code, model in MIRRORED.items():
        if glyphs[code] is None:
            glyphs[code], origin[code] = mirror(glyphs[model]), f"mirrored {model}"
    for code, text in PINNED[index].items():
        if glyphs[code] != hexbytes(text):
            origin[code] = "pinned row, source differs"
        glyphs[code] = hexbytes(text)
    missing = [c for c in range(256) if glyphs[c] is None]
    if missing:
        sys.exit(f"font {index}: no glyph for codes {missing}")
    if glyphs[FULL_BLOCK] != bytes([0xFF] * height):
        sys.exit(f"font {index}: code {FULL_BLOCK} is not a full block")
    return glyphs, origin


def char_name(code):
    if code in BLANK_CODES:
        return "blank"
    ch = CP437[code]
    return f"U+{ord(ch):04X} {unicodedata.name(ch, '')}".rstrip()


def glyph_table(name, glyphs, origin, main_source):
    lines = [f"const uint8_t {name}[256 * {len(glyphs[0])}] = {{"]
    for code, rows in enumerate(glyphs):
        cells = ", ".join(f"0x{b:02X}" for b in rows)
        note = "" if origin[code] in (main_source, "blank") else f" [{origin[code]}]"
        lines.append(f"    {cells}, // {code} {char_name(code)}{note}")
    lines.append("};")
    return lines


def render(font_dir, fonts):
    out = [
        "// The three built-in bitmap fonts: 0 a 5 x 7 digit font (blank, digits, centre dot),",
        "// 1 and 2 the 256 characters of code page 437 in 8 x 8 and 8 x 14.",
        "// GENERATED by tools/mkfonts.py; do not edit. Written by:",
        f"//   {COMMAND.format(fonts=font_dir)}",
        "//",
        f"// Fonts 1 and 2 come from console fonts of the Debian package {PACKAGE},",
        "// under the statement of its copyright file:",
        f'//   "{PUBLIC_DOMAIN_NOTE}"',
    ]
    for index, height, sources in fonts:
        out.append(f"// Font {index} (8 x {height}), in order of preference:")
        for source in sources:
            out.append(f"//   {source.name}, sha256 {source.sha256[:16]}")
            if source.skip:
                out.append(f"//     not taken: {source.why}")
    out += [
        "// Glyphs not from the first font say where they came from: [drawn] drawn for this",
        "// file in the style of the font; [box built] a box-drawing glyph with double lines,",
        "// built from the font's single lines (the console fonts draw double lines single or",
        "// with strokes that do not meet); [mirrored 170] the not sign turned left to right;",
        "// [pinned row] the rows the tests check, which win over the source font.",
        "#include \"include/vekg.h\"",
        "",
        "namespace",
        "{",
        "",
        "// clang-format off",
        "const uint8_t kFont0Bitmap[12 * 7] = {",
    ]
    for glyph, (shows, text) in enumerate(FONT0_GLYPHS):
        cells = ", ".join(f"0x{b:02X}" for b in hexbytes(text))
        out.append(f"    {cells}, // {glyph} {shows}")
    out.append("};")
    out.append("")
    out.append("// Code 0 and the space: blank; digits 0 to 9: glyphs 1 to 10; all else: the dot.")
    out.append("const uint8_t kFont0Map[256] = {")
    charmap = font0_map()
    for start in range(0, 256, 16):
        cells = ", ".join(f"{v:2d}" for v in charmap[start:start + 16])
        out.append(f"    {cells}, // {start}-{start + 15}")
    out.append("};")
    built = {}
    for index, height, sources in fonts:
        glyphs, origin = build_font(index, height, sources)
        built[index] = origin
        out.append("")
        out += glyph_table(f"kFont{index}Bitmap", glyphs, origin, sources[0].name)
    out += [
        "// clang-format on",
        "",
        "} // namespace",
        "",
        "extern \"C\" {",
        "",
        "// Exported through the declarations in the public header.",
        "const GFont g_font[] = {",
        "    {8, 7, 5, 7, kFont0Map, kFont0Bitmap},",
        "    {8, 8, 8, 8, nullptr, kFont1Bitmap},",
        "    {8, 14, 8, 14, nullptr, kFont2Bitmap},",
        "};",
        "const int32_t g_fonts = sizeof(g_font) / sizeof(g_font[0]);",
        "",
        "} // extern \"C\"",
    ]
    return "\n".join(out) + "\n", built


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", default=DEFAULT_FONT_DIR, help="directory of the PSF fonts")
    parser.add_argument("--output", default="gc/fonts.cpp", help="C++ file to write")
    args = parser.parse_args()
    for _, _, sources in FONT_SPECS:
        for source in sources:
            source.load(args.fonts)
    for index, height, sources in FONT_SPECS:
        for source in sources:
            if source.height != height:
                sys.exit(f"{source.name} is {source.height} rows high, font {index} needs {height}")
    text, built = render(args.fonts, FONT_SPECS)
    with open(args.output, "w", encoding="ascii") as f:
        f.write(text)
    for index, origin in built.items():
        counts = {}
        for where in origin:
            counts[where] = counts.get(where, 0) + 1
        print(f"font {index}: " + ", ".join(f"{n} {w}" for w, n in sorted(counts.items())))


if __name__ == "__main__":
    main()
