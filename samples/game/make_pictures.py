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
