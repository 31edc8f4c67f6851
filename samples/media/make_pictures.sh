#!/usr/bin/env bash
# Makes the source files of pictures.rps: 8-bit BMP pictures written by the Python below (so that
# palette index 0 is the see-through background), the logo as PCX, GIF and JPEG through netpbm and
# libjpeg's cjpeg, and a short sound through sox (-R: the same bytes every run). Run from
# anywhere; the files are committed.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p gfx snd

python3 - <<'PY'
import struct

def palette():
    # 0 black (see-through), then a ramp of blues, greens, reds and greys.
    pal = [(0, 0, 0)]
    for i in range(1, 256):
        band, k = divmod(i - 1, 64)
        v = 60 + k * 3
        pal.append([(v // 4, v // 2, v), (v // 4, v, v // 3), (v, v // 3, v // 4), (v, v, v)][band])
    return pal

def bmp(path, w, h, pixel):
    stride = (w + 3) // 4 * 4
    rows = b"".join(bytes(pixel(x, y) for x in range(w)) + bytes(stride - w)
                    for y in reversed(range(h)))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette())
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(rows), 0, 0, 14 + 40 + 1024)
    with open(path, "wb") as f:
        f.write(head + info + table + rows)

# Eight 16 x 16 tiles, four a row: sea floor patterns in blue and green.
def tile(x, y):
    t = x // 16 + 4 * (y // 16)
    u, v = x % 16, y % 16
    base = 1 + 64 * (t % 2)
    return base + (u * (t + 1) + v * (8 - t)) % 60
bmp("gfx/pic_tiles.bmp", 64, 32, tile)

# Two frames of a small boat on a see-through background, its screw turning.
def boat(frame):
    def px(x, y):
        if 9 <= y <= 14 and 4 + (14 - y) // 2 <= x <= 27 - (14 - y) // 3:
            return 129 + (x + y) % 20          # hull, reds
        if 5 <= y <= 8 and 12 <= x <= 18:
            return 193 + 2 * y                 # tower, greys
        if 11 <= y <= 13 and x in (1, 2) and (y + frame) % 2 == 0:
            return 240                         # screw
        return 0
    return px
bmp("gfx/pic_ship1.bmp", 32, 24, boat(0))
bmp("gfx/pic_ship2.bmp", 32, 24, boat(1))

# A glyph sheet of 6 x 8 cells: digits in row 0, letters A-M in row 1, N-Z in row 2, the space
# at the start of row 3. Each glyph is a block pattern taken from its code.
def glyphs(x, y):
    col, row = x // 6, y // 8
    u, v = x % 6, y % 8
    if row == 0 and col < 10:
        code = 48 + col
    elif row in (1, 2) and col < 13:
        code = 65 + 13 * (row - 1) + col
    else:
        return 0
    if u == 5 or v == 7:
        return 0
    return 255 if (code >> ((u + v) % 7)) & 1 else 0
bmp("gfx/pic_glyphs.bmp", 78, 32, glyphs)

# Colour tables: 64 x 192, cells of 4 pixels, three bands of 16 x 16 cells. Band 0 is the palette
# itself; band 1 maps each colour to a darker one of its ramp, band 2 to a lighter one.
def shades(x, y):
    c, r = x // 4, (y % 64) // 4
    i = c + 16 * r
    band = y // 64
    if band == 0 or i == 0:
        return i
    start = 1 + (i - 1) // 64 * 64
    k = (i - 1) % 64
    k = max(0, k - 16) if band == 1 else min(63, k + 16)
    return min(255, start + k)
bmp("gfx/pic_colours.bmp", 64, 192, shades)

# The logo as a plain picture for the PCX, GIF and JPEG encoders.
with open("gfx/pic_logo.ppm", "wb") as f:
    w, h = 40, 24
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        for x in range(w):
            inside = (x - 20) ** 2 * 4 + (y - 12) ** 2 * 9 < 1300
            f.write(bytes((30 + 5 * y, 90 + 3 * x, 200) if inside else (10, 20, 40)))
PY

# PCX and GIF hold at most 256 colours: quantised first.
pnmquant 64 gfx/pic_logo.ppm >gfx/pic_logo64.ppm 2>/dev/null
ppmtopcx -8bit gfx/pic_logo64.ppm >gfx/pic_logo.pcx 2>/dev/null
pamtogif gfx/pic_logo64.ppm >gfx/pic_logo.gif 2>/dev/null
cjpeg -quality 80 gfx/pic_logo.ppm >gfx/pic_logo.jpg
rm gfx/pic_logo.ppm gfx/pic_logo64.ppm
sox -R -n -r 11025 -c 1 -b 16 -e signed-integer snd/pic_ping.wav synth 0.15 sine 880 fade 0 0.15 0.1
printf 'Sample data kept whole by putbin.\n' >snd/pic_notes.txt
