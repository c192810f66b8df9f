#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the seven screen images of the application generator.

Writes assets/screens/*.bin: 80x25 raw character/attribute pairs (4000 bytes), the
format text-mode art editors open. The build embeds those files; run this only to
change the art:

    python3 tools/screens/make_screens.py [output-dir]
    python3 tools/screens/make_screens.py --fields

The second prints the field brackets the forms are drawn with, one a line: the form
("common" for the fields every form has), the field number, the column of its first cell,
its row and width. The tests hold the program's field table against it.

Each screen is composed in layers: free artwork (logos from the pixel fonts below,
frames, shading), then the fixed texts and field brackets the program writes over.
"""

import os
import sys

# Standard text colours.
BLACK, BLUE, GREEN, GREY, DARK, LBLUE, LGREEN, PINK, WHITE = 0, 1, 2, 7, 8, 9, 10, 13, 15

# Glyphs below 0x20 that Python's cp437 codec leaves as control codes.
LOW_GLYPHS = {"☺": 1, "☻": 2, "♥": 3, "♦": 4, "♣": 5, "♠": 6, "♫": 14, "☼": 15,
              "►": 16, "◄": 17, "↕": 18, "‼": 19, "¶": 20, "§": 21, "▬": 22, "↨": 23,
              "↑": 24, "↓": 25, "→": 26, "←": 27, "∟": 28, "↔": 29, "▲": 30, "▼": 31}
# Codes the console treats as controls (bell, backspace, line feed, carriage return).
FORBIDDEN = {7, 8, 10, 13}


def cp437(ch):
    if ch in LOW_GLYPHS:
        return LOW_GLYPHS[ch]
    code = ch.encode("cp437")[0]
    assert code not in FORBIDDEN, f"{ch!r} is a console control code"
    return code


def attr(fg, bg=BLACK):
    return bg << 4 | fg


class Screen:
    def __init__(self, fgs, bgs):
        self.cells = [[(0x20, attr(GREY)) for _ in range(80)] for _ in range(25)]
        self.fgs, self.bgs = set(fgs), set(bgs)

    def cell(self, col, row, code, a):
        assert 1 <= col <= 80 and 1 <= row <= 25, (col, row)
        self.cells[row - 1][col - 1] = (code, a)

    def put(self, col, row, text, fg, bg=BLACK):
        for i, ch in enumerate(text):
            self.cell(col + i, row, cp437(ch), attr(fg, bg))

    def tone(self, col, row, text, lower, upper, other=None, bg=BLACK):
        """Scene lettering: lower-case letters in one colour, the rest in another."""
        for i, ch in enumerate(text):
            if ch.islower():
                fg = lower
            elif ch.isalnum() or other is None or ch == " ":
                fg = upper
            else:
                fg = other
            self.cell(col + i, row, cp437(ch), attr(fg, bg))

    def centre(self, row, text, lower, upper, other=None, bg=BLACK):
        col = 41 - (len(text) + 1) // 2
        self.tone(col, row, text, lower, upper, other, bg)
        return col

    def art(self, col, row, lines, colours, legend):
        """Artwork as text: each character of `colours` names an attribute in `legend`."""
        for dy, (line, paint) in enumerate(zip(lines, colours)):
            assert len(line) == len(paint), (line, paint)
            for dx, (ch, key) in enumerate(zip(line, paint)):
                if key != "_":  # transparent
                    self.cell(col + dx, row + dy, cp437(ch), legend[key])

    def pixels(self, col, row, grid, shadow=None):
        """Paints a grid of pixel colours (None = empty, two pixels per cell vertically).

        A pixel tagged as shadow gives way where a cell cannot show both halves."""
        for y in range(0, len(grid), 2):
            top = grid[y]
            bottom = grid[y + 1] if y + 1 < len(grid) else [None] * len(top)
            for x, (t, b) in enumerate(zip(top, bottom)):
                if t is None and b is None:
                    continue
                self.cell(col + x, row + y // 2, *self.half_blocks(t, b, shadow))

    def half_blocks(self, t, b, shadow):
        if t == b:
            return 0xDB, attr(t)
        if t is None:
            return 0xDC, attr(b)
        if b is None:
            return 0xDF, attr(t)
        if b in self.bgs:
            return 0xDF, attr(t, b)
        if t in self.bgs:
            return 0xDC, attr(b, t)
        # Neither colour can be a background here: keep the letter, lose the shadow.
        if t == shadow:
            return 0xDC, attr(b)
        return 0xDF, attr(t)

    def check(self, name):
        for r, line in enumerate(self.cells, 1):
            for c, (code, a) in enumerate(line, 1):
                assert code not in FORBIDDEN, (name, c, r)
                assert a < 0x80, (name, c, r)
                assert a & 15 in self.fgs, (name, c, r, a)
                assert a >> 4 in self.bgs, (name, c, r, a)

    def data(self):
        return bytes(b for line in self.cells for cell in line for b in cell)


# Pixel fonts: '#' is ink. Straight letters are drawn; the diagonals are computed.

BIG_K = [
    "#####............",
    "#####............",
    "#####............",
    "#####............",
    "#####............",
    "#####............",
    "#####............",
    "#####......######",
    "#####.....######.",
    "#####....######..",
    "#####...######...",
    "#####..######....",
    "#####.######.....",
    "###########......",
    "############.....",
    "#####..######....",
    "#####...######...",
    "#####....######..",
    "#####.....######.",
    "#####......######",
]

BIG_T = ["####################"] * 5 + [".......######......."] * 15

MINI_K = [
    "##.....",
    "##.....",
    "##...##",
    "##..##.",
    "##.##..",
    "####...",
    "#####..",
    "##.##..",
    "##..##.",
    "##...##",
]
MINI_T = ["########"] * 2 + ["...##..."] * 8

THX_T = (["..####...."] * 3 + ["##########"] * 3 + ["..####...."] * 11 +
         ["..######..", "...#######", ".....#####"])
THX_H = ["#####....#####"] * 8 + ["##############"] * 3 + ["#####....#####"] * 9
THX_A = ([".....####.....", "...########...", ".############.", "######..######"] +
         ["#####....#####"] * 5 + ["##############"] * 3 + ["#####....#####"] * 8)


def v_shape(width, height, stroke):
    """A V whose arms step in one column every two rows."""
    rows = []
    for y in range(height):
        line = ["."] * width
        for x in range(y // 2, y // 2 + stroke):
            line[x] = "#"
        for x in range(width - 1 - y // 2 - stroke + 1, width - y // 2):
            line[x] = "#"
        rows.append("".join(line))
    return rows


def n_shape(width, height, stroke):
    rows = []
    gap = width - 2 * stroke
    for y in range(height):
        line = ["#"] * stroke + ["."] * gap + ["#"] * stroke
        for g in range(gap):
            if (y - 2 * gap) / 2 <= g <= y / 2:
                line[stroke + g] = "#"
        rows.append("".join(line))
    return rows


def x_shape(width, height, stroke):
    rows = []
    for y in range(height):
        line = ["."] * width
        left = round(y * (width - stroke) / (height - 1))
        for x in range(left, left + stroke):
            line[x] = "#"
            line[width - 1 - x] = "#"
        rows.append("".join(line))
    return rows


def word(letters, gap):
    """Sets letters side by side into one bitmap."""
    height = max(len(l) for l in letters)
    rows = []
    for y in range(height):
        parts = [l[y] if y < len(l) else "." * len(l[0]) for l in letters]
        rows.append(("." * gap).join(parts))
    return rows


def shade(bitmap, ramp, shadow=None, offset=(1, 1)):
    """Colours a bitmap row by row from `ramp`, with an optional drop shadow."""
    height, width = len(bitmap), len(bitmap[0])
    dx, dy = offset
    grid = [[None] * (width + dx) for _ in range(height + dy)]
    if shadow is not None:
        for y, line in enumerate(bitmap):
            for x, ch in enumerate(line):
                if ch == "#":
                    grid[y + dy][x + dx] = shadow
    for y, line in enumerate(bitmap):
        for x, ch in enumerate(line):
            if ch == "#":
                grid[y][x] = ramp[y * len(ramp) // height]
    return grid


def lettering(s, col, row, bitmap, fills, shadow=DARK, offset=(1, 1)):
    """Big letters, shaded cell row by cell row with the dither glyphs.

    fills[r] is (glyph, fg, bg) for cells of text row r that are ink in both halves;
    a cell with ink in one half only is a half block in that row's fg. The drop shadow
    (half blocks in `shadow`) fills what the letters leave empty."""
    height, width = len(bitmap), len(bitmap[0])
    dx, dy = offset

    def ink(x, y):
        return 0 <= y < height and 0 <= x < width and bitmap[y][x] == "#"

    for y in range(0, height + dy, 2):
        for x in range(width + dx):
            t, b = ink(x, y), ink(x, y + 1)
            ts, bs = ink(x - dx, y - dy), ink(x - dx, y + 1 - dy)
            glyph, fg, bg = fills[min(y // 2, len(fills) - 1)]
            if t and b:
                cell = (cp437(glyph), attr(fg, bg))
            elif t:
                cell = (0xDF, attr(fg, BLACK))
            elif b:
                cell = (0xDC, attr(fg, BLACK))
            elif ts or bs:
                cell = (0xDB if ts and bs else 0xDF if ts else 0xDC, attr(shadow))
            else:
                continue
            s.cell(col + x, row + y // 2, *cell)


# ---------------------------------------------------------------------------------------
# Title

MENU_ROWS = [("a", "RTIST   "), ("c", "ODER    "), ("c", "OMPOSER "), ("c", "OURIER  ")]


def title_screen():
    s = Screen(fgs={BLUE, GREY, DARK, LBLUE, WHITE}, bgs={BLACK, BLUE, GREY})

    # Row 1: the title bar.
    for c in range(1, 81):
        s.cell(c, 1, 0x20, attr(GREY, BLUE))
    s.art(2, 1, ["░▒▓█▌"], ["ddbbb"], {"d": attr(DARK, BLUE), "b": attr(BLUE, BLACK)})
    s.art(75, 1, ["▐█▓▒░"], ["bbbdd"], {"d": attr(DARK, BLUE), "b": attr(BLUE, BLACK)})
    s.centre(1, "kELViTAR aPPLiCATi0N gENERAT0R  ·  v1.0", GREY, WHITE, LBLUE, bg=BLUE)
    s.cell(1, 1, 0x20, attr(GREY))
    s.cell(80, 1, 0x20, attr(GREY))  # the painter leaves this cell's colours current

    # Rows 2-14: the logo, chrome on top and deep blue below, with a dark drop shadow.
    logo = word([BIG_K, v_shape(24, 20, 5), BIG_T], 3)
    chrome = [("█", WHITE, BLACK), ("▓", WHITE, GREY), ("█", GREY, BLACK), ("▒", LBLUE, GREY),
              ("▓", LBLUE, GREY), ("█", LBLUE, BLACK), ("▒", LBLUE, BLUE), ("░", LBLUE, BLUE),
              ("█", BLUE, BLACK), ("▓", BLUE, BLACK)]
    lettering(s, 7, 3, logo, chrome)
    # Sparkles on the chrome.
    for col, row in ((11, 2), (35, 2), (64, 2), (72, 9)):
        s.put(col, row, "·", GREY)
    s.put(12, 2, "∙", WHITE)
    s.put(73, 9, "*", WHITE)

    # Under the logo: a bar fading out to both sides, then the name spelled out.
    s.art(5, 13, ["░▒▓" + "▀" * 66 + "▓▒░"], ["119" + "8" * 66 + "911"],
          {"1": attr(BLUE), "9": attr(LBLUE), "8": attr(DARK)})
    s.centre(14, "k · e · l · v · i · t · a · r", GREY, WHITE, LBLUE)

    # Row 16: the group's tag.
    tag = "──═≡  kVT · tHE kELViTAR aRT cOLLECTiVE · aNSi  aSCii  vGA  mUSiC  c0DE  ≡═──"
    col = s.centre(16, tag, GREY, WHITE, DARK)
    s.put(col + 6, 16, "kVT", LBLUE)

    # Rows 18-23: the menu frame, items in their plain look.
    blue, light = attr(BLUE), attr(LBLUE)
    s.cell(17, 18, cp437("╔"), light)
    s.cell(63, 18, cp437("╗"), light)
    s.cell(17, 23, cp437("╚"), blue)
    s.cell(63, 23, cp437("╝"), blue)
    for c in range(18, 63):
        s.cell(c, 18, cp437("═"), light if abs(c - 40) < 12 else blue)
        s.cell(c, 23, cp437("═"), blue if abs(c - 40) < 12 else attr(DARK))
    for r, a in zip(range(19, 23), (light, light, blue, blue)):
        s.cell(17, r, cp437("║"), a)
        s.cell(63, r, cp437("║"), a)
    s.tone(33, 18, "╡ jOIN kVT aS ╞", GREY, WHITE, LBLUE)
    for i, (initial, rest) in enumerate(MENU_ROWS):
        row = 19 + i
        s.put(26, row, "     " + initial, GREY)
        s.put(32, row, rest, WHITE)
        s.put(40, row, "a", GREY)
        s.put(41, row, "PPLICATION     ", WHITE)
    for i, glyph in enumerate("▓▒░"):  # rails either side of the items, lit from the middle
        for r in range(19, 23):
            s.put(19 + i, r, glyph, BLUE)
            s.put(61 - i, r, glyph, BLUE)

    s.centre(24, "uP/dOWN + eNTER  ·  oR cLiCK  ·  eSC tO qUiT", DARK, GREY, DARK)

    # Row 25: credits.
    for c in range(1, 81):
        s.cell(c, 25, 0x20, attr(DARK, GREY))
    s.centre(25, "c0DE: nULLPTR  ·  aRT: gLYPH & sHADE  ·  mUSiC: tRiTONE  ·  (c) kVT 1995",
             DARK, BLUE, DARK, bg=GREY)
    s.check("title")
    return s


# ---------------------------------------------------------------------------------------
# Forms

# Field layouts of the form (column of the first cell, row, width), as the form page has them.
COMMON_LAYOUT = {
    1: (11, 3, 20), 2: (43, 3, 2), 3: (58, 3, 21), 4: (18, 4, 13), 5: (66, 4, 13),
    6: (18, 5, 13), 7: (56, 5, 23), 8: (29, 6, 2), 9: (77, 6, 2), 10: (18, 7, 13),
    11: (59, 7, 20), 12: (54, 8, 25), 13: (44, 10, 35), 14: (30, 11, 1), 15: (53, 11, 26),
    16: (18, 12, 13), 17: (59, 12, 20),
}
PHONE_FIELDS = {4, 5, 16}
COMMON_LABELS = {
    1: "hANDLE", 2: "aBBREVAT.", 3: "rEAL nAME", 4: "vOICE pHONE #:", 5: "dATA pHONE #:",
    6: "cITY, (sTATE)", 7: "cOUNTRY", 8: "aGE", 9: "yEARS oF bBSing", 10: "cOMPUTER tYPE",
    11: "mODEM tYPE", 12: "yOUR e-mAIL aND/oR bBS wHERE yOU cAN bE cONTACTED",
    13: "oTHER cOOL gROUPS yOU hAVE bEEN/aRE iN", 14: "dO yOU rUN bBS  (Y/N)",
    15: "bBS nAME", 16: "bBS nUMBER:", 17: "oTHER bBS iNfO",
}
# Fields whose label starts the row; the others sit just left of their bracket.
LEFT_LABELS = {1, 4, 6, 8, 10, 12, 13, 14, 16}

FORMS = {
    "artist": dict(
        title="aRTIST aPPLIFICATION",
        fields={18: (41, 14, 22, "hOW lONG hAVE yOU bEEN aRTIST"),
                19: (41, 15, 22, "tYPE oF aRT yOU dRAW (eg.aNS/aSC/vGA)"),
                20: (41, 16, 22, "hOW lONG dO yOU sPEND oN oNE wORK"),
                21: (41, 17, 22, "lARGEST pIC yOU hAVE mADE"),
                22: (41, 19, 1, "dO yOU pROGRAM (Y/N)"),
                23: (41, 20, 38, "wHICH lANGUAGES yOU cAN dEAL wITH")},
        separator=18, bottom=21, instructions=(23, 24), second_col=21,
        emblem=(65, 14, ["▄▀▀▀▀▀▀▀▀▀▀▀▄", "█ ░▒▓███▓▒░ █", "█ aNSi·vGA  █", "▀▄▄▄▄▄▄▄▄▄▄▄▀"],
                ["8888888888888", "8 dPPwWwPPd 8", "8 PwwPdPww  8", "8888888888888"])),
    "coder": dict(
        title="cODER aPPLIFICATION",
        fields={18: (36, 14, 31, "dO yOU cODE wITH pPLC"),
                19: (36, 15, 31, "aLL lANGUAGES yOU cAN cODE wITH"),
                20: (4, 17, 63, None)},
        label_rows={20: (16, "tYPES oF eFFECTS yOU cAN cODE (eg.music, scroll, etc.)")},
        separator=18, bottom=19, instructions=(21, 22), second_col=21,
        emblem=(69, 14, ["┌────────┐", "│ mov ax │", "│ int 10h│", "└────────┘"],
                ["8888888888", "8 wwwwww 8", "8 wwwwPPP8", "8888888888"])),
    "composer": dict(
        title="cOMPOSER aPPLIFICATION",
        fields={18: (41, 14, 22, "hOW lONG hAVE yOU bEEN cOMPOSING"),
                19: (41, 15, 22, "tYPE oF mUSIC yOU cOMPOSE (eg.techno)"),
                20: (41, 16, 22, "hOW lONG dO yOU sPEND oN oNE sONG"),
                21: (41, 18, 1, "dO yOU pROGRAM (Y/N)"),
                22: (41, 19, 38, "wHICH lANGUAGES yOU cAN dEAL wITH")},
        separator=17, bottom=20, instructions=(22, 23), second_col=21,
        emblem=(65, 14, ["═╤═╤═╤═╤═╤═╤═", " ♫  ♫   ♫  ♫", "─┴─┴─┴─┴─┴─┴─"],
                ["8888888888888", "_P__w___P__w", "8888888888888"])),
    "courier": dict(
        title="cOURIER aPPLIFICATION",
        fields={18: (42, 14, 22, "cAN yOU dEAL wITH lONG dISTANCE cALLS"),
                19: (42, 15, 22, "hOW oFTEN yOU cAN mAKE cALLS"),
                20: (42, 17, 1, "dO yOU pROGRAM (Y/N)"),
                21: (42, 18, 37, "wHICH lANGUAGES yOU cAN dEAL wITH")},
        separator=16, bottom=19, instructions=(21, 22), second_col=22,
        emblem=(66, 14, ["░▒▓► zmodem ►", "◄ 14.4k ◄▓▒░"],
                ["8dwP wwwwww P", "P wwwww Pwd8"])),
}

EMBLEM_LEGEND = {" ": attr(GREY), "8": attr(DARK), "d": attr(DARK), "w": attr(GREY), "P": attr(PINK),
                 "W": attr(WHITE)}


def field(s, col, row, width, phone=False):
    s.put(col - 1, row, "[", GREY)
    s.put(col + width, row, "]", GREY)
    if phone:
        assert width == 13
        for i, ch in enumerate("(...)...-...."):
            s.put(col + i, row, ch, DARK if ch == "." else WHITE)
    else:
        s.put(col, row, "." * width, DARK)


def label(s, col, row, text):
    s.tone(col, row, text, PINK, GREY, DARK)


def label_for(s, col, row, text, left, gap=1):
    """Puts a label at the row's start, or right up to `gap` blanks before its bracket."""
    label(s, 3 if left else col - 1 - gap - len(text), row, text)


def separator(s, row, tag=None, dashed=False):
    s.put(1, row, "├", DARK)
    s.put(80, row, "┤", DARK)
    for c in range(2, 80):
        s.put(c, row, "─" if not dashed or c % 2 else " ", DARK)
    s.put(2, row, "─═≡", DARK)
    s.put(77, row, "≡═─", DARK)
    if tag:
        s.put(5, row, "┤", DARK)
        s.tone(6, row, f" {tag} ", PINK, WHITE)
        s.put(8 + len(tag), row, "├", DARK)


def form_screen(name):
    form = FORMS[name]
    s = Screen(fgs={GREY, DARK, PINK, WHITE}, bgs={BLACK})
    bottom = form["bottom"]

    # The frame and its title.
    s.put(1, 1, "┌" + "─" * 78 + "┐", DARK)
    heading = f"≡═╡ kVT · {form['title']} ╞═≡"
    col = s.centre(1, heading, GREY, WHITE, PINK)
    s.put(col + 4, 1, "kVT", PINK)
    s.put(col - 6, 1, "─ ─ ─", GREY)
    s.put(col + len(heading) + 1, 1, "─ ─ ─", GREY)
    for r in range(2, bottom):
        s.put(1, r, "│", DARK)
        s.put(80, r, "│", DARK)
    s.put(1, bottom, "└" + "─" * 78 + "┘", DARK)
    s.put(2, bottom, "─═≡", DARK)
    s.put(77, bottom, "≡═─", DARK)
    s.tone(60, bottom, "╡ kELViTAR '95 ╞", DARK, GREY, DARK)

    s.tone(3, 2, "aBOUT yOU", PINK, WHITE)
    s.put(13, 2, "·· ·  ·", DARK)
    s.tone(57, 2, "fiLL iN wHAT yOU cAN", DARK, GREY)
    separator(s, 9, "bBS & gROUPS")
    separator(s, 13, "yOUR sKiLLS")
    separator(s, form["separator"], dashed=True)

    for f, (col, row, width) in COMMON_LAYOUT.items():
        field(s, col, row, width, phone=f in PHONE_FIELDS)
        # The abbreviation's label has the handle's bracket right before it.
        label_for(s, col, row, COMMON_LABELS[f], f in LEFT_LABELS, gap=0 if f == 2 else 1)
    for f, (col, row, width, text) in form["fields"].items():
        field(s, col, row, width)
        if text is not None:
            label_for(s, col, row, text, left=True)
    for f, (row, text) in form.get("label_rows", {}).items():
        label(s, 3, row, text)

    ecol, erow, elines, ecolours = form["emblem"]
    s.art(ecol, erow, elines, ecolours, EMBLEM_LEGEND)

    first, second = form["instructions"]
    s.tone(18, first, "uZE tAB / sHIFt-tAB / m0UZe tO cHANGe fIELdS", GREY, WHITE, PINK)
    s.tone(form["second_col"], second, "pRE$$ pGDN tO nEXTpAGE oR eSC tO aBORT", GREY, WHITE, PINK)
    s.put(12, first, "─═≡", DARK)
    s.put(65, first, "≡═─", DARK)
    s.check(name)
    return s


# ---------------------------------------------------------------------------------------
# Free text

PROMPTS = ["1. wHY yOU wANNA jOIN kVT (rEMEMBA' tO fLATTER ;)", "2. wHAT cAN yOU gIVE tO uS",
           "3. wHAT yOU tHINK kVT cAN gIVE tO yOU", "4. rEFERENCES iF aNY"]


def free_text_screen():
    s = Screen(fgs={GREY, DARK, WHITE}, bgs={BLACK})
    s.put(1, 1, "┌" + "─" * 78 + "┐", DARK)
    s.put(2, 1, "─═≡", GREY)
    s.tone(6, 1, "╡ kVT · pAGE 2 oF 2 ╞", GREY, WHITE, DARK)
    for r in range(2, 7):
        s.put(1, r, "│", DARK)
        s.put(80, r, "│", DARK)
    s.tone(3, 2, "nOW tELL uS:", GREY, WHITE)
    for i, text in enumerate(PROMPTS):
        s.tone(3, 3 + i, text, GREY, WHITE, DARK)
        s.put(3, 3 + i, text[0], DARK)

    mini = word([MINI_K, v_shape(9, 10, 2), MINI_T], 1)
    s.pixels(53, 2, shade(mini, [WHITE] * 4 + [GREY] * 4 + [DARK] * 2))

    # The writing frame: sides only near its corners, so the text area reads as open paper.
    s.put(1, 7, "├" + "─" * 78 + "┤", DARK)
    s.put(60, 7, "╡ wRiTE bELOW ╞", DARK)
    s.tone(62, 7, "wRiTE bELOW", GREY, WHITE)
    s.put(1, 23, "└" + "─" * 78 + "┘", DARK)
    s.put(2, 23, "─═≡", GREY)
    s.put(77, 23, "≡═─", GREY)
    for r, fg in zip((8, 9, 10, 20, 21, 22), (GREY, DARK, DARK, DARK, DARK, GREY)):
        s.put(1, r, "│", fg)
        s.put(80, r, "│", fg)
    for r in range(8, 23):
        for c in range(2, 80):
            s.cell(c, r, 0x20, attr(WHITE))

    s.tone(15, 24, "pRESS aLT-$ tO sAVE aND pGUP tO rETURN tO aPPLY", GREY, WHITE, DARK)
    s.put(9, 24, "─═≡", DARK)
    s.put(64, 24, "≡═─", DARK)
    s.check("freetext")
    return s


# ---------------------------------------------------------------------------------------
# Final page

def final_screen():
    s = Screen(fgs={GREEN, GREY, DARK, LGREEN, WHITE}, bgs={BLACK, GREEN})

    # Rows 1-11: thanks, lit from above, with a dark shadow.
    letters = word([THX_T, THX_H, THX_A, n_shape(14, 20, 5), x_shape(14, 20, 5)], 2)
    grass = [("▓", WHITE, GREEN), ("█", LGREEN, BLACK), ("█", LGREEN, BLACK), ("▓", LGREEN, GREEN),
             ("▒", LGREEN, GREEN), ("░", LGREEN, GREEN), ("█", GREEN, BLACK), ("█", GREEN, BLACK),
             ("▓", GREEN, BLACK), ("▒", GREEN, BLACK)]
    lettering(s, 3, 1, letters, grass)
    s.cell(80, 1, 0x20, attr(GREY))

    # Row 12: the ribbon under the lettering.
    s.art(2, 12, ["░▒▓" + "▀" * 22 + "▐"], ["ggg" + "L" * 22 + "g"],
          {"g": attr(GREEN), "L": attr(LGREEN)})
    s.art(52, 12, ["▌" + "▀" * 23 + "▓▒░"], ["g" + "L" * 23 + "ggg"],
          {"g": attr(GREEN), "L": attr(LGREEN)})
    s.put(28, 12, " ", GREY, GREEN)
    s.put(29, 12, " ", GREY, GREEN)
    s.tone(30, 12, "f0R fILLING oUR aPPLY", LGREEN, WHITE, bg=GREEN)
    s.put(51, 12, " ", GREY, GREEN)

    # Rows 13-15: a dotted rule and the credits note.
    s.put(6, 13, "·  ·  ∙ ·" + " " * 52 + "· ∙  ·  ·", DARK)
    s.centre(14, "tHE kELViTAR aPPLiCATi0N gENERAT0R · c0DE bY nULLPTR · aRT bY gLYPH",
             GREEN, GREY, DARK)
    s.centre(15, "mUSiC bY tRiTONE · sHOUTS tO aLL wHO sENT uS sOMETHiNG NiCE", GREEN,
             GREY, DARK)

    # Rows 16-22: the frame with what to do next.
    s.put(1, 16, "╔" + "═" * 78 + "╗", GREEN)
    s.tone(5, 16, "╡ nEXT sTEP ╞", GREEN, WHITE, GREEN)
    s.tone(58, 16, "╡ kVT wHQ sAYS ╞", GREEN, WHITE, GREEN)
    for r in range(17, 22):
        s.put(1, r, "║", GREEN)
        s.put(80, r, "║", GREEN)
    s.put(1, 22, "╚" + "═" * 78 + "╝", GREEN)
    s.tone(30, 22, "╡ sEE yOU iN tHE sCENE ╞", DARK, GREY, GREEN)

    s.tone(4, 17, "nOW pACK", LGREEN, WHITE)
    s.tone(25, 17, "wITH aT lEAST 3 mASTER pIECES oF yARS (n0T c0URIER$)", LGREEN, WHITE, GREY)
    s.tone(15, 18, "nAME zIP/aRJ aS", LGREEN, WHITE, GREY)
    s.tone(48, 18, "aND sEND e-mAIL tO", LGREEN, WHITE, GREY)
    contact = "tHE vOiD bBS +1-555-0142  ∙  apply@kelvitar.example  ∙  fIDO 2:555/23"
    col = s.centre(19, contact, LGREEN, WHITE, GREEN)
    s.put(col + contact.index("apply"), 19, "apply@kelvitar.example", WHITE)
    s.tone(8, 20, "aND pUT yAR zIP/aRJ aS aTTACH aND wE wILL cONTACT yOU aND tELL yOU",
           LGREEN, WHITE, GREY)
    s.tone(29, 21, "wHAT wE tHINK bOUT' yOU", LGREEN, WHITE, GREY)

    s.check("final")
    return s


SCREENS = {
    "title": title_screen,
    "artist": lambda: form_screen("artist"),
    "coder": lambda: form_screen("coder"),
    "composer": lambda: form_screen("composer"),
    "courier": lambda: form_screen("courier"),
    "freetext": free_text_screen,
    "final": final_screen,
}


def field_table():
    lines = [f"common {f} {col} {row} {width}" for f, (col, row, width) in COMMON_LAYOUT.items()]
    for name, form in FORMS.items():
        for f, (col, row, width, _) in form["fields"].items():
            lines.append(f"{name} {f} {col} {row} {width}")
    return "\n".join(lines) + "\n"


def main():
    if sys.argv[1:] == ["--fields"]:
        sys.stdout.write(field_table())
        return
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "screens")
    os.makedirs(out, exist_ok=True)
    for name, build in SCREENS.items():
        data = build().data()
        assert len(data) == 4000
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
