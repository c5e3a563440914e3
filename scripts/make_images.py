#!/usr/bin/env python3
"""Writes the client's own simple images (logo, certificate badges, account icon) as PNG files.

Run once from the project root; the outputs are committed under assets/.
"""
import math
import os
import struct
import zlib

GRADIENT = [(0xF8, 0x56, 0x5E), (0xAC, 0x53, 0xCE), (0x8E, 0x52, 0xFA)]


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def gradient(t):
    t = max(0.0, min(1.0, t))
    if t < 0.5:
        a, b, u = GRADIENT[0], GRADIENT[1], t / 0.5
    else:
        a, b, u = GRADIENT[1], GRADIENT[2], (t - 0.5) / 0.5
    return tuple(int(a[i] + (b[i] - a[i]) * u) for i in range(3))


def coverage(inside, x, y, samples=3):
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def logo():
    # A rounded gradient tile with a white "K" built from three strokes, and the word mark beside it.
    w, h = 360, 120
    def in_tile(px, py):
        r = 22
        x0, y0, x1, y1 = 6, 6, 114, 114
        cx = min(max(px, x0 + r), x1 - r)
        cy = min(max(py, y0 + r), y1 - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r and x0 <= px <= x1 and y0 <= py <= y1
    def seg(px, py, ax, ay, bx, by, half):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        qx, qy = ax + t * dx, ay + t * dy
        return (px - qx) ** 2 + (py - qy) ** 2 <= half * half
    def k_shape(px, py, ox=0, scale=1.0):
        px, py = (px - ox) / scale, py / scale
        return (seg(px, py, 40, 30, 40, 90, 7) or seg(px, py, 44, 62, 80, 30, 7) or seg(px, py, 52, 56, 82, 90, 7))
    def letter_l(px, py, ox):
        return seg(px, py, ox, 38, ox, 84, 6) or seg(px, py, ox, 84, ox + 26, 84, 6)
    def letter_v(px, py, ox):
        return seg(px, py, ox, 38, ox + 16, 84, 6) or seg(px, py, ox + 32, 38, ox + 16, 84, 6)
    def letter_r(px, py, ox):
        bowl = (abs(math.hypot(px - (ox + 12), py - 50) - 12) <= 6 and px >= ox + 6)
        return seg(px, py, ox, 38, ox, 84, 6) or bowl or seg(px, py, ox, 38, ox + 12, 38, 6) or \
            seg(px, py, ox, 62, ox + 12, 62, 6) or seg(px, py, ox + 10, 62, ox + 26, 84, 6)
    def mark(px, py):
        return (k_shape(px, py, 140 - 36, 0.8) or letter_l(px, py, 196) or letter_v(px, py, 236) or letter_r(px, py, 286))
    def pixel(x, y):
        tile = coverage(in_tile, x, y)
        if tile > 0:
            k = coverage(lambda a, b: k_shape(a, b), x, y)
            base = gradient((x + y) / 228)
            col = tuple(int(base[i] * (1 - k) + 255 * k) for i in range(3))
            return bytes(col + (int(255 * tile),))
        m = coverage(mark, x, y)
        if m > 0:
            col = gradient((x - 120) / 240)
            return bytes(col + (int(255 * m),))
        return b"\x00\x00\x00\x00"
    write_png("assets/logo/logo.png", w, h, pixel)


def badge(name, inner):
    size = 96
    def pixel(x, y):
        ring = coverage(lambda a, b: 38 <= math.hypot(a - 48, b - 48) <= 46, x, y)
        core = coverage(lambda a, b: inner(a - 48, b - 48), x, y)
        alpha = max(ring, core)
        if alpha == 0:
            return b"\x00\x00\x00\x00"
        return bytes((0x22, 0x22, 0x22, int(255 * alpha)))
    write_png("assets/others/%s.png" % name, size, size, pixel)


def colour_badge(name):
    size = 96
    def pixel(x, y):
        disc = coverage(lambda a, b: math.hypot(a - 48, b - 48) <= 46, x, y)
        if disc == 0:
            return b"\x00\x00\x00\x00"
        tick = coverage(lambda a, b: (abs((b - 48) - (a - 40)) <= 5 and 36 <= a <= 70 and b <= 62) or
                        (abs((b - 48) + (a - 40)) <= 5 and 26 <= a <= 42 and b >= 40), x, y)
        base = gradient((x + y) / 192)
        col = tuple(int(base[i] * (1 - tick) + 255 * tick) for i in range(3))
        return bytes(col + (int(255 * disc),))
    write_png("assets/others/%s.png" % name, size, size, pixel)


def account_icon():
    size = 96
    def inside(a, b):
        return math.hypot(a - 48, b - 34) <= 16 or (math.hypot(a - 48, b - 92) <= 34 and b <= 84)
    def pixel(x, y):
        c = coverage(inside, x, y)
        return bytes((0x8E, 0x53, 0xFD, int(255 * c))) if c else b"\x00\x00\x00\x00"
    write_png("assets/others/account.png", size, size, pixel)


if __name__ == "__main__":
    logo()
    badge("hipaa", lambda a, b: abs(a) <= 6 and abs(b) <= 22 or abs(b) <= 6 and abs(a) <= 22)
    badge("gdpr", lambda a, b: any(abs(math.hypot(a - 24 * math.cos(k * math.pi / 4), b - 24 * math.sin(k * math.pi / 4))) <= 4 for k in range(8)))
    badge("cyber", lambda a, b: abs(a) <= 14 and -4 <= b <= 20 or (abs(math.hypot(a, b + 4) - 10) <= 3 and b <= -4))
    colour_badge("SOC2s")
    account_icon()
