# SPDX-License-Identifier: GPL-2.0-or-later
"""The score of "Zun Groove", the title music: A minor, 125 BPM, four rows to a beat.

Every pattern is four bars of 16 rows, one chord to a bar. Bass and arpeggio lines are laid
over the chords by the generator; the lead and the drums are written out here.

Tokens, separated by blanks, one per row:
  .        nothing new on this row
  A-2      a note (octaves 1-3), C#3 a sharp
  A-2:4A3  a note with an effect (hex: command and parameter); ":4A3" alone is the effect only
  ^        cut the note (EC0)
  K S H h  kick, snare, hat, soft hat (drum channel only)
"""

TITLE = "zun groove"
SPEED = 6  # ticks per row; the tempo stays at 125

# Chords: root and quality ("m" minor, "M" major).
VERSE = [("A", "m"), ("F", "M"), ("C", "M"), ("G", "M")]
BRIDGE = [("D", "m"), ("G", "M"), ("E", "m"), ("A", "m")]

# Bass grooves over a bar: R root, O root an octave up, F the fifth.
BASS_GROOVES = {
    "drive": "R . O . R . O R . R O . R . O .",
    "pump": "R . O R . R O . R . O R . R F O",
    "half": "R . . . . . . . O . . . F . . .",
    "rest": ". . . . . . . . . . . . . . . .",
}

# Arpeggio styles over a bar: "x" a chord note with its arpeggio, "a" the arpeggio only.
ARP_STYLES = {
    "quarter": "x a a a x a a a x a a a x a a a",
    "pulse": "x a x a a x a x x a x a a x a x",
    "rest": ". . . . . . . . . . . . . . . .",
}

DRUMS = {
    "intro": "K . h . . . h . K . h . . . h .",
    "beat": "K . H . S . H . K . K . S . H h",
    "beat2": "K . H . S . H K . K H . S . H S",
    "fill": "K . H . S . S . K S . S S S S S",
    "hats": "h . H . h . H . h . H . h . H h",
    "rest": ". . . . . . . . . . . . . . . .",
}

LEADS = {
    "rest": [". . . . . . . . . . . . . . . ."] * 4,
    "themeA": [
        "E-3 . . . . . . :443 D-3 . C-3 . D-3 . . :443",
        "C-3 . . . . :443 A-2 . C-3 . . . F-3 . . :443",
        "E-3 . . . . . . :443 G-3 . . . E-3 . D-3 .",
        "D-3 . . . . . . :444 :444 :444 :444 ^ B-2 . D-3 .",
    ],
    "themeB": [
        "A-3 . . . G-3 . E-3 . . . A-3 . G-3 . E-3 .",
        "F-3 . . . E-3 . C-3 . . . A-2 . C-3 . F-3 .",
        "G-3 . . . E-3 . C-3 . . . E-3 . G-3 . C-3 .",
        "B-2 . . . D-3 . G-3 . . . . :444 :444 ^ . .",
    ],
    "bridge": [
        "F-3 . . . . . . :343 :343 :343 E-3 . D-3 . . .",
        "D-3 . . . . . . :343 :343 :343 B-2 . . . D-3 .",
        "G-3 . . . . . . :343 E-3 . . . B-2 . E-3 .",
        "E-3 . . . . . . :444 :444 :444 :444 :444 ^ . . .",
    ],
    "rise": [
        "A-2 . D-3 . F-3 . A-3 . . . G-3 . F-3 . E-3 .",
        "D-3 . G-3 . B-2 . D-3 . . . G-3 . F-3 . D-3 .",
        "E-3 . G-3 . B-2 . E-3 . . . G-3 . F#3 . E-3 .",
        "C-3 . E-3 . A-3 . . :444 :444 :444 :444 :444 ^ . . .",
    ],
    "themeHigh": [
        "E-3 . A-3 . C-3 . . :443 D-3 . C-3 . D-3 . E-3 .",
        "C-3 . F-3 . A-2 . . :443 C-3 . . . F-3 . A-3 .",
        "G-3 . E-3 . C-3 . . :443 G-3 . . . E-3 . D-3 .",
        "D-3 . . . B-2 . G-2 . B-2 . D-3 . G-3 . F-3 .",
    ],
    "ending": [
        "E-3 . . . . . . :443 D-3 . C-3 . D-3 . . :443",
        "C-3 . . . . :443 A-2 . C-3 . . . F-3 . . :443",
        "E-3 . . . G-3 . . . C-3 . . . E-3 . G-3 .",
        "B-2 . . . . . . :444 :444 :444 :444 ^ . . . .",
    ],
}

# One entry per pattern: chords, then per bar the bass groove, arpeggio style and drums,
# then the lead line.
PATTERNS = [
    # 0 intro: bass and kick, room to breathe before the loop comes round again
    dict(chords=VERSE, bass=["half", "half", "drive", "drive"], arp=["rest"] * 4,
         drums=["intro", "intro", "intro", "beat"], lead="rest"),
    # 1 the groove arrives
    dict(chords=VERSE, bass=["drive"] * 4, arp=["quarter"] * 4,
         drums=["beat", "beat", "beat", "beat2"], lead="rest"),
    # 2 theme
    dict(chords=VERSE, bass=["drive"] * 4, arp=["quarter"] * 4,
         drums=["beat", "beat", "beat", "beat2"], lead="themeA"),
    # 3 answer, with a fill into the bridge
    dict(chords=VERSE, bass=["pump"] * 4, arp=["pulse"] * 4,
         drums=["beat", "beat2", "beat", "fill"], lead="themeB"),
    # 4 bridge: no kick, long notes
    dict(chords=BRIDGE, bass=["half"] * 4, arp=["quarter"] * 4,
         drums=["hats", "hats", "hats", "hats"], lead="bridge"),
    # 5 bridge again, building
    dict(chords=BRIDGE, bass=["drive", "drive", "pump", "pump"], arp=["pulse"] * 4,
         drums=["beat", "beat", "beat2", "fill"], lead="rise"),
    # 6 theme up high
    dict(chords=VERSE, bass=["pump"] * 4, arp=["pulse"] * 4,
         drums=["beat", "beat2", "beat", "beat2"], lead="themeHigh"),
    # 7 ending, handing back to the intro
    dict(chords=VERSE, bass=["drive", "drive", "drive", "half"], arp=["quarter"] * 3 + ["rest"],
         drums=["beat", "beat", "beat2", "fill"], lead="ending"),
]

ORDER = [0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7]
