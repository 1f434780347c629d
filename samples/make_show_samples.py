#!/usr/bin/env python3
"""Writes the slide show's own sample screens into this folder:

  sunset.ans   ANSI art: an evening sky in shade blocks, a sun half sunk behind
               the hills, its reflection on the sea
  rocket.ans   an animation made of cursor moves: a countdown, then a rocket
               that climbs off the top of the screen. It plays as fast as it is
               drawn; give the show a draw delay (D, 5 ms) to watch it fly
  blink.ans    every foreground on every background, then the same rows with
               bit 7 set: blinking text, a bright background where blinking
               was switched off

Run it from anywhere: python3 samples/make_show_samples.py
"""

import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

PC2ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour -> ANSI colour index (self-inverse)
ESC = "\x1b["

def sgr(attr):
    fg, bg = attr & 15, (attr >> 4) & 7
    s = "0"
    if fg & 8: s += ";1"
    if attr & 0x80: s += ";5"
    s += ";%d;%d" % (30 + PC2ANSI[fg & 7], 40 + PC2ANSI[bg])
    return ESC + s + "m"

class Grid:
    def __init__(self, rows=24, cols=80, attr=7):
        self.rows, self.cols = rows, cols
        self.c = [[(0x20, attr) for _ in range(cols)] for _ in range(rows)]
    def put(self, x, y, ch, attr):  # 1-based
        if 1 <= x <= self.cols and 1 <= y <= self.rows:
            self.c[y-1][x-1] = (ch if isinstance(ch, int) else ord(ch), attr)
    def text(self, x, y, s, attr):
        for i, ch in enumerate(s):
            self.put(x + i, y, ch, attr)
    def encode(self):
        out = [ESC + "0m", ESC + "2J"]
        cur = None
        for y in range(self.rows):
            out.append(ESC + "%d;1H" % (y + 1))
            # trailing blanks in attr 7 need not be written
            row = self.c[y]
            end = self.cols
            while end > 0 and row[end-1] == (0x20, 7):
                end -= 1
            for x in range(end):
                ch, a = row[x]
                if a != cur:
                    out.append(sgr(a)); cur = a
                out.append(chr(ch))
        out.append(ESC + "0m" + ESC + "24;1H")
        return "".join(out)

def save(name, s):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(s.encode("latin-1"))

# ---------------------------------------------------------------- sunset.ans
def sunset():
    g = Grid()
    random.seed(7)
    SH = [0xB0, 0xB1, 0xB2, 0xDB]
    horizon = 14
    for y in range(1, horizon):
        t = (y - 1) / (horizon - 2)
        for x in range(1, 81):
            # night blue to magenta to red, dithered with the shade blocks
            v = t * 3 + (random.random() - 0.5) * 0.35
            if v < 1:    a, ch = 0x01, SH[min(3, int(v * 4))]          # blue on black
            elif v < 2:  a, ch = 0x15, SH[min(3, int((v - 1) * 4))]    # magenta on blue
            else:        a, ch = 0x54, SH[min(3, int((v - 2) * 4))]    # red on magenta
            g.put(x, y, ch, a)
    for _ in range(28):  # stars in the dark part
        x, y = random.randint(1, 80), random.randint(1, 4)
        g.put(x, y, random.choice([0xFA, 0x07, 0x2A]), 0x0F if random.random() < .5 else 0x07)
    # the sun, half sunk
    cx, cy, r = 40, horizon - 0.5, 6.0
    for y in range(horizon - 6, horizon):
        for x in range(28, 53):
            d = math.hypot((x - cx) / 2.0, y - cy)
            if d < r - 0.6: g.put(x, y, 0xDB, 0x4E)
            elif d < r:     g.put(x, y, 0xB2, 0x4E)
    # hills on the horizon
    for x in range(1, 81):
        h = int(2.2 + 1.6 * math.sin(x / 7.0) + 0.9 * math.sin(x / 2.3))
        for k in range(max(0, h)):
            y = horizon - k
            if 30 <= x <= 50 and k >= 1: continue
            g.put(x, y, 0xDB if k else 0xDC, 0x00 if k else 0x40)
    # the sea with the sun's reflection
    for y in range(horizon + 1, 23):
        depth = y - horizon
        for x in range(1, 81):
            w = math.sin(x / 3.0 + depth * 1.7)
            g.put(x, y, 0xF7 if w > 0.6 else (0xC4 if w > 0.2 else 0x20), 0x13 if depth < 4 else 0x11)
        half = max(1, 9 - depth)
        for x in range(40 - half * 2, 41 + half * 2):
            if (x + depth) % 3:
                g.put(x, y, 0xDF if depth % 2 else 0xDC, 0x1E if (x + depth) % 2 else 0x1C)
    g.text(3, 23, " Evening Tide ", 0x4F)
    g.text(62, 23, " zevo samples ", 0x1B)
    for x in range(1, 81): g.put(x, 24, 0xDF, 0x01)
    return g.encode()

