#!/usr/bin/env python3
"""Writes the sample screen files of this folder:

  harbour.avt   an AVATAR animation: a lighthouse at night, rolling sea, a boat
                coming home, a sliding title and a marquee
  carillon.ans  an ANSI screen with ANSI music: a bell tower that rings the
                Westminster quarters, then a music box that plays a tune

Screen files have no clock of their own: they draw as fast as they are fed.
Both samples time their frames with silent ANSI music pauses (ESC [ M P n ^N),
which hold the drawing for a set time whatever the speed of the machine.

Run it from anywhere: python3 samples/make_samples.py
"""

import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

ESC, FF, CTRL_N, CTRL_V, CTRL_Y = 0x1B, 0x0C, 0x0E, 0x16, 0x19
# Bytes the interpreter acts on in text: they cannot stand as glyphs.
SPECIAL = {ESC, FF, CTRL_V, CTRL_Y}
# Glyphs of code page 437 below 0x20 that Python's codec keeps as controls.
LOW_GLYPHS = {"☼": 0x0F, "♫": 0x0E, "▲": 0x1E, "▼": 0x1F, "►": 0x10, "◄": 0x11, "♦": 0x04}


def cp437(text):
    out = bytearray()
    for ch in text:
        b = LOW_GLYPHS[ch] if ch in LOW_GLYPHS else ch.encode("cp437")[0]
        assert b not in SPECIAL, f"{ch!r} cannot be written as text"
        out.append(b)
    return bytes(out)


class Stream:
    """A screen file under construction, with the music player's tempo kept
    track of so that pauses come out at the intended length."""

    # Pause lengths at tempo 255, in ms: (1000 div 255) x (240 div n).
    PAUSES = [(1, 720), (2, 360), (4, 180), (8, 90), (16, 45), (32, 21), (64, 9)]

    def __init__(self):
        self.b = bytearray()
        self.tempo = None

    def raw(self, data):
        self.b += data
        return self

    def text(self, s):
        return self.raw(cp437(s))

    def music(self, mml, tempo_after=None):
        """ESC [ M F text ^N; tempo_after: the tempo the text leaves set."""
        self.raw(b"\x1b[MF" + mml.encode("ascii") + bytes([CTRL_N]))
        if tempo_after is not None:
            self.tempo = tempo_after
        return self

    def wait(self, ms):
        """A silent pause of about ms milliseconds."""
        cmds = "" if self.tempo == 255 else "T255"
        self.tempo = 255
        for n, length in self.PAUSES:
            while ms >= length:
                cmds += f"P{n}"
                ms -= length
        if cmds:
            self.raw(b"\x1b[M" + cmds.encode("ascii") + bytes([CTRL_N]))
        return self

    def save(self, name):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(self.b)
        print(f"{name}: {len(self.b)} bytes")


class Avatar(Stream):
    def cls(self):
        return self.raw(bytes([FF]))

    def attr(self, a):
        return self.raw(bytes([CTRL_V, 1, a]))

    def goto(self, row, col):
        return self.raw(bytes([CTRL_V, 8, row, col]))

    def at(self, row, col, a, s):
        return self.goto(row, col).attr(a).text(s)

    def rep(self, ch, n):
        """^Y: one character n times."""
        c = cp437(ch)[0]
        while n > 0:
            k = min(n, 255)
            self.raw(bytes([CTRL_Y, c, k]))
            n -= k
        return self

    def pattern(self, s, count):
        """^V ^Y: a pattern of up to 198 characters, count times."""
        p = cp437(s)
        return self.raw(bytes([CTRL_V, CTRL_Y, len(p) - 1]) + p + bytes([count]))

    def clear_area(self, a, lines, cols):
        """^V ^L: from the cursor, lines + 1 rows and cols + 1 columns."""
        return self.raw(bytes([CTRL_V, 12, a, lines, cols]))

    def fill_area(self, a, ch, lines, cols):
        """^V ^M: as clear_area, with a character."""
        return self.raw(bytes([CTRL_V, 13, a, cp437(ch)[0], lines, cols]))

    def scroll_up(self, n, top, left, bottom, right):
        return self.raw(bytes([CTRL_V, 10, n, top, left, bottom, right]))

    def scroll_down(self, n, top, left, bottom, right):
        return self.raw(bytes([CTRL_V, 11, n, top, left, bottom, right]))

    def insert_on(self):
        return self.raw(bytes([CTRL_V, 9]))

    def delete_char(self):
        return self.raw(bytes([CTRL_V, 14]))

    def clear_eol(self):
        return self.raw(bytes([CTRL_V, 7]))


