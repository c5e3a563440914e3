#!/usr/bin/env python3
"""Writes assets/loader/loader.gif: a ring of eight dots, one bright dot running round (8 frames)."""
import math
import struct
import sys

SIZE = 64
FRAMES = 8
# index 0 transparent, then the dot colours from faint to full brand purple
PALETTE = [(0, 0, 0), (0xE8, 0xDD, 0xFE), (0xC6, 0xA9, 0xFE), (0xA8, 0x7D, 0xFD), (0x8E, 0x53, 0xFD)]


def lzw(pixels, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {(i,): i for i in range(clear)}
    size, nxt = min_size + 1, end + 1
    out, acc, bits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += size
        while bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8

    emit(clear)
    cur = ()
    for p in pixels:
        cand = cur + (p,)
        if cand in table:
            cur = cand
            continue
        emit(table[cur])
        if nxt < 4096:
            table[cand] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            size, nxt = min_size + 1, end + 1
        cur = (p,)
    if cur:
        emit(table[cur])
    emit(end)
    if bits:
        out.append(acc & 255)
    return bytes(out)


def frame(step):
    px = [0] * (SIZE * SIZE)
    for i in range(8):
        age = (step - i) % 8
        shade = max(1, 4 - age)
        ang = 2 * math.pi * i / 8
        cx, cy = SIZE / 2 + 22 * math.cos(ang), SIZE / 2 + 22 * math.sin(ang)
        r = 6 if age == 0 else 5
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    px[y * SIZE + x] = shade
    return px


def main(path):
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0))
    pal = PALETTE + [(0, 0, 0)] * (8 - len(PALETTE))
    for c in pal:
        data += bytes(c)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for s in range(FRAMES):
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", 10) + b"\x00\x00"  # 100 ms, transparent 0, dispose to bg
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += b"\x03"
        body = lzw(frame(s), 3)
        for i in range(0, len(body), 255):
            chunk = body[i : i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/loader/loader.gif")
