# SPDX-License-Identifier: GPL-3.0-or-later
"""The program icon: a red coupe seen from the side, facing right.

Drawn here as flat shapes on a 32 x 32 grid so it can be rendered crisply
at any size: every pixel takes the colour most of it is covered by (no
blending, so only the icon's few colours ever appear), then the outline is
inked on in K. At exactly 32 px the hand-tuned art/sprites/icon.txt is used
instead; this drawing is its twin for the other sizes.
"""

import drawing as dr

GRID = 32.0
RAISE = 1.5         # the drawing below sits this much low; centres it

REAR = (8.2, 23.6)
FRONT = (24.3, 23.6)
TYRE = 5.4
ARCH = 6.1
RIM = 2.9
SILL = 22.6


def arc(cx, cy, r, a0, a1, steps=16):
    return [(cx + r * dr.cos(dr.PI * (a0 + (a1 - a0) * i / steps) / 180.0),
             cy + r * dr.sin(dr.PI * (a0 + (a1 - a0) * i / steps) / 180.0))
            for i in range(steps + 1)]


def body_outline():
    top = [(1.0, SILL), (0.5, 19.0), (0.6, 16.0), (1.4, 14.4), (4.8, 13.9), (9.0, 13.5),
           (11.6, 8.2), (12.6, 7.3), (19.0, 7.0), (20.0, 7.4), (24.8, 12.9), (29.4, 13.9),
           (30.8, 14.8), (31.4, 16.4), (31.5, 21.0), (30.8, SILL)]
    # Along the sill, up and over each wheel (angles run clockwise on screen).
    bottom = [(FRONT[0] + ARCH, SILL)] + arc(FRONT[0], FRONT[1], ARCH, 0.0, -180.0)
    bottom += arc(REAR[0], REAR[1], ARCH, 0.0, -180.0) + [(REAR[0] - ARCH, SILL)]
    return top + bottom


def body_colour(x, y):
    if 15.0 <= y < 15.8 and 1.6 < x < 30.4:
        return "5"        # crease catching the light
    if y < 15.0:
        return "4"
    if y < 20.4:
        return "3"
    return "2"


def glass_colour(x, y, streaks=True):
    band = x - 0.9 * (13.4 - y)
    if streaks and (12.6 < band < 14.0 or 18.6 < band < 19.4):
        return "q"
    if y > 12.2:
        return "n"
    return "p"


def draw(canvas):
    """Paint the icon's colour letters onto a Canvas of GRID x GRID units
    (the canvas may be any size; shapes are scaled to it). Below 32 px the
    glints are left out: a pixel or two of them is only noise."""
    k = canvas.width / GRID
    fine = canvas.width >= GRID

    def fit(points):
        return [(x * k, (y - RAISE) * k) for x, y in points]

    def fit_fn(fn):
        return lambda x, y: fn(x / k, y / k + RAISE)

    canvas.polygon(fit(body_outline()), fit_fn(body_colour))
    canvas.polygon(fit([(29.8, 16.8), (31.4, 17.0), (31.4, 18.8), (29.8, 18.6)]), "Y")
    # Door shut line under the pillar.
    canvas.polygon(fit([(17.3, 14.8), (17.75, 14.8), (17.75, 20.6), (17.3, 20.6)]), "2")
    for pane in ([(12.3, 13.4), (13.7, 8.7), (17.0, 8.55), (17.0, 13.4)],
                 [(18.0, 8.5), (19.3, 8.45), (23.4, 13.4), (18.0, 13.4)]):
        canvas.polygon(fit(pane), fit_fn(lambda x, y: glass_colour(x, y, fine)))
    for cx, cy in (REAR, FRONT):
        # Wheel well, then the tyre in it.
        canvas.polygon(fit(arc(cx, cy, ARCH, 0.0, -180.0)), "1")
        canvas.polygon(fit(arc(cx, cy, TYRE, 0.0, 360.0, 48)), "t")
        if fine:
            canvas.polygon(fit(arc(cx, cy, TYRE - 0.9, 200.0, 290.0, 12) +
                               arc(cx, cy, TYRE - 0.3, 290.0, 200.0, 12)), "T")
        canvas.polygon(fit(arc(cx, cy, RIM, 0.0, 360.0, 32)), "H")
        if fine:
            canvas.polygon(fit(arc(cx, cy, RIM, -30.0, 150.0, 12) +
                               arc(cx + 0.5, cy + 0.5, RIM - 0.6, 150.0, -30.0, 12)), "h")
        canvas.polygon(fit(arc(cx, cy, 0.8, 0.0, 360.0, 16)), "K")


def ink(labels, width):
    """Outline: a pixel of the car within `width` of the background turns
    K. Inside the car colours meet without lines, as on the sprites."""
    size = len(labels)
    reach = []
    r = int(width)
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if (dx or dy) and dx * dx + dy * dy <= width * width:
                reach.append((dx, dy))
    out = [row[:] for row in labels]
    for y in range(size):
        for x in range(size):
            if labels[y][x] == ".":
                continue
            for dx, dy in reach:
                nx, ny = x + dx, y + dy
                if not (0 <= nx < size and 0 <= ny < size) or labels[ny][nx] == ".":
                    out[y][x] = "K"
                    break
    return out


def trim(labels):
    """Drop car pixels that stick out on their own (three sides open):
    at small sizes they are sampling noise, not drawing."""
    size = len(labels)
    changed = True
    while changed:
        changed = False
        for y in range(size):
            for x in range(size):
                if labels[y][x] == ".":
                    continue
                open_sides = 0
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                    if not (0 <= nx < size and 0 <= ny < size) or labels[ny][nx] == ".":
                        open_sides += 1
                if open_sides >= 3:
                    labels[y][x] = "."
                    changed = True
    return labels


def render(size):
    """Rows of colour letters, size x size."""
    canvas = dr.Canvas(size, size, 4, ".")
    draw(canvas)
    labels = trim(canvas.majority())
    return ink(labels, max(1.0, round(size / 36.0)))
