#!/usr/bin/env python3
"""Build the game's bitmaps from the pixel maps in art/sprites/.

Run from the repository root:

    python3 tools/make_graphics.py            # write every BMP
    python3 tools/make_graphics.py --check    # write nothing, verify the BMPs
                                              # on disk against the sources
    python3 tools/make_graphics.py --sheet /tmp/sheet.png
                                              # also write a contact sheet

Each art/sprites/*.txt (except palette.txt) is one picture: a few header
lines ("output:", "body:", "trim:") and then "pixels:" followed by one text
row per pixel row, one character per pixel, looked up in palette.txt.
The maps are drawn exactly as the picture appears on screen.

Plain python3, standard library only, so it runs on a bare machine.
Output is byte-for-byte the same on every run.
"""

import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPRITES = os.path.join(ROOT, "art", "sprites")
WHITE = (255, 255, 255)

# What the game code relies on. Enemy cars may vary, within these bounds.
FIXED_SIZES = {
    "graphics/car1a.bmp": (33, 65),
    "graphics/car3a.bmp": (21, 58),
    "graphics/car5a.bmp": (57, 67),
    "game/pictures/explosion.bmp": (81, 81),
}
ENEMIES = ["graphics/car%d.bmp" % n for n in range(1, 7)]
ENEMY_MAX_WIDTH = 57
ENEMY_HEIGHTS = (55, 75)


class ArtError(Exception):
    pass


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
    if "output" not in header or not rows:
        raise ArtError("%s: needs an 'output:' line and a 'pixels:' block" % name)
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
    return header["output"], pixels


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


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54:
        return 0, 0, None, ["truncated"]
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    (hsize, width, height, planes, bpp, compression,
     image_size, _, _, _, _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    stride = (width * 3 + 3) & ~3
    problems = []
    if magic != b"BM":
        problems.append("not a BMP")
    if hsize != 40 or planes != 1 or bpp != 24 or compression != 0:
        problems.append("not a plain 24-bit BITMAPINFOHEADER bitmap")
    if height <= 0:
        problems.append("rows must be stored bottom-up")
    if size != len(data) or image_size != stride * abs(height) or offset + image_size != size:
        problems.append("size fields disagree with the file")
    if len(data) < offset + stride * abs(height):
        problems.append("truncated")

    def pixel(x, y_from_bottom):
        at = offset + y_from_bottom * stride + x * 3
        b, g, r = data[at:at + 3]
        return (r, g, b)

    return width, height, pixel, problems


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


def check(built):
    """Verify the BMPs on disk; `built` is [(output, pixels)] from the sources."""
    outputs = [out for out, _ in built]
    failures = []
    enemy_widths = []
    for rel in outputs:
        path = os.path.join(ROOT, rel)
        if not os.path.exists(path):
            failures.append("%s: missing" % rel)
            continue
        width, height, pixel, problems = read_bmp(path)
        failures += ["%s: %s" % (rel, p) for p in problems]
        if problems:
            continue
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
        print("  %-30s %3d x %-3d" % (rel, width, height))
    for rel, pixels in built:
        path = os.path.join(ROOT, rel)
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() != bmp_bytes(pixels):
                    failures.append("%s: out of date, run tools/make_graphics.py" % rel)
    if enemy_widths and max(enemy_widths) != ENEMY_MAX_WIDTH:
        failures.append("the widest enemy car must be exactly %d px" % ENEMY_MAX_WIDTH)
    expected = set(FIXED_SIZES) | set(ENEMIES)
    for rel in sorted(expected - set(outputs)):
        failures.append("%s: no source draws it" % rel)
    return failures


def png_bytes(pixels):
    """RGBA PNG; only used for the contact sheet."""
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


def main(argv):
    only_check = "--check" in argv
    sheet_path = None
    if "--sheet" in argv:
        at = argv.index("--sheet")
        if at + 1 >= len(argv):
            print("--sheet needs a file name", file=sys.stderr)
            return 2
        sheet_path = argv[at + 1]

    try:
        colours, ramps = load_palette(os.path.join(SPRITES, "palette.txt"))
        built = []
        for name in sorted(os.listdir(SPRITES)):
            if name.endswith(".txt") and name != "palette.txt":
                built.append(load_sprite(os.path.join(SPRITES, name), colours, ramps))
    except ArtError as err:
        print("make_graphics: %s" % err, file=sys.stderr)
        return 1

    outputs = [out for out, _ in built]
    if len(set(outputs)) != len(outputs):
        print("make_graphics: two sources write the same file", file=sys.stderr)
        return 1
    if not only_check:
        for out, pixels in built:
            path = os.path.join(ROOT, out)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(bmp_bytes(pixels))
    if sheet_path:
        # Player vehicles first, then traffic, then the explosion.
        order = sorted(built, key=lambda b: ("a.bmp" not in b[0], "explosion" in b[0], b[0]))
        with open(sheet_path, "wb") as f:
            f.write(png_bytes(contact_sheet([p for _, p in order])))

    failures = check(built)
    for failure in failures:
        print("make_graphics: %s" % failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
