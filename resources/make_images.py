#!/usr/bin/env python3
"""Draws the panel's pictures (splash background, card photograph, logos).

Run by hand from this folder when a picture changes; the output is committed:
    python3 make_images.py            # resources/*.png, *.bmp
    python3 make_images.py --tests    # also the odd-sized pictures of the splash tests
Uses the standard library only.
"""
import math
import os
import struct
import sys
import zlib

NAVY = (0x1A, 0x2C, 0x5E)
WHITE = (0xFF, 0xFF, 0xFF)
BLACK = (0, 0, 0)

# 5x7 glyphs, one string of five columns per row.
GLYPHS = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'I': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'V': ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    'X': ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    '0': [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    '2': [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    '6': ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    ' ': [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


class Canvas:
    def __init__(self, w, h, color=WHITE):
        self.w, self.h = w, h
        self.px = [[color] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.h, y + h)):
            row = self.px[yy]
            for xx in range(max(0, x), min(self.w, x + w)):
                row[xx] = c

    def frame(self, x, y, w, h, c, t=1):
        self.rect(x, y, w, t, c)
        self.rect(x, y + h - t, w, t, c)
        self.rect(x, y, t, h, c)
        self.rect(x + w - t, y, t, h, c)

    def vgradient(self, x, y, w, h, top, bottom):
        for i in range(h):
            f = i / max(1, h - 1)
            self.rect(x, y + i, w, 1, mix(top, bottom, f))

    def hgradient(self, x, y, w, h, left, right):
        for i in range(w):
            f = i / max(1, w - 1)
            self.rect(x + i, y, 1, h, mix(left, right, f))

    def disc(self, cx, cy, r, c):
        for yy in range(int(cy - r) - 1, int(cy + r) + 2):
            for xx in range(int(cx - r) - 1, int(cx + r) + 2):
                if (xx - cx) ** 2 + (yy - cy) ** 2 <= r * r:
                    self.set(xx, yy, c)

    def ring(self, cx, cy, r0, r1, c):
        for yy in range(int(cy - r1) - 1, int(cy + r1) + 2):
            for xx in range(int(cx - r1) - 1, int(cx + r1) + 2):
                d = (xx - cx) ** 2 + (yy - cy) ** 2
                if r0 * r0 <= d <= r1 * r1:
                    self.set(xx, yy, c)

    def line(self, x0, y0, x1, y1, c, t=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            f = i / n
            x = x0 + (x1 - x0) * f
            y = y0 + (y1 - y0) * f
            self.rect(int(round(x - t / 2)), int(round(y - t / 2)), t, t, c)

    def text(self, x, y, s, scale, c):
        for ch in s:
            g = GLYPHS[ch]
            for gy, row in enumerate(g):
                for gx, v in enumerate(row):
                    if v == '#':
                        self.rect(x + gx * scale, y + gy * scale, scale, scale, c)
            x += 6 * scale

    @staticmethod
    def text_width(s, scale):
        return len(s) * 6 * scale - scale


def mix(a, b, f):
    return tuple(int(round(a[i] + (b[i] - a[i]) * f)) for i in range(3))


def write_png(path, cv):
    raw = b''.join(b'\x00' + bytes(v for p in row for v in p) for row in cv.px)

    def chunk(tag, data):
        c = struct.pack('>I', len(data)) + tag + data
        return c + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', cv.w, cv.h, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def write_bmp(path, cv):
    stride = (cv.w * 3 + 3) & ~3
    pad = b'\x00' * (stride - cv.w * 3)
    rows = []
    for row in reversed(cv.px):
        rows.append(bytes(v for p in row for v in (p[2], p[1], p[0])) + pad)
    data = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, cv.w, cv.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def write_solid_bmp_rle8(path, w, h, color):
    """A one-colour picture as a run-length coded 8-bit bitmap (small on disk)."""
    row = b''
    left = w
    while left > 0:
        n = min(255, left)
        row += bytes((n, 0))
        left -= n
    data = (row + b'\x00\x00') * h + b'\x00\x01'
    palette = bytes((color[2], color[1], color[0], 0))
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data), 2835, 2835, 1, 0)
    with open(path, 'wb') as f:
        f.write(header + info + palette + data)


def splash_background():
    cv = Canvas(520, 400)
    # Light text area below the photograph, navy band on the left and across the top.
    cv.vgradient(0, 0, 520, 400, (0xF4, 0xF6, 0xFA), (0xD8, 0xDE, 0xEA))
    cv.hgradient(0, 0, 520, 38, NAVY, (0x3A, 0x56, 0x9A))
    cv.vgradient(0, 0, 67, 400, NAVY, (0x0E, 0x18, 0x36))
    for i in range(6):
        cv.rect(12 + i * 8, 60, 3, 300 - i * 40, (0x3A, 0x56, 0x9A))
    cv.text(80, 12, "KORVID", 2, WHITE)
    # Photograph window and a thin rule above the texts.
    cv.rect(67, 43, 452, 194, (0xE6, 0xEA, 0xF2))
    cv.frame(66, 42, 454, 196, (0x9A, 0xA6, 0xC0))
    cv.rect(87, 240, 413, 1, (0x9A, 0xA6, 0xC0))
    cv.frame(0, 0, 520, 400, NAVY, 2)
    return cv


def card_photo():
    cv = Canvas(452, 194)
    cv.vgradient(0, 0, 452, 194, (0xEE, 0xF0, 0xF4), (0xC8, 0xCE, 0xD8))
    # Shadow, board, edge connector.
    cv.rect(30, 24, 400, 150, (0x98, 0x9E, 0xA8))
    board = (0x1E, 0x6A, 0x3A)
    cv.rect(24, 18, 400, 150, board)
    cv.frame(24, 18, 400, 150, (0x12, 0x48, 0x26), 2)
    for i in range(44):
        cv.rect(60 + i * 7, 164, 4, 10, (0xD4, 0xA8, 0x30))
    # Front panel with four inputs, two trigger inputs and a lamp.
    cv.hgradient(404, 10, 30, 166, (0xC0, 0xC4, 0xCC), (0x80, 0x86, 0x90))
    for i in range(4):
        cy = 36 + i * 30
        cv.disc(419, cy, 10, (0x60, 0x64, 0x6C))
        cv.ring(419, cy, 7, 10, (0xE0, 0xC0, 0x60))
        cv.disc(419, cy, 2, (0xE8, 0xE8, 0xE8))
    for i in range(2):
        cv.disc(419, 150 + i * 14, 5, (0x30, 0x30, 0x34))
    cv.disc(419, 18, 3, (0x20, 0xD0, 0x40))
    # Sigma-delta converters, references, a processor and memory.
    chip = (0x22, 0x22, 0x26)
    pin = (0xB8, 0xBC, 0xC4)
    for i in range(4):
        x = 310
        y = 28 + i * 32
        for p in range(6):
            cv.rect(x + 3 + p * 6, y - 3, 3, 3, pin)
            cv.rect(x + 3 + p * 6, y + 20, 3, 3, pin)
        cv.rect(x, y, 40, 20, chip)
        cv.disc(x + 5, y + 5, 2, (0x50, 0x50, 0x56))
        cv.line(x + 40, y + 10, 408, 36 + i * 30, (0xC8, 0xA0, 0x40), 2)
    cv.rect(160, 50, 90, 90, chip)
    for p in range(14):
        for side in (46, 140):
            cv.rect(163 + p * 6, side, 3, 4, pin)
        for side in (156, 250):
            cv.rect(side, 53 + p * 6, 4, 3, pin)
    cv.text(178, 88, "6620", 3, (0xC8, 0xC8, 0xCC))
    for i in range(3):
        cv.rect(60, 34 + i * 40, 60, 24, chip)
        for p in range(9):
            cv.rect(63 + p * 6, 31 + i * 40, 3, 3, pin)
            cv.rect(63 + p * 6, 58 + i * 40, 3, 3, pin)
    for i in range(10):
        cv.rect(272, 30 + i * 12, 10, 5, (0x8A, 0x6A, 0x3A))
        cv.rect(272, 30 + i * 12, 2, 5, pin)
        cv.rect(280, 30 + i * 12, 2, 5, pin)
    for i in range(6):
        cv.disc(140, 40 + i * 20, 5, (0x2A, 0x4A, 0x9A))
        cv.disc(140, 40 + i * 20, 2, (0x8A, 0xAA, 0xE0))
    cv.text(34, 150, "HALVEX", 1, WHITE)
    return cv


def logo(text, w, h, scale, accent):
    cv = Canvas(w, h, NAVY)
    tw = Canvas.text_width(text, scale)
    x = (w - tw) // 2
    y = (h - 7 * scale) // 2 - 2
    cv.text(x, y, text, scale, WHITE)
    cv.rect(x, y + 7 * scale + 3, tw, 2, accent)
    return cv


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_png(os.path.join(here, 'fp_splash.png'), splash_background())
    write_png(os.path.join(here, 'hx6620fp_splash.png'), card_photo())
    write_bmp(os.path.join(here, 'halvex-logo.bmp'), logo("HALVEX", 164, 48, 4, (0xE0, 0x40, 0x30)))
    write_bmp(os.path.join(here, 'vxi-logo.bmp'), logo("VXI", 80, 48, 4, (0x40, 0xA0, 0xE0)))
    write_bmp(os.path.join(here, 'lxi-logo.bmp'), logo("LXI", 80, 48, 4, (0x40, 0xD0, 0x60)))
    if '--tests' in sys.argv:
        data = os.path.join(here, '..', 'tests', 'data')
        os.makedirs(data, exist_ok=True)
        write_png(os.path.join(data, 'photo-453x194.png'), Canvas(453, 194, (0xFF, 0, 0)))
        write_png(os.path.join(data, 'photo-452x195.png'), Canvas(452, 195, (0xFF, 0, 0)))
        write_png(os.path.join(data, 'photo-452x194.png'), Canvas(452, 194, (0xFF, 0, 0)))
        write_solid_bmp_rle8(os.path.join(data, 'full-520x400.bmp'), 520, 400, (0, 0, 0xFF))
        write_solid_bmp_rle8(os.path.join(data, 'full-520x401.bmp'), 520, 401, (0, 0, 0xFF))


if __name__ == '__main__':
    main()