# ---------------------------------------------------------------- rocket.ans
def rocket():
    s = [ESC + "0m", ESC + "2J"]
    def at(x, y): return ESC + "%d;%dH" % (y, x)
    def col(a): return sgr(a)
    s.append(col(0x0E) + at(2, 24) + "A launch, drawn byte by byte: ")
    s.append(col(0x07) + "press D on the command bar and give 5 ms.")
    # ground and pad
    s.append(col(0x02) + at(1, 23) + "\xDC" * 80)
    s.append(col(0x06) + at(36, 22) + "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB")
    stars = [(5, 5), (71, 4), (12, 12), (66, 14), (28, 7), (55, 9), (8, 18), (75, 19), (47, 3)]
    for x, y in stars:
        s.append(col(0x0F) + at(x, y) + "\xFA")
    body = ["  \x1E  ", " /\xDB\\ ", " \xB3\xDB\xB3 ", "/\xDB\xDB\xDB\\"]
    flames = ["\xB1\xB0\xB1", "\xB0\xB1\xB0"]
    # countdown in the same place, saved and restored cursor
    s.append(at(60, 21) + col(0x0B) + "T-minus " + ESC + "s")
    for n in "54321":
        s.append(ESC + "u" + col(0x8F) + n + ESC + "u" + col(0x0B) + " ")  # blinking digit, then wiped
        s.append(ESC + "u" + col(0x0F) + n)
    s.append(ESC + "u" + col(0x0C) + "0 - lift off!")
    top = 17
    while top >= -4:
        # draw the rocket with its top row at `top`
        for i, line in enumerate(body):
            y = top + i
            if 1 <= y <= 22:
                s.append(at(37, y) + col(0x0F if i else 0x0C) + line)
        fy = top + len(body)
        if 1 <= fy <= 21:
            s.append(at(37, fy) + col(0x0C if top % 2 else 0x0E) + " " + flames[top % 2] + " ")
        # smoke puffs left behind
        sy = fy + 1
        if 1 <= sy <= 21:
            s.append(at(37, sy) + col(0x08) + "\xB0   \xB0")
        # wipe the row that the rocket left (cursor moves: up, then over)
        wy = fy + 2
        if 1 <= wy <= 21:
            s.append(at(37, wy) + col(0x07) + "     ")
        top -= 1
    s.append(at(37, 1) + col(0x07) + "     " + at(37, 2) + "     ")
    s.append(at(30, 12) + col(0x0A) + "Gone to the stars.")
    s.append(at(1, 24) + ESC + "0m")
    return "".join(s)

# ---------------------------------------------------------------- blink.ans
def blink():
    g = Grid()
    g.text(24, 1, " Blink and bright backgrounds ", 0x1F)
    g.text(3, 3, "Bit 7 of an attribute blinks the cell on this PC (ESC[5m). Boards whose", 0x07)
    g.text(3, 4, "callers had switched blinking off saw the same cells with a bright", 0x07)
    g.text(3, 5, "background instead. Rows 14 to 21 blink; compare them with rows 6 to 13.", 0x07)
    names = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "grey"]
    for bg in range(8):
        y = 6 + bg
        g.text(3, y, "%-8s" % names[bg], 0x07)
        for fg in range(16):
            g.text(12 + fg * 4, y, " %X " % fg, (bg << 4) | fg)
            g.put(12 + fg * 4 + 3, y, 0x20, 0x07)
        y2 = 14 + bg
        g.text(3, y2, "%-8s" % names[bg], 0x07)
        for fg in range(16):
            g.text(12 + fg * 4, y2, " %X " % fg, 0x80 | (bg << 4) | fg)
    msg = " * BLINKING TEXT ON A BRIGHT BACKGROUND * "
    g.text(20, 23, msg, 0xCE)
    return g.encode()

if __name__ == "__main__":
    save("sunset.ans", sunset())
    save("rocket.ans", rocket())
    save("blink.ans", blink())