# ---------------------------------------------------------------------------
# harbour.avt

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)


def A(fg, bg=BLACK):
    return bg << 4 | fg


NIGHT = A(BLACK, BLACK)  # rows 1-6
DUSK = A(BLACK, BLUE)  # rows 7-12, down to the far shore
SEA = A(CYAN, BLUE)  # rows 13-21
SEA_ROWS = (16, 21)  # the rolling part of the sea
LEFT_SEA = (1, 3)  # rolling sea left of the rocks
RIGHT_SEA = (16, 80)  # and right of them: 65 columns
TOWER_COL = 8  # the tower is five columns wide
LAMP_ROW = 6


def harbour():
    rnd = random.Random(1992)
    s = Avatar()
    s.cls().wait(180)

    # The night comes down row by row.
    for row in range(1, 25):
        a = NIGHT if row <= 6 else DUSK if row <= 12 else SEA if row <= 21 else A(BROWN)
        s.goto(row, 1).fill_area(a, " ", 0, 79).wait(21)

    # Stars, one after another. Row 1 is kept for the title, row 6 for the beam.
    stars = []
    while len(stars) < 44:
        row = rnd.choice([2, 3, 4, 5, 7, 8, 9])
        col = rnd.randint(1, 79)
        if TOWER_COL - 3 <= col <= TOWER_COL + 7 or 62 <= col <= 74:
            continue
        if any(r == row and abs(c - col) < 3 for r, c, _ in stars):
            continue
        stars.append((row, col, rnd.choice("·∙*+")))

    def star(row, col, ch, fg):
        s.at(row, col, A(fg, BLACK if row <= 6 else BLUE), ch)

    for row, col, ch in stars:
        star(row, col, ch, rnd.choice([GREY, WHITE, DGREY, YELLOW]))
        s.wait(9)

    # The moon rises inside its own scroll area (^V ^J); blank lines of night
    # sky come in below it.
    moon = [" ▄███▄ ", "███████", "▀█████▀", "  ▀▀▀  "]
    for line in moon + [None]:
        s.attr(NIGHT).scroll_up(1, 2, 64, 6, 72)
        if line:
            s.at(6, 65, A(YELLOW, BLACK), line)
        s.wait(180)

    # The far shore with its town, lights coming on.
    s.at(10, 31, A(BLACK, BLUE), "▄▐▌▄")
    s.at(11, 28, A(BLACK, BLUE), "▄▄███▄▄▄█▀█▄▄▄     ▄▄█▄▄█▄▄      ▄▄▄▄")
    s.goto(12, 16).attr(A(BLACK, BLUE)).rep("▀", 65)
    for col in (30, 32, 35, 39, 49, 52, 55, 64, 66):
        s.at(11, col, A(YELLOW, BLACK), "·").wait(90)

    # The lighthouse goes up from its rocks.
    s.at(19, 6, A(DGREY, BLUE), "▄▄▓▓▓▓▓▄▄")
    s.at(20, 5, A(DGREY, BLUE), "▄▓▓▓▒▓▓▓▒▓▄")
    s.at(21, 4, A(DGREY, BLUE), "▓▓▒▓▓▓▓▓▓▒▓▓")
    s.wait(90)
    for row in range(18, 7, -1):
        stripe = A(RED, BLUE) if (row // 2) % 2 else A(WHITE, BLUE)
        s.at(row, TOWER_COL, stripe, "▐███▌").wait(45)
    s.at(7, TOWER_COL, A(DGREY, BLUE), "▄███▄")
    s.at(LAMP_ROW, TOWER_COL, A(DGREY, BLACK), "▐")
    s.at(LAMP_ROW, TOWER_COL + 4, A(DGREY, BLACK), "▌")
    s.at(LAMP_ROW, TOWER_COL + 1, A(YELLOW, BLACK), "▄☼▄")
    s.at(LAMP_ROW - 1, TOWER_COL, A(RED, BLACK), " ▄▀▄ ").wait(360)

    # The title slides in from the left: in insert mode every letter pushes
    # the row to the right. ESC [ H keeps insert mode on where ^V ^H would not.
    title = "~  Harbour Lights  ~"
    s.attr(A(LCYAN, BLACK)).insert_on()
    for ch in reversed(title):
        s.raw(b"\x1b[1;1H").text(ch).wait(21)
    for _ in range((80 - len(title)) // 2):
        s.raw(b"\x1b[1;1H").text(" ").wait(9)
    s.attr(NIGHT)  # ^V ^A ends insert mode

    # The sea: wave lines from ^V ^Y patterns, rolling towards the pier as the
    # scroll areas on either side of the rocks move down (^V ^K).
    waves = [
        (A(LCYAN, BLUE), "~   ≈    ~   "),
        (A(CYAN, BLUE), "  ≈~     ~≈  "),
        (A(BLUE, BLUE), "             "),
        (A(WHITE, BLUE), "    ~≈≈~     "),
        (A(CYAN, BLUE), "≈    ~    ~  "),
        (A(LBLUE, BLUE), "  ~      ≈   "),
    ]

    def sea_line(row, k):
        a, p = waves[k % len(waves)]
        s.at(row, LEFT_SEA[0], a, p[k % 5: k % 5 + LEFT_SEA[1]])
        s.goto(row, RIGHT_SEA[0]).attr(a).pattern(p, (RIGHT_SEA[1] - RIGHT_SEA[0] + 1) // len(p))

    for i, row in enumerate(range(SEA_ROWS[1], SEA_ROWS[0] - 1, -1)):
        sea_line(row, i)
    for row in range(SEA_ROWS[0], 19):
        s.at(row, 5, A(CYAN, BLUE), "~").at(row, 14, A(CYAN, BLUE), "≈")

    # The pier, for the marquee to run under.
    s.goto(22, 1).attr(A(BROWN)).rep("▄", 80)
    for col in range(4, 80, 12):
        s.at(23, col, A(BROWN), "█").wait(21)

    # The boat, drawn one column further left each frame; a blank after each
    # of its rows wipes its old stern.
    boat = [
        (13, 2, [(A(DGREY, BLUE), "▐"), (A(WHITE, BLUE), "▀▄")]),
        (14, 2, [(A(DGREY, BLUE), "▐"), (A(WHITE, BLUE), "▀▀▄")]),
        (15, 0, [(A(BROWN, BLUE), "▀███▀▀█")]),
    ]
    boat_col = 74
    boat_home = TOWER_COL + 10

    ticker = "Harbour Lights  -  AVATAR codes, timed by silent music  -  safe home!"
    target = (80 - len(ticker)) // 2 + 1  # where its first letter comes to rest
    beam = ["▀", "▀▀▀▀", "▀▀▀▀▀▀▀▀▀▀▀", "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"]
    frame = 0
    shifted = 0
    while True:
        # The sea rolls.
        s.attr(SEA)
        s.scroll_down(1, SEA_ROWS[0], RIGHT_SEA[0], SEA_ROWS[1], RIGHT_SEA[1])
        s.scroll_down(1, SEA_ROWS[0], LEFT_SEA[0], SEA_ROWS[1], LEFT_SEA[1])
        sea_line(SEA_ROWS[0], 600 - frame)

        # The lamp turns: the beam sweeps out to the right, then flashes left.
        phase = frame % 12
        if phase < 4:
            s.at(LAMP_ROW, TOWER_COL + 5, A(YELLOW, BLACK), beam[phase])
        elif phase == 6:
            s.goto(LAMP_ROW, TOWER_COL + 5).clear_area(NIGHT, 0, 40)
        elif phase == 7:
            s.at(LAMP_ROW, 1, A(YELLOW, BLACK), "▀" * (TOWER_COL - 1))
        elif phase == 9:
            s.goto(LAMP_ROW, 1).clear_area(NIGHT, 0, TOWER_COL - 2)
        s.at(LAMP_ROW, TOWER_COL + 2, A(YELLOW if phase < 10 else BROWN, BLACK), "☼")

        # A star twinkles.
        row, col, ch = stars[rnd.randrange(len(stars))]
        star(row, col, ch, rnd.choice([WHITE, DGREY, YELLOW, GREY]))

        # The boat comes in.
        if boat_col > boat_home:
            boat_col -= 1
            for row, offset, parts in boat:
                s.goto(row, boat_col + offset)
                for a, text in parts:
                    s.attr(a).text(text)
                s.attr(SEA).text(" ")

        # The marquee: ^V ^N at column 1 moves row 24 left, and the next
        # letter comes in at column 80.
        if frame >= 20 and shifted < 81 - target:
            s.goto(24, 1).attr(A(BROWN)).delete_char()
            ch = ticker[shifted] if shifted < len(ticker) else " "
            s.at(24, 80, A(LRED if ch == "-" else YELLOW), ch)
            shifted += 1

        s.wait(54)
        frame += 1
        if boat_col <= boat_home and shifted >= 81 - target and phase == 11:
            break

    # Home: the foghorn twice, the lamp lit, the pier under the ticker.
    s.at(LAMP_ROW, TOWER_COL + 2, A(YELLOW, BLACK), "☼")
    s.music("T90 O1 ML G2 MN P4 ML G1 MN", tempo_after=90)
    s.wait(360)
    s.goto(1, 1).attr(A(GREY))
    return s


# ---------------------------------------------------------------------------
# carillon.ans


def csi(*params, final):
    return b"\x1b[" + ";".join(str(p) for p in params).encode() + final.encode()


class Ansi(Stream):
    def at(self, row, col):
        return self.raw(csi(row, col, final="H"))

    def sgr(self, *codes):
        return self.raw(csi(*codes, final="m"))

    def put(self, row, col, codes, s):
        return self.at(row, col).sgr(*codes).text(s)


BELL = ["  ▄█▄  ", " █████ ", "███████", "▀▀▀█▀▀▀"]
BELL_COLS = [19, 31, 43, 55]
BELL_ROW = 7
# Westminster quarters: the four bells are G sharp, F sharp, E and low B.
BELL_NOTES = ["O3G#", "O3F#", "O3E", "O2B"]
CHANGES = [[0, 1, 2, 3], [2, 0, 1, 3], [2, 1, 0, 2], [0, 2, 1, 3], [3, 1, 0, 2]]
INSIDE = (16, 64)  # the tower's inside, between its walls


def bell(s, k, lit):
    codes = (0, 1, 33) if lit else (0, 33)
    for i, line in enumerate(BELL):
        s.put(BELL_ROW + i, BELL_COLS[k], codes, line)
    spark = "*" if lit else " "
    s.put(BELL_ROW + 1, BELL_COLS[k] - 2, (1, 37), spark)
    s.put(BELL_ROW + 1, BELL_COLS[k] + 8, (1, 37), spark)


def centred(s, row, codes, text):
    width = INSIDE[1] - INSIDE[0] + 1
    s.put(row, INSIDE[0], codes, text.center(width))


def carillon():
    s = Ansi()
    s.sgr(0).raw(csi(2, final="J"))

    # Sky, clouds, the ground.
    for row in range(1, 25):
        s.at(row, 1).sgr(0, 44 if row <= 20 else 42).raw(csi(2, final="K"))
    for row, col, cloud in [(2, 3, " ▄▄██▄ "), (3, 2, "▀▀▀▀▀▀▀▀"), (5, 70, "▄██▄▄"),
                            (6, 68, "▀▀▀▀▀▀▀▀")]:
        s.put(row, col, (0, 1, 37, 44), cloud)
    for row in range(21, 25):
        s.at(row, 1).sgr(0, 1, 32, 42)
        s.text(("░ ▒  ░   ▒ ░  " * 6)[row % 5: row % 5 + 80][:79])

    # The tower: a stepped red roof, stone walls, a beam for the bells.
    for row, width in [(1, 9), (2, 31), (3, 55)]:
        s.put(row, 41 - width // 2, (0, 31, 44), "▄" + "█" * (width - 2) + "▄")
    for row in range(4, 21):
        s.put(row, 14, (0, 37, 40), "▓▓").put(row, 65, (0, 37, 40), "▓▓")
        s.at(row, INSIDE[0]).sgr(0, 40).text(" " * (INSIDE[1] - INSIDE[0] + 1))
    centred(s, 4, (0, 1, 33, 41), "T H E   C A R I L L O N")
    s.put(5, INSIDE[0], (0, 37, 40), "▀" * (INSIDE[1] - INSIDE[0] + 1))
    for k in range(4):
        s.put(6, BELL_COLS[k] + 3, (0, 33, 40), "│")
        bell(s, k, False)
        s.put(12, BELL_COLS[k], (0, 36, 40), ["G sharp", "F sharp", "   E   ", " low B "][k])
    s.put(20, 12, (0, 37, 42), "▄" * 57)
    s.wait(720)

    # The quarters: each bell lights while it sounds.
    centred(s, 15, (0, 1, 36, 40), "The Westminster quarters")
    s.wait(360)
    s.music("T100 L4 ML", tempo_after=100)
    for n, change in enumerate(CHANGES):
        for i, k in enumerate(change):
            bell(s, k, True)
            last = i == len(change) - 1
            s.music(BELL_NOTES[k] + ("2." if last else ""), tempo_after=100)
            bell(s, k, False)
        s.put(17, 22 + n * 9, (0, 1, 33, 40), "♦").wait(180)

    # The hour: three strokes of the great bell, staccato and slow.
    centred(s, 15, (0, 1, 36, 40), "...and three o'clock")
    for stroke in range(3):
        s.put(17, 22 + stroke * 18, (0, 1, 37, 40), "DONG!")
        s.music("T60 MS O1 E2", tempo_after=60)
        s.wait(90)

    # The music box: a tune in four lines, each lit while it plays.
    for row in range(13, 20):
        s.at(row, INSIDE[0]).sgr(0, 40).text(" " * (INSIDE[1] - INSIDE[0] + 1))
    centred(s, 13, (0, 1, 35, 40), "♫  the music box  ♫")
    box = [
        ("Freude, schöner Götterfunken,", "O4 E E F G G F E D C C D E E4. D8 D2"),
        ("Tochter aus Elysium,", "E E F G G F E D C C D E D4. C8 C2"),
        ("wir betreten feuertrunken,", "D D E C D E8 F8 E C D E8 F8 E D C D O3 G2"),
        ("Himmlische, dein Heiligtum!", "O4 E E F G G F E D C C D E D4. C8 C2"),
    ]
    s.music("T132 L4 MN", tempo_after=132)
    for i, (words, tune) in enumerate(box):
        centred(s, 15 + i, (0, 1, 37, 40), words)
        s.music(tune, tempo_after=132)
        centred(s, 15 + i, (0, 36, 40), words)
        s.wait(90)

    # Finale: an arpeggio up, legato and quick, and all four bells at once.
    for k in range(4):
        bell(s, k, True)
    s.music("T200 L16 ML O3 C E G O4 C E G O5 C4 MN", tempo_after=200)
    for k in range(4):
        bell(s, k, False)
    s.put(23, 32, (0, 1, 33, 42), "~ good night ~")
    s.at(24, 1).sgr(0)
    return s


if __name__ == "__main__":
    harbour().save("harbour.avt")
    carillon().save("carillon.ans")
