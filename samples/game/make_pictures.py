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
