#!/usr/bin/env python3
"""Draws the source pictures and sounds of the sample game's databases.

    make_pictures.py <folder>

Writes 8-bit BMP pictures over the editor's palette (index 0 is the see-through background of
sprites, 255 white) and short 8-bit WAV sounds into <folder>. The same files every run.
"""
import math
import os
import struct
import sys


def palette():
    """The editor's palette: the 20 system colours at 0-9 and 246-255, sea ramps between."""
    system = {0: (0, 0, 0), 1: (128, 0, 0), 2: (0, 128, 0), 3: (128, 128, 0), 4: (0, 0, 128),
              5: (128, 0, 128), 6: (0, 128, 128), 7: (192, 192, 192), 8: (192, 220, 192),
              9: (166, 202, 240), 246: (255, 251, 240), 247: (160, 160, 164),
              248: (128, 128, 128), 249: (255, 0, 0), 250: (0, 255, 0), 251: (255, 255, 0),
              252: (0, 0, 255), 253: (255, 0, 255), 254: (0, 255, 255), 255: (255, 255, 255)}
    pal = []
    for i in range(256):
        if i in system:
            pal.append(system[i])
            continue
        band, k = divmod(i - 10, 59)
        v = 40 + k * 3
        pal.append([(v // 5, v // 2, v), (v // 4, v, v // 2), (v, v // 2, v // 5),
                    (v, v, v // 3)][band])
    return pal


PAL = palette()
# Colours by name: indices into PAL.
BLUE, GREEN, RED, YELLOW = 10, 69, 128, 187
GREY, DARK, WHITE, BLACK = 7, 248, 255, 0
# Player colours of the icon list (eight players).
PLAYERS = [249, 250, 252, 251, 253, 254, 246, 247]


def bmp(path, w, h, pixel):
    stride = (w + 3) // 4 * 4
    rows = b"".join(bytes(pixel(x, y) for x in range(w)) + bytes(stride - w)
                    for y in reversed(range(h)))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PAL)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(rows), 0, 0, 14 + 40 + 1024)
    with open(path, "wb") as f:
        f.write(head + info + table + rows)


def sheet(path, cells, size=16):
    """A row of size x size cells, each drawn by a function (x, y) -> index."""
    bmp(path, size * len(cells), size, lambda x, y: cells[x // size](x % size, y))


# A 5 x 7 block font for the few letters the pictures write.
FONT = {
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    " ": ["00000"] * 7,
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
}


def text_at(text, x0, y0, scale):
    """The pixels of `text` in the block font: a function (x, y) -> bool."""
    def inside(x, y):
        u, v = (x - x0) // scale, (y - y0) // scale
        if x < x0 or y < y0 or v >= 7:
            return False
        ch, col = divmod(u, 6)
        if ch >= len(text) or col >= 5:
            return False
        return FONT[text[ch]][v][col] == "1"
    return inside


def splash(x, y):
    """The start-up picture: the sea getting darker downwards, a boat and the program's name."""
    title = text_at("KVEDIT", 92, 40, 6)
    if title(x, y):
        return WHITE
    if title(x - 3, y - 3):
        return DARK
    sub = text_at("REEF EDITOR", 150, 104, 2)
    if sub(x, y):
        return YELLOW + 40
    dx, dy = x - 200, y - 180
    if dx * dx // 9 + dy * dy < 130:
        return RED + 30
    if 190 <= x <= 205 and 160 <= y <= 172:
        return GREY
    if y > 215 and (x * 7 + y * 3) % 23 < 12:
        return GREEN + 10 + (x // 8) % 20
    return BLUE + min(58, 55 - y // 5)


def logo(x, y):
    """The tree bar's logo: a ring with the program's initials on the see-through background."""
    r = math.hypot(x - 47.5, y - 47.5)
    if text_at("KV", 26, 34, 4)(x, y):
        return WHITE
    if 40 <= r <= 46:
        return BLUE + 30 + int(r) % 8
    if r < 40:
        return BLUE + 10
    return 0


def icon(shape, colour):
    """A 16 x 16 icon of a simple shape in a colour, on the see-through background."""
    def px(x, y):
        c = colour
        if shape == "flag":
            if x == 3 and 2 <= y <= 13:
                return DARK
            return c if 4 <= x <= 12 and 2 <= y <= 8 else 0
        if shape == "boat":
            if 8 <= y <= 11 and 2 + (11 - y) <= x <= 13 - (11 - y) // 2:
                return c
            return GREY if 5 <= y <= 7 and 6 <= x <= 9 else 0
        if shape == "box":
            return c if 3 <= x <= 12 and 4 <= y <= 12 else (DARK if 2 <= x <= 13 and 3 <= y <= 13 else 0)
        if shape == "mine":
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            return c if d < 18 else (DARK if (x in (7, 8) or y in (7, 8)) and d < 42 else 0)
        if shape == "star":
            return c if abs(x - 7.5) + abs(y - 7.5) < 6 or (x in (7, 8) or y in (7, 8)) and 1 < x < 14 and 1 < y < 14 else 0
        if shape == "page":
            if 3 <= x <= 12 and 1 <= y <= 14:
                return DARK if x in (3, 12) or y in (1, 14) else (c if y % 3 == 0 and 5 <= x <= 10 else WHITE)
            return 0
        if shape == "gear":
            d = math.hypot(x - 7.5, y - 7.5)
            return c if d < 4.5 or (d < 7 and (x + y) % 4 < 2) else 0
        if shape == "wave":
            return c if abs(y - 7.5 - 3 * math.sin(x / 2.5)) < 2 else 0
        return c if 2 <= x <= 13 and 2 <= y <= 13 else 0
    return px


# ---- Map pictures: what the mission's map shows for objects and tools ----
# A cell is 20, 10 or 5 pixels wide at zoom 0, 1 and 2; a large object covers 2 x 2 cells.
CELL = (20, 10, 5)
SIDES = 9                                        # side digits the editor may ask for
SIDE_RING = [RED + 50, GREEN + 50, BLUE + 50]    # sides past the third reuse these
COLOURS = PLAYERS + [GREY]                        # frame k of a player series: player k's colour


def mark(shape, colour, ring):
    """A map mark of a shape filling an n x n square: a function (x, y, n) -> index."""
    def px(x, y, n):
        u, v = (x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1     # -1..1 across the square
        edge = 1.0 - 2.5 / n
        if shape == "ship":
            if u * u / 0.8 + v * v / 0.3 < 1:
                return colour if u * u / 0.8 + v * v / 0.3 < 0.55 else ring
            return 0
        if shape == "mine":
            if u * u + v * v < 0.35:
                return colour
            return ring if (abs(u) < 0.15 or abs(v) < 0.15) and u * u + v * v < 0.8 else 0
        if shape == "const":
            if max(abs(u), abs(v)) > edge:
                return ring
            return colour if max(abs(u), abs(v)) < 0.5 else DARK
        if shape == "place":
            if abs(u) < 0.2 or abs(v) < 0.2:
                return ring if max(abs(u), abs(v)) > 0.75 else colour
            return 0
        if shape == "box":
            return colour if max(abs(u), abs(v)) < 0.6 else 0
        if shape == "diamond":
            return colour if abs(u) + abs(v) < 0.8 else 0
        if shape == "fish":
            if (u + 0.2) ** 2 / 0.4 + v * v / 0.15 < 1:
                return colour
            return colour if 0.4 < u < 0.9 and abs(v) < (u - 0.4) else 0
        if shape == "weed":
            # Fronds swaying from the bottom; the colour's shade tells the variants apart.
            frond = u - 0.3 * math.sin(3 * v) - 0.45 * round(u / 0.45)
            return colour if v > -0.8 and abs(frond) < 0.12 else 0
        if shape == "select":
            return WHITE if max(abs(u), abs(v)) > edge and min(abs(u), abs(v)) > 0.4 else 0
        if shape == "disable":
            return RED + 55 if abs(abs(u) - abs(v)) < 0.2 else 0
        if shape == "ring":
            return WHITE if abs(u * u + v * v - 0.8) < 0.2 and (x + y) % 2 == 0 else 0
        if shape == "frame":
            return YELLOW + 50 if max(abs(u), abs(v)) > edge else 0
        if shape == "erase":
            return WHITE if max(abs(u), abs(v)) > edge or (x + y) % 4 == 0 else 0
        return colour
    return px


def map_rows(path, rows):
    """A sheet of rows of frames: rows of (name, size, [frame functions (x, y, n)])."""
    width = max(size * len(frames) for _, size, frames in rows)
    tops, top = [], 0
    for _, size, _ in rows:
        tops.append(top)
        top += size

    def px(x, y):
        for (name, size, frames), t in zip(rows, tops):
            if t <= y < t + size:
                k = x // size
                return frames[k](x % size, y - t, size) if k < len(frames) else 0
        return 0
    bmp(path, width, top, px)
    return [(name, size, len(frames), t) for (name, size, frames), t in zip(rows, tops)]


def map_pictures(folder):
    """Draws the map pictures and writes mappics.rps putting them into the editor's database:
    frames shared by every series of a kind, and each series the editor asks for by name."""
    script = ["// Made by make_pictures.py: the map pictures of objects and tools."]
    sheets = []

    def sheet_of(file, rows):
        placed = map_rows(os.path.join(folder, file), rows)
        script.append('source("gfx/%s")' % file)
        for name, size, count, top in placed:
            script.append('name("%s", 2, 1)' % name)
            script.append("putspr(%d, 0, %d, %d, %d, 0, 0, %d)" % (count, top, size, size, count))
        sheets.append(file)

    def series(name, frames, count):
        script.append('name("%s")' % name)
        script.append('putsspr(%d, 2, 1, "%s")' % (count, frames))

    # Objects of a side: ship, mine, building and start mark; frame k in player k's colour,
    # the side's colour around it.
    for stem, shape in (("SHIP", "ship"), ("MINE", "mine"), ("CONST", "const"),
                        ("PLACE", "place")):
        rows = []
        for ring in range(len(SIDE_RING)):
            for zoom in range(3):
                for large in range(2):
                    n = CELL[zoom] * (2 if large else 1)
                    rows.append(("M%s%d%d%d_" % (stem[:2], ring, zoom, large), n,
                                 [mark(shape, c, SIDE_RING[ring]) for c in COLOURS]))
        sheet_of("map_%s.bmp" % shape, rows)
        for zoom in range(3):
            for side in range(SIDES):
                for large in range(2):
                    series("%s%d%d%d" % (stem, zoom, side, large),
                           "M%s%d%d%d_" % (stem[:2], side % len(SIDE_RING), zoom, large),
                           len(COLOURS))
    # Objects of no side: containers by player, artifacts by type, creatures by kind (frames
    # 12 to 16 are the creatures), resources.
    fauna = [GREEN + 20 + 3 * k for k in range(17)]
    rows = []
    for zoom in range(3):
        n = CELL[zoom]
        rows.append(("MCT%d_" % zoom, n, [mark("box", c, 0) for c in COLOURS]))
        rows.append(("MAR%d_" % zoom, n, [mark("diamond", YELLOW + 20 + 4 * k, 0)
                                           for k in range(len(COLOURS))]))
        for large in range(2):
            rows.append(("MAN%d%d_" % (zoom, large), n * (2 if large else 1),
                         [mark("fish", c, 0) for c in fauna]))
        rows.append(("MRC%d_" % zoom, n, [mark("diamond", GREEN + 55, 0)]))
        rows.append(("MRM%d_" % zoom, n, [mark("box", GREY, 0)]))
    sheet_of("map_things.bmp", rows)
    for zoom in range(3):
        series("CONTAINER%d" % zoom, "MCT%d_" % zoom, len(COLOURS))
        series("ARTIFACT%d" % zoom, "MAR%d_" % zoom, len(COLOURS))
        for large in range(2):
            series("ANTURAG%d%d" % (zoom, large), "MAN%d%d_" % (zoom, large), len(fauna))
            series("CORRIUM%d%d" % (zoom, large), "MRC%d_" % zoom, 1)
            series("METAL%d%d" % (zoom, large), "MRM%d_" % zoom, 1)
    # Marks over objects (selection, disabled, a creature's selection) and the tools' frames.
    rows = []
    for zoom in range(3):
        for large in range(2):
            n = CELL[zoom] * (2 if large else 1)
            for stem, shape in (("MSE", "select"), ("MDI", "disable"), ("MSA", "ring")):
                rows.append(("%s%d%d_" % (stem, zoom, large), n, [mark(shape, 0, 0)]))
        rows.append(("MRE%d_" % zoom, CELL[zoom], [mark("frame", 0, 0)]))
        rows.append(("MER%d_" % zoom, CELL[zoom], [mark("erase", 0, 0)]))
    rows.append(("MSP_", 5, [mark("frame", 0, 0)]))
    sheet_of("map_marks.bmp", rows)
    for zoom in range(3):
        for large in range(2):
            series("SELECT%d%d" % (zoom, large), "MSE%d%d_" % (zoom, large), 1)
            series("DISABLE%d%d" % (zoom, large), "MDI%d%d_" % (zoom, large), 1)
            series("SEL_ANT%d%d" % (zoom, large), "MSA%d%d_" % (zoom, large), 1)
        series("RECT%d" % zoom, "MRE%d_" % zoom, 1)
        series("ERASE%d" % zoom, "MER%d_" % zoom, 1)
    series("SIZE_POINT0", "MSP_", 1)
    # Decoration of the texture set: ED_ALGA_IMG<zoom><large>, a frame per decoration group
    # (texset.rps puts it into the set).
    rows = []
    for zoom in range(3):
        for large in range(2):
            rows.append(("ALGA%d%d_" % (zoom, large), CELL[zoom] * (2 if large else 1),
                         [mark("weed", GREEN + 25 + 4 * k, 0) for k in range(9)]))
    map_rows(os.path.join(folder, "map_algae.bmp"), rows)
    with open(os.path.join(folder, "mappics.rps"), "w") as f:
        f.write("\n".join(script) + "\n")


# ---- Object sprites: the few ribbons that every object sprite of the sample runs over ----
# kv_sample_sprites writes the M_RSPR records naming them (rspr_<database>.rps); the ribbons
# go into the same databases (ribbons_<database>.rps). Four frames each, small pictures.
FRAMES = 4


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2


def ring_of(w, h, colour):
    """A player's colour: an outline ring of w x h, seen around the body drawn over it."""
    e = ellipse(w / 2, h / 2, w / 2, h / 2)
    return lambda x, y, f: colour if e(x, y) < 1 else 0


def boat(x, y, f):
    """A hull seen from the side, its wake moving."""
    hull = ellipse(16, 11, 15, 5)
    if hull(x, y) < 1 and y >= 9:
        return GREY if y < 12 else DARK
    if 11 <= x <= 19 and 4 <= y <= 8:
        return WHITE if (x + y) % 5 else BLUE + 40
    if y >= 14 and (x + 2 * f) % 6 < 2:
        return WHITE
    return 0


def mine(x, y, f):
    d = ellipse(8, 8, 5, 5)(x, y)
    if d < 1:
        return RED + 20 + 10 * (f % 2) if d < 0.3 else DARK
    return GREY if (x in (7, 8) or y in (7, 8)) and d < 2.5 else 0


def crate(x, y, f):
    if 2 <= x <= 21 and 3 <= y <= 16:
        edge = x in (2, 21) or y in (3, 16) or x == y + 2 or x == 23 - y
        return DARK if edge else YELLOW + 10
    return 0


def gem(x, y, f):
    u, v = abs(x - 7.5), abs(y - 7.5)
    if u + v < 6:
        return YELLOW + 55 if (x + y + f) % 4 == 0 else YELLOW + 35
    return WHITE if f % 2 and (u < 0.6 or v < 0.6) and u + v < 8 else 0


def field(x, y, f):
    for cx, cy, r in ((10, 12, 6), (22, 10, 7), (31, 13, 5)):
        if ellipse(cx, cy, r, r * 0.7)(x, y) < 1:
            return GREEN + 40 + (3 * f if (x + y) % 5 == 0 else 0)
    return 0


def building(x, y, f):
    dome = ellipse(20, 26, 16, 18)(x, y)
    if y <= 26 and dome < 1:
        return BLUE + 45 if dome > 0.75 else (WHITE if (x - 20) ** 2 + (y - 16) ** 2 < 9 else GREY)
    if 26 < y <= 30 and 2 <= x <= 37:
        return DARK
    return 0


def glow(x, y, f):
    d = ellipse(24, 20, 24, 20)(x, y)
    return YELLOW + 30 + 6 * f if 0.7 + 0.05 * f < d < 1 else 0


def base(x, y, f):
    return DARK if ellipse(24, 12, 24, 12)(x, y) < 1 else 0


def fish(x, y, f):
    if ellipse(9, 5, 8, 4)(x, y) < 1:
        return BLACK + 1 if (x, y) == (5, 4) else YELLOW + 40
    tail = 17 + (f % 2)
    return YELLOW + 30 if x >= 16 and abs(y - 5) <= (x - 15) and x <= tail else 0


def creature(x, y, f):
    if ellipse(10, 8, 7, 5)(x, y) < 1:
        return RED + 40
    legs = (x in (2, 5, 15, 18)) and 9 <= y <= 12 + (f % 2)
    return RED + 20 if legs else 0


def shadow(x, y, f):
    return DARK if ellipse(11, 4, 11, 4)(x, y) < 1 else 0


def start_point(x, y, f):
    """Frame k: player k's marker."""
    d = ellipse(10, 10, 9, 9)(x, y)
    if d < 1:
        return PLAYERS[f] if d < 0.6 else WHITE
    return 0


def start_logo(x, y, f):
    a = math.atan2(y - 7.5, x - 7.5) + f * math.pi / 8
    r = math.hypot(x - 7.5, y - 7.5)
    return YELLOW + 50 if r < 8 and abs(math.sin(2 * a)) > 0.8 else 0


def disable(x, y, f):
    """A red cross over an object that cannot be placed, pulsing."""
    return RED + 55 if abs(abs(x - 7.5) - abs(y - 7.5)) < (1.2 if f % 2 == 0 else 0.6) else 0


def object_sprites(folder):
    """Draws the ribbons and writes ribbons_<database>.rps with their statements."""
    flags = {"BOAT": (36, 20), "OTHER": (20, 20), "OBJECT": (44, 36)}
    ribbons = {
        "BOAT": [("R_BOAT", 32, 16, boat)],
        "OTHER": [("R_MINE", 16, 16, mine), ("R_CRATE", 24, 20, crate), ("R_GEM", 16, 16, gem),
                  ("R_FIELD", 38, 20, field)],
        "OBJECT": [("R_BUILD", 40, 32, building), ("R_GLOW", 48, 40, glow),
                   ("R_BASE", 48, 24, base)],
        "NATURE": [("R_FISH", 20, 10, fish), ("R_CREATURE", 20, 14, creature),
                   ("R_SHADOW", 22, 8, shadow)],
        "Editor": [("R_START", 20, 20, start_point, len(PLAYERS)),
                   ("R_STARTLOGO", 16, 16, start_logo), ("R_DISABLE", 16, 16, disable)],
    }
    for db, (w, h) in flags.items():
        ribbons[db] += [("R_FLAG%d" % c, w, h, ring_of(w, h, PLAYERS[c])) for c in range(8)]
    for db, items in ribbons.items():
        script = ["// Made by make_pictures.py: the object sprites' ribbons of %s." % db]
        for item in items:
            name, w, h, draw = item[:4]
            frames = item[4] if len(item) > 4 else FRAMES
            file = "rib_%s_%s.bmp" % (db.lower(), name.lower())
            bmp(os.path.join(folder, file), w * frames, h,
                lambda x, y, w=w, draw=draw: draw(x % w, y, x // w))
            script += ["initribb(6)", 'source("gfx/%s")' % file,
                       "setribb(%d, 0, 0, %d, %d, 0, 0, %d)" % (frames, w, h, frames),
                       'name("%s")' % name, "putribb()"]
        with open(os.path.join(folder, "ribbons_%s.rps" % db), "w") as f:
            f.write("\n".join(script) + "\n")


def start_picture(side, slot):
    """The placement dialog's start picture of a side's slot, 12 x 12: the side's shape (disc,
    square, triangle) in the slot's player colour with a dark edge, on white, which the dialog
    sees through."""
    colour = PLAYERS[slot]

    def inside(x, y):
        u, v = x - 5.5, y - 5.5
        if not (0 <= x < 12 and 0 <= y < 12):
            return False
        if side == 1:
            return u * u + v * v < 30
        if side == 2:
            return max(abs(u), abs(v)) < 5
        return y >= 1 and abs(u) <= y / 2

    def px(x, y):
        if not inside(x, y):
            return WHITE
        edge = not all(inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        return DARK if edge else colour
    return px


def picture_tables(folder):
    """The pictures of the container contents (nothing, metal, corrium) and of the twenty
    artefacts, 32 x 24 each on the see-through background."""
    def content(k, x, y):
        if k == 0:  # an empty container: a red cross
            return RED + 45 if min(abs(x - 4 - y), abs(27 - x - y)) < 1.5 and 4 <= x <= 27 else 0
        if ellipse(16, 18, 13, 5)(x, y) < 1:
            return GREY if k == 1 else GREEN + 45
        return 0
    bmp(os.path.join(folder, "container_art.bmp"), 32 * 3, 24,
        lambda x, y: content(x // 32, x % 32, y))

    shapes = ["star", "mine", "box", "gear", "flag"]

    def artefact(k, x, y):
        if not (8 <= x < 24 and 4 <= y < 20):
            return 0
        colour = [RED, GREEN, BLUE, YELLOW][k % 4] + 25 + 6 * (k // 4)
        return icon(shapes[k // 4], colour)(x - 8, y - 4)
    bmp(os.path.join(folder, "artefact_art.bmp"), 32 * 20, 24,
        lambda x, y: artefact(x // 32, x % 32, y))


def write(folder):
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name)
    # The palette picture: 16 x 16, each pixel its own index.
    bmp(out("pal_app.bmp"), 16, 16, lambda x, y: x + 16 * y)
    bmp(out("splash.bmp"), 400, 240, splash)
    bmp(out("logo.bmp"), 96, 96, logo)
    # The four list sprites: players, computer players, regions, terrain.
    sheet(out("lists.bmp"), [icon("flag", RED + 40), icon("gear", BLUE + 40),
                             icon("box", GREEN + 30), icon("wave", GREEN + 50)])
    # Player colours by side: 8 flags per side, the side's frame colour behind them.
    sheet(out("players.bmp"), [icon("flag", PLAYERS[j]) for i in range(3) for j in range(8)])
    sheet(out("ships.bmp"), [icon("boat", c) for c in (RED + 40, GREEN + 40, BLUE + 40)])
    sheet(out("objects.bmp"), [icon("box", c) for c in (RED + 40, GREEN + 40, BLUE + 40)])
    sheet(out("mines.bmp"), [icon("mine", c) for c in (RED + 40, GREEN + 40, BLUE + 40)])
    sheet(out("spobj.bmp"), [icon("star", c) for c in (YELLOW + 30, YELLOW + 45, RED + 50)])
    sheet(out("tasks.bmp"), [icon("page", BLUE + 10 + 5 * k) for k in range(10)])
    sheet(out("ai.bmp"), [icon("gear", c) for c in (RED + 45, BLUE + 45, GREEN + 45, YELLOW + 45)])
    sheet(out("civ.bmp"), [icon("flag", c) for c in (RED + 30, GREEN + 30, BLUE + 30)])
    shapes = ["wave", "box", "star", "mine", "gear", "boat", "flag", "page", "box", "wave"]
    sheet(out("land.bmp"), [icon(shapes[k % 10], [GREEN, BLUE, RED, YELLOW][k % 4] + 20 + k)
                            for k in range(19)])
    map_pictures(folder)
    object_sprites(folder)
    picture_tables(folder)
    # The start pictures of the placement dialog: a row of eight slots per side.
    bmp(out("place.bmp"), 12 * 8, 12 * 3,
        lambda x, y: start_picture(y // 12 + 1, x // 12)(x % 12, y % 12))
    # A one-colour picture for the databases that only need to exist yet.
    bmp(out("plain.bmp"), 8, 8, lambda x, y: BLUE + 20)
    # Sounds: short 8-bit mono tones.
    for name, hz in (("ping", 880), ("horn", 220), ("splash", 0)):
        rate, n = 11025, 1600
        data = bytes(128 + int(60 * (math.sin(2 * math.pi * hz * i / rate) if hz else
                                     ((i * 7919) % 97 - 48) / 48.0) * (1 - i / n))
                     for i in range(n))
        head = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + n, b"WAVE", b"fmt ", 16, 1, 1,
                           rate, rate, 1, 8, b"data", n)
        with open(out(name + ".wav"), "wb") as f:
            f.write(head + data)


if __name__ == "__main__":
    write(sys.argv[1] if len(sys.argv) > 1 else "gfx")
