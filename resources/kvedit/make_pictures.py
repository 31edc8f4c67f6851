#!/usr/bin/env python3
"""Draws KvEdit's own pictures as PNG files: toolbar strips, the tree bar's small buttons, the
file icons of the workspace tree, the folder picture, the sizing cursor and the program's icon.

    make_pictures.py <folder>

Names are the resource numbers the program asks for: bmp_<n>.png (bitmaps and toolbar strips,
one cell per button, left to right), ico_<n>.png (icons), cur_<n>.png (cursors). The same files
every run.
"""
import os
import struct
import sys
import zlib

CLEAR = (0, 0, 0, 0)
INK = (40, 40, 48, 255)
WHITE = (255, 255, 255, 255)
SEA = (40, 110, 190, 255)
DEEP = (20, 60, 130, 255)
WEED = (50, 150, 70, 255)
SAND = (210, 180, 110, 255)
RED = (200, 50, 40, 255)
GOLD = (230, 180, 30, 255)
GREY = (150, 150, 155, 255)
PAPER = (250, 250, 240, 255)


def png(path, w, h, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Glyphs are drawn on a 16 x 16 grid; a glyph is a function (x, y) -> RGBA, or None where it
# leaves the pixel to what lies below; x and y in 0..16.
def rect(x0, y0, x1, y1, c):
    return lambda x, y: c if x0 <= x < x1 and y0 <= y < y1 else None


def frame(x0, y0, x1, y1, c):
    return lambda x, y: c if (x0 <= x < x1 and y0 <= y < y1 and
                              (x in (x0, x1 - 1) or y in (y0, y1 - 1))) else None


def disc(cx, cy, r, c):
    return lambda x, y: c if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r else None


def line(x0, y0, x1, y1, c, width=1.0):
    def f(x, y):
        px, py = x + 0.5, y + 0.5
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / float(dx * dx + dy * dy)))
        return c if (px - x0 - t * dx) ** 2 + (py - y0 - t * dy) ** 2 <= width * width / 4 else None
    return f


def glyph(*parts):
    def f(x, y):
        for p in reversed(parts):
            c = p(x, y)
            if c is not None:
                return c
        return None
    return f


def page(accent):
    return glyph(rect(3, 1, 13, 15, PAPER), frame(3, 1, 13, 15, INK),
                 rect(5, 4, 11, 5, accent), rect(5, 7, 11, 8, accent), rect(5, 10, 9, 11, accent))


def folder(c):
    return glyph(rect(1, 3, 7, 5, c), rect(1, 5, 15, 14, c), frame(1, 5, 15, 14, INK),
                 line(1, 3, 7, 3, INK))


def boat(c):
    return glyph(rect(2, 9, 14, 12, c), line(2, 9, 4, 12, INK), line(14, 9, 12, 12, INK),
                 rect(6, 6, 10, 9, GREY), line(8, 3, 8, 6, INK))


def arrow(x0, y0, x1, y1, c):
    return glyph(line(x0, y0, x1, y1, c, 2), disc(x1, y1, 2, c))


NEW = glyph(page(SEA), rect(10, 1, 14, 5, GOLD))
OPEN = glyph(folder(GOLD), arrow(6, 9, 12, 3, SEA))
SAVE_WS = glyph(rect(2, 2, 14, 14, SEA), rect(4, 2, 12, 7, PAPER), rect(5, 10, 11, 14, GREY),
                frame(2, 2, 14, 14, INK))
OPTIONS = glyph(disc(8, 8, 6, GREY), disc(8, 8, 3, PAPER), disc(8, 8, 1.5, INK),
                rect(7, 0, 9, 3, GREY), rect(7, 13, 9, 16, GREY), rect(0, 7, 3, 9, GREY),
                rect(13, 7, 16, 9, GREY))
ABOUT = glyph(disc(8, 8, 7, SEA), rect(7, 7, 9, 13, WHITE), rect(7, 3, 9, 5, WHITE))
CLOSE_WS = glyph(folder(GREY), line(8, 7, 13, 12, RED, 2), line(13, 7, 8, 12, RED, 2))
AI_DB = glyph(disc(8, 4, 6, GREY), rect(2, 4, 14, 12, GREY), disc(8, 12, 6, GREY),
              disc(8, 4, 4, PAPER), rect(6, 8, 10, 10, RED))

GRID_CELLS = glyph(*[rect(x, 2, x + 1, 14, INK) for x in (2, 5, 8, 11, 13)],
                   *[rect(2, y, 14, y + 1, INK) for y in (2, 5, 8, 11, 13)])
GRID_SQUARES = glyph(frame(2, 2, 14, 14, INK), rect(8, 2, 9, 14, INK), rect(2, 8, 14, 9, INK))
ZOOM_IN = glyph(disc(7, 7, 5, INK), disc(7, 7, 4, PAPER), rect(5, 6, 10, 8, INK),
                rect(6, 5, 8, 10, INK), line(10, 10, 14, 14, INK, 2.5))
ZOOM_OUT = glyph(disc(7, 7, 5, INK), disc(7, 7, 4, PAPER), rect(5, 6, 10, 8, INK),
                 line(10, 10, 14, 14, INK, 2.5))
VIEW_2D = glyph(rect(2, 2, 14, 14, SEA), rect(5, 5, 9, 9, WEED), rect(9, 9, 12, 12, SAND),
                frame(2, 2, 14, 14, INK))
VIEW_3D = glyph(line(1, 11, 8, 14, INK), line(8, 14, 15, 11, INK), line(1, 11, 8, 8, INK),
                line(8, 8, 15, 11, INK), line(5, 9, 8, 3, WEED, 2), line(8, 3, 11, 9, WEED, 2))
