#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Build the game's bitmaps from their sources under art/.

Run from the repository root:

    python3 tools/make_graphics.py            # write every BMP
    python3 tools/make_graphics.py --check    # write nothing, verify the BMPs
                                              # on disk against the sources
    python3 tools/make_graphics.py --sheet /tmp/sheet.png
                                              # also write a contact sheet
    python3 tools/make_graphics.py --icons DIR
                                              # also write the program icon as
                                              # PNGs, 16 to 256 px, into DIR

Each art/sprites/*.txt (except palette.txt) is one picture: a few header
lines ("output:", "body:", "trim:", "depth:") and then "pixels:" followed by
one text row per pixel row, one character per pixel, looked up in
palette.txt. The maps are drawn exactly as the picture appears on screen.
"output:" may name several files; each gets the same picture.
"depth: 4" stores it as a 16-colour bitmap instead of 24-bit.

Pictures too big to draw by hand are code: art/title/title.py paints the
menu's title picture, art/icon/icon.py the icon at sizes other than 32 px.
Both use tools/drawing.py.

Plain python3, standard library only, so it runs on a bare machine.
Output is byte-for-byte the same on every run.
"""

import os
import struct
import sys
import types
import zlib

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
SPRITES = os.path.join(ROOT, "art", "sprites")
WHITE = (255, 255, 255)

# Painted by code rather than by pixel map: source -> output.
PAINTED = {"art/title/title.py": "screens/pictures/title.bmp"}
ICON_MAP = "icon.txt"                 # the 32 px icon, in art/sprites
ICON_SHAPES = "art/icon/icon.py"      # the same icon for every other size
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# What the game code relies on. Enemy cars may vary, within these bounds.
# The choosers show the player's vehicles from game/pictures/.
FIXED_SIZES = {
    "graphics/car1a.bmp": (33, 65),
    "graphics/car3a.bmp": (21, 58),
    "graphics/car5a.bmp": (57, 67),
    "game/pictures/car1a.bmp": (33, 65),
    "game/pictures/car3a.bmp": (21, 58),
    "game/pictures/car5a.bmp": (57, 67),
    "game/pictures/explosion.bmp": (81, 81),
    "screens/pictures/title.bmp": (256, 256),
    "screens/pictures/icon.bmp": (32, 32),
}
# Bits per pixel where it is not 24.
DEPTHS = {"screens/pictures/icon.bmp": 4}
ENEMIES = ["graphics/car%d.bmp" % n for n in range(1, 7)]
ENEMY_MAX_WIDTH = 57
ENEMY_HEIGHTS = (55, 75)


class ArtError(Exception):
    pass


class Picture:
    """One source and what it makes. `keyed` pictures have a white
    background the game cuts out; the others are opaque."""

    def __init__(self, source, outputs, pixels, keyed=True, depth=24, rows=None, lookup=None):
        self.source = source
        self.outputs = outputs
        self.pixels = pixels
        self.keyed = keyed
        self.depth = depth
        self.rows = rows          # the pixel map's characters, if it has one
        self.lookup = lookup      # character -> colour

    def bmp(self):
        return bmp4_bytes(self.pixels) if self.depth == 4 else bmp_bytes(self.pixels)


def load_palette(path):
    colours = {}
    ramps = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            where = "%s:%d" % (os.path.basename(path), number)
            if parts[0] == "ramp":
                values = [int(v) for v in parts[2:17]]
                if len(values) != 15:
                    raise ArtError("%s: a ramp needs five r g b triples" % where)
                ramps[parts[1]] = [tuple(values[i:i + 3]) for i in range(0, 15, 3)]
                continue
            if len(parts[0]) != 1 or len(parts) < 4 or parts[0] in "1234567890":
                raise ArtError("%s: expected '<char> r g b'" % where)
            colours[parts[0]] = tuple(int(v) for v in parts[1:4])
    if colours.get(".") != WHITE:
        raise ArtError("palette: '.' must be the white background")
    for ch, rgb in colours.items():
        if ch != "." and rgb == WHITE:
            raise ArtError("palette: '%s' is pure white and would turn transparent" % ch)
    for name, ramp in ramps.items():
        if WHITE in ramp:
            raise ArtError("palette: ramp %s contains pure white" % name)
    return colours, ramps


def load_sprite(path, colours, ramps):
    header = {}
    rows = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    in_pixels = False
    for line in lines:
        if in_pixels:
            line = line.rstrip()
            if line:
                rows.append(line)
            continue
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        key, _, value = line.partition(":")
        key = key.strip()
        if key == "pixels":
            in_pixels = True
        else:
            header[key] = value.strip()
    name = os.path.basename(path)
    if "output" not in header or not header["output"].split() or not rows:
        raise ArtError("%s: needs an 'output:' line and a 'pixels:' block" % name)
    if header.get("depth", "24") not in ("4", "24"):
        raise ArtError("%s: depth must be 4 or 24" % name)
    depth = int(header.get("depth", "24"))
    width = len(rows[0])
    for y, row in enumerate(rows):
        if len(row) != width:
            raise ArtError("%s: row %d is %d wide, expected %d" % (name, y, len(row), width))

    lookup = dict(colours)
    # Digits are the repaintable body colours; the letters stay fixed.
    for key, digits in (("body", "12345"), ("trim", "67890")):
        if key in header:
            if header[key] not in ramps:
                raise ArtError("%s: unknown ramp '%s'" % (name, header[key]))
            lookup.update(zip(digits, ramps[header[key]]))

    pixels = []
    for y, row in enumerate(rows):
        out = []
        for x, ch in enumerate(row):
            if ch not in lookup:
                raise ArtError("%s: unknown colour '%s' at x=%d y=%d" % (name, ch, x, y))
            out.append(lookup[ch])
        pixels.append(out)
    if rows[-1][0] != ".":
        raise ArtError("%s: bottom-left pixel must be background" % name)
    if depth == 4 and len(set(ch for row in rows for ch in row)) > 16:
        raise ArtError("%s: a 4-bit picture has room for 16 colours" % name)
    return Picture(name, header["output"].split(), pixels, depth=depth, rows=rows, lookup=lookup)


def load_module(rel):
    """Import one of the painting scripts under art/ by its path."""
    if TOOLS not in sys.path:
        sys.path.insert(0, TOOLS)      # they share tools/drawing.py
    path = os.path.join(ROOT, rel)
    module = types.ModuleType("art_" + os.path.splitext(os.path.basename(rel))[0])
    module.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def load_painted(rel, output, colours, ramps):
    pixels = load_module(rel).picture(colours, ramps)
    return Picture(os.path.basename(rel), [output], pixels, keyed=False)


def bmp_bytes(pixels):
    """24-bit bottom-up BMP with a BITMAPINFOHEADER, rows padded to 4 bytes."""
    height = len(pixels)
    width = len(pixels[0])
    stride = (width * 3 + 3) & ~3
    pad = b"\0" * (stride - width * 3)
    body = bytearray()
    for row in reversed(pixels):
        for r, g, b in row:
            body += bytes((b, g, r))
        body += pad
    offset = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    # 2835 px/m = 72 dpi; some viewers choke on zero.
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0,
                       len(body), 2835, 2835, 0, 0)
    return file_header + info + bytes(body)


def bmp4_bytes(pixels):
    """4-bit palettised bottom-up BMP. The colour table holds the colours
    in the order they first appear from the bottom-left, so the
    background is entry 0."""
    height = len(pixels)
    width = len(pixels[0])
    table = []
    for row in reversed(pixels):
        for rgb in row:
            if rgb not in table:
                table.append(rgb)
    if len(table) > 16:
        raise ArtError("a 4-bit picture has room for 16 colours, not %d" % len(table))
    index = {rgb: i for i, rgb in enumerate(table)}
    stride = ((width + 1) // 2 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, rgb in enumerate(row):
            line[x // 2] |= index[rgb] << (4 if x % 2 == 0 else 0)
        body += line
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in table)
    offset = 14 + 40 + len(colours)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0,
                       len(body), 2835, 2835, len(table), len(table))
    return file_header + info + colours + bytes(body)


def read_bmp(path):
    """Parse the two kinds of bitmap written here: plain 24-bit, or 4-bit
    with a colour table. Returns width, height, depth, pixel(x, y from the
    bottom) and a list of problems."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54:
        return 0, 0, 0, None, ["truncated"]
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    (hsize, width, height, planes, bpp, compression,
     image_size, _, _, used, _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    problems = []
    if magic != b"BM":
        problems.append("not a BMP")
    if hsize != 40 or planes != 1 or bpp not in (4, 24) or compression != 0:
        problems.append("not a plain 24-bit or 4-bit BITMAPINFOHEADER bitmap")
        return width, height, bpp, None, problems
    if width <= 0 or height <= 0:
        problems.append("rows must be stored bottom-up")
        return width, height, bpp, None, problems
    if bpp == 24:
        stride = (width * 3 + 3) & ~3
        table = []
    else:
        stride = ((width + 1) // 2 + 3) & ~3
        entries = used or 16
        table = [tuple(data[54 + 4 * i:54 + 4 * i + 3][::-1]) for i in range(entries)]
        if used > 16 or offset != 54 + 4 * entries:
            problems.append("colour table disagrees with the header")
    if size != len(data) or image_size != stride * height or offset + image_size != size:
        problems.append("size fields disagree with the file")
    if len(data) < offset + stride * height:
        problems.append("truncated")
    if problems:
        return width, height, bpp, None, problems

    def pixel(x, y_from_bottom):
        at = offset + y_from_bottom * stride
        if bpp == 24:
            b, g, r = data[at + x * 3:at + x * 3 + 3]
            return (r, g, b)
        byte = data[at + x // 2]
        i = byte >> 4 if x % 2 == 0 else byte & 0x0F
        return table[i] if i < len(table) else (0, 0, 0)

    return width, height, bpp, pixel, problems


def enclosed_white(width, height, pixel):
    """White pixels the outside can't reach: holes the game would punch
    through the sprite."""
    seen = set()
    todo = [(x, y) for x in range(width) for y in (0, height - 1)]
    todo += [(x, y) for y in range(height) for x in (0, width - 1)]
    while todo:
        x, y = todo.pop()
        if (x, y) in seen or not (0 <= x < width and 0 <= y < height):
            continue
        if pixel(x, y) != WHITE:
            continue
        seen.add((x, y))
        todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]
    return sum(1 for y in range(height) for x in range(width)
               if pixel(x, y) == WHITE and (x, y) not in seen)


def check(pictures):
    """Verify the BMPs on disk against what the sources make."""
    failures = []
    enemy_widths = []
    outputs = []
    for picture in pictures:
        expected = picture.bmp()
        for rel in picture.outputs:
            outputs.append(rel)
            path = os.path.join(ROOT, rel)
            if not os.path.exists(path):
                failures.append("%s: missing" % rel)
                continue
            width, height, depth, pixel, problems = read_bmp(path)
            failures += ["%s: %s" % (rel, p) for p in problems]
            if problems:
                continue
            if depth != DEPTHS.get(rel, 24):
                failures.append("%s: is %d-bit, must be %d-bit" % (rel, depth, DEPTHS.get(rel, 24)))
            if picture.keyed:
                if pixel(0, 0) != WHITE:
                    failures.append("%s: bottom-left pixel is not white" % rel)
                holes = enclosed_white(width, height, pixel)
                if holes:
                    failures.append("%s: %d white pixels enclosed by the sprite" % (rel, holes))
            if rel == "game/pictures/explosion.bmp":
                # Stretched to 97 x 97; fire touching the edge would look cut off.
                border = [pixel(x, y) for x in range(width) for y in (0, height - 1)]
                border += [pixel(x, y) for y in range(height) for x in (0, width - 1)]
                if any(p != WHITE for p in border):
                    failures.append("%s: fireball touches the border" % rel)
            if rel in FIXED_SIZES and (width, height) != FIXED_SIZES[rel]:
                failures.append("%s: is %dx%d, must be %dx%d" % ((rel, width, height) + FIXED_SIZES[rel]))
            if rel in ENEMIES:
                enemy_widths.append(width)
                if width > ENEMY_MAX_WIDTH or not ENEMY_HEIGHTS[0] <= height <= ENEMY_HEIGHTS[1]:
                    failures.append("%s: %dx%d is outside the enemy car range" % (rel, width, height))
            print("  %-30s %3d x %-3d %2d-bit" % (rel, width, height, depth))
            with open(path, "rb") as f:
                if f.read() != expected:
                    failures.append("%s: out of date, run tools/make_graphics.py" % rel)
    if enemy_widths and max(enemy_widths) != ENEMY_MAX_WIDTH:
        failures.append("the widest enemy car must be exactly %d px" % ENEMY_MAX_WIDTH)
    for rel in sorted((set(FIXED_SIZES) | set(ENEMIES)) - set(outputs)):
        failures.append("%s: no source draws it" % rel)
    return failures


def png_bytes(pixels):
    """RGBA PNG, for the contact sheet and the icons."""
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for rgba in row:
            raw += bytes(rgba)

    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def contact_sheet(pictures, scale=3, gap=8):
    """Everything side by side on road grey, white keyed out like in the game."""
    grey = (112, 112, 112, 255)
    width = gap + sum(len(p[0]) * scale + gap for p in pictures)
    height = gap * 2 + max(len(p) for p in pictures) * scale
    sheet = [[grey] * width for _ in range(height)]
    left = gap
    for pixels in pictures:
        key = pixels[-1][0]
        for y, row in enumerate(pixels):
            for x, rgb in enumerate(row):
                if rgb == key:
                    continue
                for dy in range(scale):
                    line = sheet[gap + y * scale + dy]
                    for dx in range(scale):
                        line[left + x * scale + dx] = rgb + (255,)
        left += len(pixels[0]) * scale + gap
    return sheet


def icon_pngs(pictures, directory):
    """The icon at every size: the pixel map at 32 px, the shapes in
    art/icon/icon.py elsewhere, both in the map's colours. The background
    is transparent."""
    icon = next(p for p in pictures if p.source == ICON_MAP)
    shapes = load_module(ICON_SHAPES)
    background = icon.rows[-1][0]
    os.makedirs(directory, exist_ok=True)
    written = []
    for size in ICON_SIZES:
        rows = icon.rows if size == len(icon.rows) else shapes.render(size)
        pixels = [[(0, 0, 0, 0) if ch == background else icon.lookup[ch] + (255,) for ch in row]
                  for row in rows]
        path = os.path.join(directory, "zvortan-%d.png" % size)
        with open(path, "wb") as f:
            f.write(png_bytes(pixels))
        written.append(path)
    return written


def option(argv, name):
    if name not in argv:
        return None
    at = argv.index(name)
    if at + 1 >= len(argv):
        raise ArtError("%s needs a path" % name)
    return argv[at + 1]


def main(argv):
    only_check = "--check" in argv
    try:
        sheet_path = option(argv, "--sheet")
        icon_dir = option(argv, "--icons")
        colours, ramps = load_palette(os.path.join(SPRITES, "palette.txt"))
        pictures = []
        for name in sorted(os.listdir(SPRITES)):
            if name.endswith(".txt") and name != "palette.txt":
                pictures.append(load_sprite(os.path.join(SPRITES, name), colours, ramps))
        for rel, output in sorted(PAINTED.items()):
            pictures.append(load_painted(rel, output, colours, ramps))
    except ArtError as err:
        print("make_graphics: %s" % err, file=sys.stderr)
        return 1

    outputs = [out for p in pictures for out in p.outputs]
    if len(set(outputs)) != len(outputs):
        print("make_graphics: two sources write the same file", file=sys.stderr)
        return 1
    if not only_check:
        for picture in pictures:
            data = picture.bmp()
            for out in picture.outputs:
                path = os.path.join(ROOT, out)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
    if sheet_path:
        # Player vehicles first, then traffic, then the explosion; the
        # title and the icon are not sprites and stay off the sheet.
        sprites = [p for p in pictures if p.keyed and p.source != ICON_MAP]
        order = sorted(sprites, key=lambda p: (not p.source.endswith("a.txt"),
                                               p.source == "explosion.txt", p.source))
        with open(sheet_path, "wb") as f:
            f.write(png_bytes(contact_sheet([p.pixels for p in order])))
    if icon_dir:
        for path in icon_pngs(pictures, icon_dir):
            print("  %s" % path)

    failures = check(pictures)
    for failure in failures:
        print("make_graphics: %s" % failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
