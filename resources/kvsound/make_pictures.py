#!/usr/bin/env python3
"""Draws the sound tool's pictures as PNG files into the folder given:

  bmp_120.png .. bmp_123.png   15x15 images of the slot tree (selected wave, slot, group, wave)
  bmp_30027.png                the strip of the play, stop and pause buttons: 7 cells of 25x21 a
                               row; rows normal, pressed, disabled; stop at x 50, play at 75,
                               pause at 150 (the other cells hold glyphs nothing uses)
  cur_30028.png                32x32 cursor over a slot that takes a dropped sound (its arrow at 1,1)
  ico_30025.png                32x32 icon of the sheet

Plain Python: the PNG writer is zlib and a few chunks.
"""
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            if len(c) == 3:
                c = (c[0], c[1], c[2], 255)
            self.px[y * self.w + x] = list(c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def triangle_right(self, x0, y0, h, c):
        # A play glyph: its left edge at x0 from y0 over h rows.
        for i in range(h):
            half = min(i, h - 1 - i)
            for x in range(x0, x0 + half + 1):
                self.put(x, y0 + i, c)

    def write(self, path):
        rows = b""
        for y in range(self.h):
            rows += b"\0" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(rows, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
FACE = (212, 208, 200)
SHADOW = (128, 128, 128)
DARK = (64, 64, 64)
GREY = (150, 150, 150)
BLUE = (30, 80, 170)
GREEN = (20, 130, 60)
YELLOW = (236, 196, 70)
BROWN = (150, 110, 30)


def speaker(c, x, y, color):
    c.rect(x, y + 4, x + 2, y + 8, color)
    for i in range(5):
        c.line(x + 3 + i, y + 4 - i, x + 3 + i, y + 8 + i, color)


def note(c, x, y, color):
    # A musical note: a stem, a flag and a head.
    c.rect(x + 6, y, x + 7, y + 9, color)
    c.line(x + 8, y + 1, x + 10, y + 3, color)
    c.line(x + 8, y + 2, x + 10, y + 4, color)
    c.rect(x + 2, y + 9, x + 6, y + 12, color)
    c.rect(x + 3, y + 8, x + 5, y + 13, color)


def tree_images(out):
    slot = Canvas(15, 15)
    speaker(slot, 1, 1, BLUE)
    slot.line(11, 4, 12, 6, BLUE)
    slot.line(12, 7, 11, 9, BLUE)
    slot.line(13, 2, 14, 6, BLUE)
    slot.line(14, 7, 13, 11, BLUE)
    slot.write(os.path.join(out, "bmp_121.png"))

    wave = Canvas(15, 15)
    note(wave, 2, 1, GREEN)
    wave.write(os.path.join(out, "bmp_123.png"))

    selected = Canvas(15, 15)
    selected.rect(0, 0, 14, 14, GREEN)
    note(selected, 2, 1, WHITE)
    selected.write(os.path.join(out, "bmp_120.png"))

    group = Canvas(15, 15)
    group.rect(1, 3, 6, 4, BROWN)
    group.rect(1, 4, 13, 12, YELLOW)
    group.frame(1, 4, 13, 12, BROWN)
    group.write(os.path.join(out, "bmp_122.png"))


def button_strip(out):
    cw, ch = 25, 21
    strip = Canvas(cw * 7, ch * 3, FACE + (255,))

    def glyph(col, x, y, color):
        if col == 0:    # to the start
            strip.rect(x + 7, y + 6, x + 8, y + 14, color)
            for i in range(9):
                half = min(i, 8 - i)
                strip.line(x + 13 - half, y + 6 + i, x + 13, y + 6 + i, color)
        elif col == 1:  # record
            strip.rect(x + 9, y + 7, x + 15, y + 13, color)
            strip.rect(x + 8, y + 8, x + 16, y + 12, color)
        elif col == 2:  # stop
            strip.rect(x + 8, y + 6, x + 16, y + 14, color)
        elif col == 3:  # play
            strip.triangle_right(x + 9, y + 5, 11, color)
        elif col == 4:  # to the end
            for i in range(9):
                half = min(i, 8 - i)
                strip.line(x + 10, y + 6 + i, x + 10 + half, y + 6 + i, color)
            strip.rect(x + 16, y + 6, x + 17, y + 14, color)
        elif col == 5:  # loop
            strip.frame(x + 7, y + 7, x + 17, y + 13, color)
            strip.line(x + 15, y + 5, x + 17, y + 7, color)
        elif col == 6:  # pause
            strip.rect(x + 8, y + 6, x + 10, y + 14, color)
            strip.rect(x + 14, y + 6, x + 16, y + 14, color)

    for col in range(7):
        x = col * cw
        for row in range(3):
            y = row * ch
            pressed = row == 1
            light, dark = (SHADOW, WHITE) if pressed else (WHITE, DARK)
            strip.line(x, y, x + cw - 1, y, light)
            strip.line(x, y, x, y + ch - 1, light)
            strip.line(x, y + ch - 1, x + cw - 1, y + ch - 1, dark)
            strip.line(x + cw - 1, y, x + cw - 1, y + ch - 1, dark)
            if not pressed:
                strip.line(x + 1, y + ch - 2, x + cw - 2, y + ch - 2, SHADOW)
                strip.line(x + cw - 2, y + 1, x + cw - 2, y + ch - 2, SHADOW)
            shift = 1 if pressed else 0
            if row == 2:
                glyph(col, x + 1, y + 1, WHITE)
                glyph(col, x, y, GREY)
            else:
                glyph(col, x + shift, y + shift, BLACK)
    strip.write(os.path.join(out, "bmp_30027.png"))


def drop_cursor(out):
    cur = Canvas(32, 32)
    # The arrow, hot spot at (1, 1): '#' outline, '.' inside.
    arrow = ["#", "##", "#.#", "#..#", "#...#", "#....#", "#.....#", "#......#", "#.......#",
             "#........#", "#.....####", "#..#..#", "#.# #..#", "##  #..#", "#    #..#",
             "     #..#", "      ##"]
    for y, row in enumerate(arrow):
        for x, ch in enumerate(row):
            if ch != " ":
                cur.put(1 + x, 1 + y, BLACK if ch == "#" else WHITE)
    # The sound it carries.
    cur.rect(12, 13, 29, 30, WHITE)
    cur.frame(12, 13, 29, 30, BLACK)
    note(cur, 15, 15, GREEN)
    cur.rect(22, 20, 28, 21, BLUE)
    cur.rect(24, 18, 25, 23, BLUE)
    cur.write(os.path.join(out, "cur_30028.png"))


def icon(out):
    ico = Canvas(32, 32)
    ico.rect(2, 2, 29, 29, (20, 60, 120))
    ico.frame(2, 2, 29, 29, (10, 30, 60))
    for x in range(3, 29):
        ico.put(x, 24 + (x % 4 == 0), (60, 140, 200))
    ico.rect(7, 11, 11, 18, WHITE)
    for i in range(7):
        ico.line(12 + i, 11 - i, 12 + i, 18 + i, WHITE)
    for r, x in ((3, 21), (6, 24)):
        ico.line(x, 14 - r, x + 2, 14, YELLOW)
        ico.line(x + 2, 15, x, 15 + r, YELLOW)
    ico.write(os.path.join(out, "ico_30025.png"))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    tree_images(out)
    button_strip(out)
    drop_cursor(out)
    icon(out)


if __name__ == "__main__":
    main()