ROT_LEFT = glyph(line(12, 4, 5, 4, SEA, 2), line(5, 4, 5, 12, SEA, 2), line(2, 9, 5, 12, SEA, 2),
                 line(8, 9, 5, 12, SEA, 2))
ROT_RIGHT = glyph(line(4, 4, 11, 4, SEA, 2), line(11, 4, 11, 12, SEA, 2),
                  line(14, 9, 11, 12, SEA, 2), line(8, 9, 11, 12, SEA, 2))
FOLLOW = glyph(line(1, 12, 5, 7, SAND, 2), line(5, 7, 9, 10, SAND, 2), line(9, 10, 15, 4, SAND, 2),
               disc(9, 6, 2, RED))
ALL_LEVELS = glyph(rect(2, 3, 14, 5, SEA), rect(2, 7, 14, 9, WEED), rect(2, 11, 14, 13, SAND))
ERASER = glyph(line(4, 12, 11, 5, RED, 5), line(3, 13, 6, 10, PAPER, 4), line(2, 14, 14, 14, INK))
LEVEL_ONLY = glyph(rect(2, 7, 14, 9, WEED), frame(1, 6, 15, 10, INK))

MISSION = glyph(rect(1, 2, 15, 14, SEA), rect(3, 4, 8, 9, WEED), rect(9, 8, 13, 12, SAND),
                frame(1, 2, 15, 14, INK))
WORKSPACE = glyph(folder(GOLD), rect(4, 8, 12, 12, SEA))
ARBITER = glyph(page(RED), disc(11, 12, 3, GOLD))
STRATEGY = glyph(page(SEA), disc(11, 12, 3, RED))
TACTIC = glyph(page(WEED), disc(11, 12, 3, SEA))
FLEET = glyph(page(GREY), boat(SEA))


def cells(glyphs, size):
    """A strip of size x size cells, each glyph scaled from its 16 x 16 grid."""
    def px(x, y):
        g = glyphs[x // size]
        return g((x % size) * 16 // size, y * 16 // size) or CLEAR
    return size * len(glyphs), size, px


def small(glyph_, size):
    return size, size, lambda x, y: glyph_(x * 16 // size, y * 16 // size) or CLEAR


def write(folder_):
    os.makedirs(folder_, exist_ok=True)
    def out(name, wh):
        w, h, px = wh
        png(os.path.join(folder_, name), w, h, px)
    main_bar = [NEW, OPEN, SAVE_WS, OPTIONS, ABOUT]
    level_bar = [GRID_CELLS, GRID_SQUARES, ZOOM_IN, ZOOM_OUT, VIEW_2D, VIEW_3D, ROT_LEFT,
                 ROT_RIGHT, FOLLOW, ALL_LEVELS, ERASER, LEVEL_ONLY]
    select_bar = [OPEN, SAVE_WS, CLOSE_WS]
    # Toolbars: small (16) and large (24) strips.
    out("bmp_28157.png", cells(main_bar, 16))
    out("bmp_28159.png", cells(main_bar, 24))
    out("bmp_26005.png", cells(level_bar, 16))
    out("bmp_28160.png", cells(level_bar, 24))
    out("bmp_26019.png", cells(select_bar, 16))
    out("bmp_28161.png", cells(select_bar, 24))
    # The tree bar's buttons: hide, and show or hide the preview.
    out("ico_26035.png", small(glyph(line(3, 3, 13, 13, INK, 3), line(13, 3, 3, 13, INK, 3)), 10))
    out("ico_26036.png", small(glyph(frame(1, 1, 15, 15, INK), rect(3, 9, 13, 13, SEA)), 10))
    # File icons of the tree and the folder picture.
    for number, g in ((26059, MISSION), (26060, WORKSPACE), (26062, ARBITER), (26065, FLEET),
                      (26066, STRATEGY), (26067, TACTIC), (122, folder(GOLD))):
        out(("bmp_%d.png" if number == 122 else "ico_%d.png") % number, small(g, 16))
    # The sizing cursor (hot spot in the middle) and the program's icon.
    out("cur_30980.png", small(glyph(line(1, 8, 15, 8, INK, 2), line(1, 8, 4, 5, INK, 2),
                                     line(1, 8, 4, 11, INK, 2), line(15, 8, 12, 5, INK, 2),
                                     line(15, 8, 12, 11, INK, 2), rect(7, 3, 9, 13, INK)), 16))
    # The link cursor of gates: two rings of a chain.
    out("cur_27275.png", small(glyph(disc(6, 6, 4, INK), disc(6, 6, 2, CLEAR),
                                     disc(10, 10, 4, INK), disc(10, 10, 2, CLEAR)), 16))
    out("ico_28157.png", small(glyph(disc(8, 8, 7.5, DEEP), disc(8, 8, 6, SEA), boat(GOLD)), 32))
    # The placement table: relation arrows (the selected player to this one, this one to the
    # selected), the selected row's marker and the frame behind each start picture.
    out("bmp_26040.png", small(glyph(arrow(14, 8, 2, 8, SEA)), 16))
    out("bmp_26041.png", small(glyph(arrow(2, 8, 14, 8, GOLD)), 16))
    out("bmp_26042.png", small(glyph(disc(8, 8, 5, INK)), 16))
    out("bmp_26043.png", (16, 16, lambda x, y: INK if x in (0, 15) or y in (0, 15) else (255, 255, 255, 255)))


if __name__ == "__main__":
    write(sys.argv[1] if len(sys.argv) > 1 else ".")
