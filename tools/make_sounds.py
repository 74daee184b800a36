#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Build the game's music (MIDI) and sound effects (WAV) from our own sources.

Usage, from the repository root:

    python3 tools/make_sounds.py           # write sounds/*.mid and sounds/*.wav
    python3 tools/make_sounds.py --check   # also render each MIDI file with the
                                           # fluidsynth CLI (when installed) and
                                           # print length, peak and RMS levels

Inputs:  art/music/*.tune    one tune per file, in the notation described below
         EFFECTS             sound effect recipes, further down in this file
Outputs: sounds/music.mid sounds/music2.mid sounds/timeup.mid sounds/win.mid
         sounds/Bum.wav sounds/intro1.wav sounds/intro2.wav sounds/intro3.wav

Only the Python 3 standard library is used, and the output is the same, byte
for byte, on every run (noise comes from seeded generators).


Tune notation (art/music/*.tune)
================================
Blank lines are ignored; '#' at the start of a line or after a space starts a
comment ('C#4' is a note, not a comment).

Header lines:
    title  TEXT           name written into the MIDI file
    out    FILE           output file name inside sounds/
    tempo  BPM            quarter notes per minute at the start
    meter  4/4            time signature (every section counts in these bars)
    ppq    480            ticks per quarter note
    master 1.0            factor applied to every part's volume (CC7)
    tail   1              beats of silence kept after the last note ends,
                          so that releases and reverb are heard
    part NAME ch=N prog=P vol=V pan=P vel=V gate=G rev=R cho=C transpose=T
                          one MIDI track and channel; ch=10 is the drum kit
                          (prog then picks the kit).  gate = fraction of a
                          note's written length that sounds.  rev/cho are
                          reverb/chorus sends (CC91/CC93).  In a drum part,
                          DRUM=N (e.g. BD=+20 TD=-25) shifts the velocity of
                          that drum, to balance the kit.
    def NAME = TEXT       text macro, used as $NAME
    def NAME(a,b) = TEXT  macro with arguments: {a} and {b} in TEXT are
                          replaced, used as $NAME(x,y)
    section NAME bars=N [tempo=BPM]
      PART: NOTES         notes for a part; several lines for the same part
                          are joined in order
      PART.KEY: GRID      step grid for one drum (or one pitch) of a part,
                          one character per sixteenth note
    end
    play NAME NAME+2 ...  order of sections; '+N'/'-N' transposes the pitched
                          parts of that section by N semitones

Every part (and every grid) given in a section must fill exactly its `bars`
bars; a part not given is silent in that section.

Notes:
    C4/8     pitch and length: C4 is middle C (MIDI 60); sharps '#', flats 'b'
             (Eb4, F#3).  Length /1 whole, /2, /4, /8, /16, /32; a dot
             adds half ('/4.'), 't' makes a triplet ('/8t'), '+' ties lengths
             ('/2+8').  Without '/len' the previous length is used.
    r/4      rest
    <C4 E4 G4>/2   chord
    BD SD HH ...   drum names (in a drum part), see DRUMS below
    suffixes: '!' accent (+16 velocity), '?' soft (-24), "'" staccato
             (half the gate), '_' legato (full length)
    v90      velocity for the following notes
    |        bar line: checked, must fall on a bar boundary
    [ ... ]x4  repeat the bracketed text 4 times (may be nested)
Grids: 'x' hit, 'X' accent (+20), 'o' ghost (-30), '.' or '-' nothing,
       '|' bar check, 'v90' velocity; spaces are ignored.
"""

import argparse
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
from array import array
from fractions import Fraction

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MUSIC_DIR = os.path.join(ROOT, "art", "music")
OUT_DIR = os.path.join(ROOT, "sounds")
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"

# General MIDI percussion (channel 10) names usable in drum parts.
DRUMS = {
    "BK": 35,  # acoustic bass drum
    "BD": 36,  # bass drum
    "RS": 37,  # side stick
    "SD": 38,  # snare
    "CP": 39,  # hand clap
    "SE": 40,  # electric snare
    "TD": 41,  # low floor tom
    "HH": 42,  # closed hi-hat
    "TC": 45,  # low tom
    "PH": 44,  # pedal hi-hat
    "OH": 46,  # open hi-hat
    "TB": 48,  # high-mid tom
    "CY": 49,  # crash cymbal
    "TA": 50,  # high tom
    "RD": 51,  # ride cymbal
    "CH": 52,  # china cymbal
    "RB": 53,  # ride bell
    "TM": 54,  # tambourine
    "SP": 55,  # splash cymbal
    "CB": 56,  # cowbell
    "CZ": 57,  # crash cymbal 2
    "WB": 76,  # high wood block
}

NOTE_RE = re.compile(r"^([A-G])(#|b)?(-?\d)$")
PITCH_CLASS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


class TuneError(Exception):
    pass


# ---------------------------------------------------------------------------
# Tune parsing
# ---------------------------------------------------------------------------

class Part:
    def __init__(self, name, opts, where):
        self.name = name
        known = {"ch", "prog", "vol", "pan", "vel", "gate", "rev", "cho", "transpose"}
        self.drum_vel = {}  # drum note -> velocity offset (drum parts only)
        for k in opts:
            if k in DRUMS and int(opts.get("ch", 1)) == 10:
                self.drum_vel[DRUMS[k]] = int(opts[k])
            elif k not in known:
                raise TuneError("%s: unknown part option %r" % (where, k))
        self.ch = int(opts.get("ch", 1))
        if not 1 <= self.ch <= 16:
            raise TuneError("%s: channel must be 1..16" % where)
        self.drums = self.ch == 10
        self.prog = int(opts.get("prog", 0))
        self.vol = int(opts.get("vol", 100))
        self.pan = int(opts.get("pan", 64))
        self.vel = int(opts.get("vel", 100))
        self.gate = float(opts.get("gate", 0.9))
        self.rev = int(opts.get("rev", 40))
        self.cho = int(opts.get("cho", 0))
        self.transpose = int(opts.get("transpose", 0))


class Section:
    def __init__(self, name, bars, tempo, where):
        self.name = name
        self.bars = bars
        self.tempo = tempo
        self.where = where
        self.lines = {}  # (part, key or None) -> list of (text, where)


class Tune:
    def __init__(self, path):
        self.path = path
        self.title = os.path.splitext(os.path.basename(path))[0]
        self.out = None
        self.tempo = 120.0
        self.meter = (4, 4)
        self.ppq = 480
        self.master = 1.0
        self.tail = Fraction(1)
        self.parts = {}
        self.defs = {}
        self.sections = {}
        self.play = []

    @property
    def bar_ticks(self):
        num, den = self.meter
        return self.ppq * 4 * num // den


def strip_comment(line):
    return re.sub(r"(^|\s)#.*$", "", line).strip()


def parse_opts(words, where):
    opts = {}
    for w in words:
        if "=" not in w:
            raise TuneError("%s: expected key=value, got %r" % (where, w))
        k, v = w.split("=", 1)
        opts[k] = v
    return opts


def parse_tune(path):
    tune = Tune(path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    section = None
    for lineno, raw in enumerate(lines, 1):
        where = "%s:%d" % (os.path.relpath(path, ROOT), lineno)
        line = strip_comment(raw)
        if not line:
            continue
        if section is not None:
            if line == "end":
                section = None
                continue
            m = re.match(r"^(\w+)(?:\.([\w#-]+))?\s*:\s*(.*)$", line)
            if not m:
                raise TuneError("%s: expected 'PART: notes' or 'end'" % where)
            part, key, text = m.group(1), m.group(2), m.group(3)
            if part not in tune.parts:
                raise TuneError("%s: unknown part %r" % (where, part))
            section.lines.setdefault((part, key), []).append((text, where))
            continue
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "title":
            tune.title = rest
        elif word == "out":
            tune.out = rest
        elif word == "tempo":
            tune.tempo = float(rest)
        elif word == "meter":
            num, den = rest.split("/")
            tune.meter = (int(num), int(den))
        elif word == "ppq":
            tune.ppq = int(rest)
        elif word == "master":
            tune.master = float(rest)
        elif word == "tail":
            tune.tail = Fraction(rest)
        elif word == "part":
            words = rest.split()
            name = words[0]
            if name in tune.parts:
                raise TuneError("%s: part %r defined twice" % (where, name))
            p = Part(name, parse_opts(words[1:], where), where)
            for other in tune.parts.values():
                if other.ch == p.ch:
                    raise TuneError("%s: channel %d already used by %r" % (where, p.ch, other.name))
            tune.parts[name] = p
        elif word == "def":
            m = re.match(r"^(\w+)(?:\(([\w,\s]*)\))?\s*=\s*(.*)$", rest)
            if not m:
                raise TuneError("%s: expected 'def NAME = text'" % where)
            args = [a.strip() for a in m.group(2).split(",")] if m.group(2) else None
            tune.defs[m.group(1)] = (args, m.group(3))
        elif word == "section":
            words = rest.split()
            opts = parse_opts(words[1:], where)
            if "bars" not in opts:
                raise TuneError("%s: section needs bars=N" % where)
            tempo = float(opts["tempo"]) if "tempo" in opts else None
            section = Section(words[0], int(opts["bars"]), tempo, where)
            if section.name in tune.sections:
                raise TuneError("%s: section %r defined twice" % (where, section.name))
            tune.sections[section.name] = section
        elif word == "play":
            for w in rest.split():
                m = re.match(r"^(\w+?)([+-]\d+)?$", w)
                if not m or m.group(1) not in tune.sections:
                    raise TuneError("%s: unknown section %r" % (where, w))
                tune.play.append((m.group(1), int(m.group(2) or 0)))
        else:
            raise TuneError("%s: unknown directive %r" % (where, word))
    if section is not None:
        raise TuneError("%s: section %r has no 'end'" % (path, section.name))
    if not tune.out:
        raise TuneError("%s: missing 'out'" % path)
    if not tune.play:
        raise TuneError("%s: missing 'play'" % path)
    return tune


def expand(text, tune, where):
    """Expand macros and [ ... ]xN repeats."""
    for _ in range(100):
        call = re.search(r"\$(\w+)\(([^()]*)\)", text)
        plain = re.search(r"\$(\w+)(?![\w(])", text)
        m = call or plain
        if not m:
            break
        name = m.group(1)
        if name not in tune.defs:
            raise TuneError("%s: unknown macro $%s" % (where, name))
        params, body = tune.defs[name]
        if m is call:
            args = [a.strip() for a in m.group(2).split(",")]
            if params is None or len(args) != len(params):
                raise TuneError("%s: macro $%s takes %s arguments" % (where, name, len(params or [])))
            for p, a in zip(params, args):
                body = body.replace("{%s}" % p, a)
        elif params:
            raise TuneError("%s: macro $%s needs arguments" % (where, name))
        text = text[:m.start()] + body + text[m.end():]
    else:
        raise TuneError("%s: macros nested too deeply" % where)
    while True:
        m = re.search(r"\[([^\[\]]*)\]x(\d+)", text)
        if not m:
            break
        text = text[:m.start()] + " " + " ".join([m.group(1)] * int(m.group(2))) + " " + text[m.end():]
    if "[" in text or "]" in text:
        raise TuneError("%s: unbalanced [ ]" % where)
    return text


def parse_pitch(word, part, where):
    if part.drums and word in DRUMS:
        return DRUMS[word]
    if re.fullmatch(r"n\d+", word):
        return int(word[1:])
    m = NOTE_RE.match(word)
    if not m:
        raise TuneError("%s: bad pitch %r" % (where, word))
    pc = PITCH_CLASS[m.group(1)] + {"#": 1, "b": -1, None: 0}[m.group(2)]
    return 12 * (int(m.group(3)) + 1) + pc


def parse_length(text, ppq, where):
    total = Fraction(0)
    for term in text.split("+"):
        m = re.fullmatch(r"(\d+)(\.*)(t?)", term)
        if not m or int(m.group(1)) == 0:
            raise TuneError("%s: bad length %r" % (where, text))
        base = Fraction(ppq * 4, int(m.group(1)))
        length = base
        for i in range(len(m.group(2))):
            length += base / (2 ** (i + 1))
        if m.group(3):
            length = length * Fraction(2, 3)
        total += length
    if total.denominator != 1:
        raise TuneError("%s: length %r is not a whole number of ticks" % (where, text))
    return int(total)


TOKEN_RE = re.compile(r"<[^>]*>\S*|\S+")
NOTE_TOKEN_RE = re.compile(r"^(<[^>]*>|[^/!?'_<>]+)(?:/([0-9.t+]+))?([!?'_]*)$")


def compile_notes(text, part, tune, start, where, notes, transpose):
    """Add notes of one 'PART:' line group; return the length in ticks."""
    pos = 0
    length = tune.ppq
    vel = part.vel
    for tok in TOKEN_RE.findall(text):
        if tok == "|":
            if pos % tune.bar_ticks:
                raise TuneError("%s: bar line at beat %s is not on a bar boundary"
                                % (where, Fraction(pos, tune.ppq)))
            continue
        m = re.fullmatch(r"v(\d+)", tok)
        if m:
            vel = int(m.group(1))
            continue
        m = NOTE_TOKEN_RE.match(tok)
        if not m:
            raise TuneError("%s: cannot read %r" % (where, tok))
        pitch_text, len_text, mods = m.groups()
        if len_text:
            length = parse_length(len_text, tune.ppq, where)
        if pitch_text != "r":
            words = pitch_text[1:-1].split() if pitch_text.startswith("<") else [pitch_text]
            v = vel + (16 if "!" in mods else 0) - (24 if "?" in mods else 0)
            v = max(1, min(127, v))
            gate = part.gate
            if "_" in mods:
                gate = 1.0
            if "'" in mods:
                gate = gate / 2
            sounding = max(1, int(round(length * gate)))
            for w in words:
                p = parse_pitch(w, part, where)
                if not part.drums:
                    p += part.transpose + transpose
                if not 0 <= p <= 127:
                    raise TuneError("%s: pitch %r out of range" % (where, w))
                vp = max(1, min(127, v + part.drum_vel.get(p, 0))) if part.drums else v
                notes.append((start + pos, start + pos + sounding, p, vp))
        pos += length
    return pos


def compile_grid(text, key, part, tune, start, where, notes, transpose):
    pitch = parse_pitch(key, part, where)
    if not part.drums:
        pitch += part.transpose + transpose
    step = tune.ppq // 4
    sounding = max(1, int(round(step * part.gate)))
    pos = 0
    vel = part.vel
    i = 0
    text = text.replace(" ", "")
    while i < len(text):
        c = text[i]
        i += 1
        if c == "v":
            m = re.match(r"\d+", text[i:])
            if not m:
                raise TuneError("%s: 'v' needs a number" % where)
            vel = int(m.group(0))
            i += len(m.group(0))
            continue
        if c == "|":
            if pos % tune.bar_ticks:
                raise TuneError("%s: bar line at step %d is not on a bar boundary" % (where, pos // step))
            continue
        if c in "xXo":
            v = vel + {"x": 0, "X": 20, "o": -30}[c]
            if part.drums:
                v += part.drum_vel.get(pitch, 0)
            notes.append((start + pos, start + pos + sounding, pitch, max(1, min(127, v))))
        elif c not in ".-":
            raise TuneError("%s: bad grid character %r" % (where, c))
        pos += step
    return pos


def compile_tune(tune):
    """Return (per-part note lists, tempo map, markers, end tick)."""
    notes = {name: [] for name in tune.parts}
    tempos = [(0, tune.tempo)]
    markers = []
    pos = 0
    for name, transpose in tune.play:
        sec = tune.sections[name]
        if sec.tempo is not None:
            tempos.append((pos, sec.tempo))
        markers.append((pos, name + ("%+d" % transpose if transpose else "")))
        want = sec.bars * tune.bar_ticks
        for (pname, key), chunks in sec.lines.items():
            part = tune.parts[pname]
            text = " ".join(expand(t, tune, w) for t, w in chunks)
            where = chunks[0][1]
            if key is None:
                got = compile_notes(text, part, tune, pos, where, notes[pname], transpose)
            else:
                got = compile_grid(text, key, part, tune, pos, where, notes[pname], transpose)
            if got != want:
                raise TuneError("%s: section %r part %s%s lasts %s beats, the section has %s"
                                % (where, name, pname, "." + key if key else "",
                                   Fraction(got, tune.ppq), Fraction(want, tune.ppq)))
        pos += want
    last_off = max((n[1] for ns in notes.values() for n in ns), default=0)
    end = max(pos, last_off) + int(tune.tail * tune.ppq)
    # merge tempo changes at the same tick (the later one wins)
    merged = {}
    for t, bpm in tempos:
        merged[t] = bpm
    tempos = sorted(merged.items())
    return notes, tempos, markers, end


def tempo_us(bpm):
    """Microseconds per quarter note, as written into the file."""
    return int(round(60000000 / bpm))


def ticks_to_ms(tick, tempos, ppq):
    ms = 0.0
    for i, (t, bpm) in enumerate(tempos):
        nxt = tempos[i + 1][0] if i + 1 < len(tempos) else None
        if tick <= t:
            break
        seg_end = tick if nxt is None else min(tick, nxt)
        ms += (seg_end - t) * tempo_us(bpm) / (ppq * 1000.0)
        if nxt is None or tick <= nxt:
            break
    return ms


# ---------------------------------------------------------------------------
# MIDI writing
# ---------------------------------------------------------------------------

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def track_chunk(events, end):
    """events: list of (tick, priority, bytes); priority orders events on one tick."""
    events = sorted(enumerate(events), key=lambda e: (e[1][0], e[1][1], e[0]))
    data = bytearray()
    now = 0
    for _, (tick, _, msg) in events:
        data += vlq(tick - now) + msg
        now = tick
    data += vlq(end - now) + meta(0x2F, b"")
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def build_midi(tune):
    notes, tempos, markers, end = compile_tune(tune)
    tracks = []
    cond = [(0, 0, meta(0x03, tune.title.encode("ascii", "replace"))),
            (0, 0, meta(0x01, b"Original music for Z-VORTAN 99, made by tools/make_sounds.py")),
            (0, 0, meta(0x58, bytes([tune.meter[0], int(math.log2(tune.meter[1])), 24, 8])))]
    for t, bpm in tempos:
        cond.append((t, 0, meta(0x51, struct.pack(">I", tempo_us(bpm))[1:])))
    for t, name in markers:
        cond.append((t, 1, meta(0x06, name.encode("ascii"))))
    tracks.append(track_chunk(cond, end))
    for name, part in tune.parts.items():
        ch = part.ch - 1
        vol = max(0, min(127, int(round(part.vol * tune.master))))
        ev = [(0, 0, meta(0x03, name.encode("ascii"))),
              (0, 2, bytes([0xC0 | ch, part.prog])),
              (0, 2, bytes([0xB0 | ch, 7, vol])),
              (0, 2, bytes([0xB0 | ch, 10, part.pan])),
              (0, 2, bytes([0xB0 | ch, 11, 127])),
              (0, 2, bytes([0xB0 | ch, 91, part.rev])),
              (0, 2, bytes([0xB0 | ch, 93, part.cho]))]
        for on, off, pitch, vel in notes[name]:
            ev.append((on, 3, bytes([0x90 | ch, pitch, vel])))
            ev.append((off, 1, bytes([0x80 | ch, pitch, 0])))
        tracks.append(track_chunk(ev, end))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), tune.ppq)
    last_note = max((n[1] for ns in notes.values() for n in ns), default=0)
    info = {
        "length_ms": ticks_to_ms(end, tempos, tune.ppq),
        "last_note_ms": ticks_to_ms(last_note, tempos, tune.ppq),
        "notes": sum(len(ns) for ns in notes.values()),
    }
    return header + b"".join(tracks), info


# ---------------------------------------------------------------------------
# Sound effects
# ---------------------------------------------------------------------------
# Each effect is a list of layers mixed into a stereo buffer, then optionally
# soft-clipped ('drive') and scaled so that its RMS level is 'rms_db' dBFS,
# but never so far that its peak goes above 'peak_db' dBFS (headroom for
# several sounds playing at once over the music).
#
# Common layer keys:
#   start, dur      seconds
#   gain            linear level of the layer before the final scaling
#   pan             -1 (left) .. +1 (right), or a list of (time, pan) points
#   attack, shape   rise time in seconds, and its curve (1 = linear,
#                   2 = slow start, like something approaching)
#   tau             exponential decay time constant after the attack
#   fade            linear fade to silence over the last 'fade' seconds
# Kinds:
#   tone    freq: list of (time, Hz) points, glided geometrically;
#           wave: 'sine' or 'tri'; curve: exponent shaping each glide
#   noise   filter: 'lp', 'bp' or 'hp' (state-variable filter), cutoff:
#           (time, Hz) points, q; color: 'white' or 'brown'; seed
#   bell    freq: fundamental in Hz; partials: (ratio, amplitude, decay factor)
#           list; tau: decay of the fundamental; a short bright strike is added
#   crackle count random clicks between t0 and t1 (seconds after start),
#           band-passed at 'cutoff' Hz; seed

SR = 44100

METAL = [(1.0, 1.0, 1.0), (2.0, 0.55, 0.7), (2.76, 0.45, 0.5), (3.0, 0.3, 0.55),
         (4.07, 0.3, 0.35), (5.40, 0.22, 0.25), (6.80, 0.12, 0.18)]

EFFECTS = {
    # Crash / explosion: cracking noise burst, pitched-down sine thump,
    # dark rumble that dies away, a few flying bits.
    "Bum.wav": {
        "rms_db": -16.0, "peak_db": -3.0, "drive": 1.2, "length": 1.35,
        "layers": [
            {"kind": "tone", "start": 0.0, "dur": 0.9, "wave": "sine",
             "freq": [(0, 120), (0.45, 34)], "curve": 0.5,
             "attack": 0.003, "tau": 0.22, "fade": 0.2, "gain": 1.0},
            {"kind": "noise", "start": 0.0, "dur": 0.6, "filter": "lp",
             "cutoff": [(0, 9000), (0.35, 500)], "curve": 0.6, "q": 0.7,
             "attack": 0.001, "tau": 0.07, "fade": 0.1, "gain": 0.9, "seed": 11,
             "pan": [(0, -0.2), (0.6, 0.2)]},
            {"kind": "noise", "start": 0.0, "dur": 1.2, "filter": "lp",
             "cutoff": [(0, 1800), (1.0, 140)], "curve": 0.7, "q": 0.9,
             "attack": 0.004, "tau": 0.3, "fade": 0.3, "gain": 1.2, "seed": 12,
             "pan": 0.15},
            {"kind": "noise", "start": 0.01, "dur": 1.33, "filter": "lp", "color": "brown",
             "cutoff": [(0, 260), (1.3, 70)], "q": 1.1,
             "attack": 0.03, "tau": 0.55, "fade": 0.45, "gain": 3.0, "seed": 13,
             "pan": -0.15},
            {"kind": "crackle", "start": 0.04, "dur": 0.8, "t0": 0.0, "t1": 0.55,
             "count": 34, "cutoff": 2600, "q": 1.5, "tau": 0.25, "gain": 0.8, "seed": 14},
        ],
    },
    # Title piece 1: a letter drops from the top - falling whoosh with a
    # descending whistle, ending in a thud.
    "intro1.wav": {
        "rms_db": -20.0, "peak_db": -3.0, "length": 1.25,
        "layers": [
            {"kind": "noise", "start": 0.0, "dur": 0.86, "filter": "bp",
             "cutoff": [(0, 5000), (0.8, 320)], "curve": 1.2, "q": 2.2,
             "attack": 0.74, "shape": 2.2, "tau": 0.04, "gain": 1.6, "seed": 21},
            {"kind": "tone", "start": 0.0, "dur": 0.84, "wave": "sine",
             "freq": [(0, 2100), (0.8, 330)], "curve": 1.4,
             "attack": 0.7, "shape": 1.6, "tau": 0.03, "gain": 0.22},
            {"kind": "tone", "start": 0.78, "dur": 0.47, "wave": "sine",
             "freq": [(0, 150), (0.14, 48)], "curve": 0.6,
             "attack": 0.002, "tau": 0.11, "fade": 0.12, "gain": 1.0},
            {"kind": "noise", "start": 0.78, "dur": 0.25, "filter": "lp",
             "cutoff": [(0, 2500), (0.1, 200)], "q": 0.8,
             "attack": 0.001, "tau": 0.03, "gain": 0.9, "seed": 22},
        ],
    },
    # Title piece 2: a word slides in from the left - swoosh that passes
    # from left to centre with a Doppler-like rise and fall, then a light tick.
    "intro2.wav": {
        "rms_db": -20.0, "peak_db": -3.0, "length": 0.95,
        "layers": [
            {"kind": "noise", "start": 0.0, "dur": 0.75, "filter": "bp",
             "cutoff": [(0, 500), (0.42, 3200), (0.72, 900)], "q": 1.6,
             "attack": 0.42, "shape": 1.8, "tau": 0.1, "fade": 0.15, "gain": 1.3, "seed": 31,
             "pan": [(0, -1.0), (0.5, 0.1), (0.75, 0.2)]},
            {"kind": "noise", "start": 0.0, "dur": 0.75, "filter": "hp",
             "cutoff": [(0, 3000), (0.42, 7000), (0.72, 4000)], "q": 0.7,
             "attack": 0.42, "shape": 2.0, "tau": 0.08, "fade": 0.15, "gain": 0.25, "seed": 32,
             "pan": [(0, -1.0), (0.5, 0.1), (0.75, 0.2)]},
            {"kind": "tone", "start": 0.47, "dur": 0.3, "wave": "tri",
             "freq": [(0, 1250), (0.05, 1050)],
             "attack": 0.001, "tau": 0.035, "gain": 0.35, "pan": 0.1},
            {"kind": "noise", "start": 0.47, "dur": 0.08, "filter": "bp",
             "cutoff": [(0, 2400)], "q": 2.0,
             "attack": 0.0005, "tau": 0.008, "gain": 0.6, "seed": 33, "pan": 0.1},
        ],
    },
    # Title piece 3: the last piece rises into place - rising sweep, then a
    # bright metallic two-stroke chime ("ta-daa") on a C major chord.
    "intro3.wav": {
        "rms_db": -20.0, "peak_db": -3.0, "length": 1.45,
        "layers": [
            {"kind": "noise", "start": 0.0, "dur": 0.62, "filter": "bp",
             "cutoff": [(0, 220), (0.58, 6500)], "curve": 1.3, "q": 3.0,
             "attack": 0.56, "shape": 2.0, "tau": 0.03, "gain": 1.2, "seed": 41},
            {"kind": "tone", "start": 0.0, "dur": 0.6, "wave": "tri",
             "freq": [(0, 196), (0.56, 1568)], "curve": 1.3,
             "attack": 0.54, "shape": 1.7, "tau": 0.025, "gain": 0.25},
            {"kind": "bell", "start": 0.56, "dur": 0.3, "freq": 783.99,
             "partials": METAL, "tau": 0.09, "fade": 0.1, "gain": 0.45, "pan": -0.2},
            {"kind": "bell", "start": 0.72, "dur": 0.73, "freq": 1046.5,
             "partials": METAL, "tau": 0.42, "fade": 0.25, "gain": 0.5, "pan": -0.35},
            {"kind": "bell", "start": 0.72, "dur": 0.73, "freq": 1318.5,
             "partials": METAL, "tau": 0.38, "fade": 0.25, "gain": 0.4, "pan": 0.35},
            {"kind": "bell", "start": 0.72, "dur": 0.73, "freq": 1568.0,
             "partials": METAL, "tau": 0.34, "fade": 0.25, "gain": 0.4, "pan": 0.0},
            {"kind": "tone", "start": 0.72, "dur": 0.6, "wave": "sine",
             "freq": [(0, 262)], "attack": 0.003, "tau": 0.2, "fade": 0.2, "gain": 0.35},
        ],
    },
}


def points_curve(points, n, start, geometric, curve=1.0):
    """Sample a list of (time, value) points at n samples from time 'start'.

    Between points the value glides linearly, or geometrically (for
    frequencies); 'curve' bends each glide (u ** curve)."""
    pts = sorted(points)
    out = [0.0] * n
    seg = 0
    for i in range(n):
        t = start + i / SR
        if t <= pts[0][0]:
            out[i] = pts[0][1]
            continue
        if t >= pts[-1][0]:
            out[i] = pts[-1][1]
            continue
        while pts[seg + 1][0] < t:
            seg += 1
        (t0, v0), (t1, v1) = pts[seg], pts[seg + 1]
        u = ((t - t0) / (t1 - t0)) ** curve
        out[i] = v0 * (v1 / v0) ** u if geometric else v0 + (v1 - v0) * u
    return out


def envelope(layer, n):
    attack = layer.get("attack", 0.002)
    shape = layer.get("shape", 1.0)
    tau = layer.get("tau", 1e9)
    fade = layer.get("fade", 0.0)
    dur = n / SR
    env = [0.0] * n
    for i in range(n):
        t = i / SR
        if t < attack:
            e = (t / attack) ** shape
        else:
            e = math.exp(-(t - attack) / tau)
        if fade > 0 and t > dur - fade:
            e *= max(0.0, (dur - t) / fade)
        env[i] = e
    # 1 ms ramp at both ends against clicks
    r = min(n // 2, int(0.001 * SR))
    for i in range(r):
        env[i] *= i / r
        env[n - 1 - i] *= i / r
    return env


def svf(x, cutoff, q, mode):
    """Zero-delay-feedback state variable filter with a moving cutoff."""
    k = 1.0 / q
    ic1 = ic2 = 0.0
    out = [0.0] * len(x)
    for i, v0 in enumerate(x):
        fc = min(cutoff[i], SR * 0.45)
        g = math.tan(math.pi * fc / SR)
        a1 = 1.0 / (1.0 + g * (g + k))
        a2 = g * a1
        a3 = g * a2
        v3 = v0 - ic2
        v1 = a1 * ic1 + a2 * v3
        v2 = ic2 + a2 * ic1 + a3 * v3
        ic1 = 2.0 * v1 - ic1
        ic2 = 2.0 * v2 - ic2
        if mode == "lp":
            out[i] = v2
        elif mode == "bp":
            out[i] = v1 * k  # unity gain at the centre
        else:
            out[i] = v0 - k * v1 - v2
    return out


def render_layer(layer):
    n = int(round(layer["dur"] * SR))
    kind = layer["kind"]
    if kind == "tone":
        freq = points_curve(layer["freq"], n, 0.0, True, layer.get("curve", 1.0))
        wave_kind = layer.get("wave", "sine")
        phase = 0.0
        sig = [0.0] * n
        for i in range(n):
            phase += freq[i] / SR
            phase -= math.floor(phase)
            if wave_kind == "sine":
                sig[i] = math.sin(2 * math.pi * phase)
            else:  # triangle
                sig[i] = 4 * abs(phase - 0.5) - 1
    elif kind == "noise":
        rng = random.Random(layer["seed"])
        if layer.get("color", "white") == "brown":
            b = 0.0
            src = []
            for _ in range(n):
                b = 0.985 * b + 0.15 * (rng.random() * 2 - 1)
                src.append(b)
        else:
            src = [rng.random() * 2 - 1 for _ in range(n)]
        cutoff = points_curve(layer["cutoff"], n, 0.0, True, layer.get("curve", 1.0))
        sig = svf(src, cutoff, layer.get("q", 0.707), layer.get("filter", "lp"))
    elif kind == "bell":
        f0 = layer["freq"]
        tau = layer["tau"]
        sig = [0.0] * n
        for ratio, amp, decay in layer["partials"]:
            f = f0 * ratio
            if f > SR * 0.45:
                continue
            w = 2 * math.pi * f / SR
            d = math.exp(-1.0 / (SR * tau * decay))
            a = amp
            for i in range(n):
                sig[i] += a * math.sin(w * i)
                a *= d
        # bright strike transient
        rng = random.Random(int(f0))
        strike = [rng.random() * 2 - 1 for _ in range(int(0.012 * SR))]
        strike = svf(strike, [7000.0] * len(strike), 0.8, "hp")
        for i, s in enumerate(strike):
            sig[i] += 0.5 * s * (1 - i / len(strike)) ** 2
        layer = dict(layer, attack=0.0005, tau=1e9)
    elif kind == "crackle":
        rng = random.Random(layer["seed"])
        src = [0.0] * n
        for _ in range(layer["count"]):
            t = layer["t0"] + (layer["t1"] - layer["t0"]) * rng.random() ** 1.6
            i = int(t * SR)
            amp = (rng.random() * 2 - 1) * math.exp(-t / layer["tau"])
            for j in range(int(0.002 * SR)):
                if i + j < n:
                    src[i + j] += amp * (rng.random() * 2 - 1) * (1 - j / (0.002 * SR))
        sig = svf(src, [float(layer["cutoff"])] * n, layer.get("q", 1.0), "bp")
        layer = dict(layer, attack=0.0005, tau=1e9)
    else:
        raise ValueError("unknown layer kind %r" % kind)
    env = envelope(layer, n)
    gain = layer.get("gain", 1.0)
    return [s * e * gain for s, e in zip(sig, env)]


def render_effect(fx):
    total = int(round(fx["length"] * SR))
    left = [0.0] * total
    right = [0.0] * total
    for layer in fx["layers"]:
        sig = render_layer(layer)
        start = int(round(layer["start"] * SR))
        pan = layer.get("pan", 0.0)
        pans = points_curve(pan, len(sig), 0.0, False) if isinstance(pan, list) else None
        for i, s in enumerate(sig):
            j = start + i
            if j >= total:
                break
            p = pans[i] if pans else pan
            a = (p + 1) * math.pi / 4
            left[j] += s * math.cos(a)
            right[j] += s * math.sin(a)
    drive = fx.get("drive")
    if drive:
        norm = math.tanh(drive)
        left = [math.tanh(drive * v) / norm for v in left]
        right = [math.tanh(drive * v) / norm for v in right]
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    rms = math.sqrt((sum(v * v for v in left) + sum(v * v for v in right)) / (2 * total))
    scale = min(10 ** (fx["peak_db"] / 20) / peak, 10 ** (fx["rms_db"] / 20) / rms)
    frames = array("h")
    for lv, rv in zip(left, right):
        frames.append(int(round(lv * scale * 32767)))
        frames.append(int(round(rv * scale * 32767)))
    return frames


def write_wav(path, frames):
    if sys.byteorder == "big":
        frames = array("h", frames)
        frames.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(frames.tobytes())


# ---------------------------------------------------------------------------
# Checking
# ---------------------------------------------------------------------------

def wav_levels(path):
    with wave.open(path, "rb") as w:
        n = w.getnframes()
        ch = w.getnchannels()
        rate = w.getframerate()
        data = array("h")
        data.frombytes(w.readframes(n))
    if sys.byteorder == "big":
        data.byteswap()
    peak = max(abs(v) for v in data) / 32768.0 if data else 0.0
    # audible part: up to the last sample above -60 dBFS (the fluidsynth CLI
    # keeps rendering silence for a while after the end of the MIDI file)
    quiet = 32768 * 10 ** (-60 / 20)
    last = len(data)
    while last > 0 and abs(data[last - 1]) < quiet:
        last -= 1
    last += (-last) % ch
    rms = math.sqrt(sum(v * v for v in data[:last]) / max(1, last)) / 32768.0

    def db(x):
        return 20 * math.log10(x) if x > 0 else float("-inf")
    return {"seconds": n / rate, "audible": last / ch / rate, "channels": ch,
            "peak_db": db(peak), "rms_db": db(rms),
            "clipped": sum(1 for v in data if v in (32767, -32768))}


def render_midi(mid_path, wav_path):
    subprocess.run(["fluidsynth", "-ni", "-q", "-F", wav_path, "-r", "44100",
                    SOUNDFONT, mid_path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="render MIDI with fluidsynth and print levels")
    args = ap.parse_args()
    os.makedirs(OUT_DIR, exist_ok=True)
    written = []
    try:
        for name in sorted(os.listdir(MUSIC_DIR)):
            if not name.endswith(".tune"):
                continue
            tune = parse_tune(os.path.join(MUSIC_DIR, name))
            data, info = build_midi(tune)
            path = os.path.join(OUT_DIR, tune.out)
            with open(path, "wb") as f:
                f.write(data)
            print("%-11s %9.3f ms (last note off %9.3f ms), %d notes, from art/music/%s"
                  % (tune.out, info["length_ms"], info["last_note_ms"], info["notes"], name))
            written.append(path)
    except TuneError as e:
        sys.exit("error: %s" % e)
    for name, fx in EFFECTS.items():
        path = os.path.join(OUT_DIR, name)
        write_wav(path, render_effect(fx))
        lv = wav_levels(path)
        print("%-11s %8.1f ms, peak %6.2f dBFS, RMS %6.2f dBFS"
              % (name, lv["seconds"] * 1000, lv["peak_db"], lv["rms_db"]))
    if args.check:
        if not shutil.which("fluidsynth") or not os.path.exists(SOUNDFONT):
            sys.exit("--check needs the fluidsynth CLI and %s" % SOUNDFONT)
        tmp = tempfile.mkdtemp(prefix="make_sounds_")
        try:
            for path in written:
                out = os.path.join(tmp, os.path.basename(path) + ".wav")
                render_midi(path, out)
                lv = wav_levels(out)
                print("rendered %-11s %6.2f s (audible %6.2f s), peak %6.2f dBFS, "
                      "RMS %6.2f dBFS, %d clipped samples"
                      % (os.path.basename(path), lv["seconds"], lv["audible"], lv["peak_db"],
                         lv["rms_db"], lv["clipped"]))
        finally:
            shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
