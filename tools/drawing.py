# SPDX-License-Identifier: GPL-3.0-or-later
"""Small raster toolkit for the pictures that are drawn by code rather than
by pixel map (the title picture, the icon at sizes other than 32 px).

Only +, -, *, / and sqrt touch the numbers: those are exactly rounded on
every IEEE machine, so the output is byte-identical everywhere. That is why
sin and cos are done here by series instead of by the C library.
"""

from math import ceil, floor, sqrt

PI = 3.141592653589793


def sin(x):
    # Fold into [-pi/2, pi/2], then a Taylor series well past double precision.
    turns = int(x / (2 * PI))
    x -= turns * 2 * PI
    if x > PI:
        x -= 2 * PI
    elif x < -PI:
        x += 2 * PI
    if x > PI / 2:
        x = PI - x
    elif x < -PI / 2:
        x = -PI - x
    x2 = x * x
    term = x
    total = x
    for n in range(1, 12):
        term *= -x2 / ((2 * n) * (2 * n + 1))
        total += term
    return total


def cos(x):
    return sin(x + PI / 2)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    """Blend two RGB colours, t=0 gives c1."""
    return (c1[0] + (c2[0] - c1[0]) * t,
            c1[1] + (c2[1] - c1[1]) * t,
            c1[2] + (c2[2] - c1[2]) * t)


def ramp_at(stops, t):
    """Colour at t in [0, 1] along evenly spaced colour stops."""
    if t <= 0:
        return stops[0]
    if t >= 1:
        return stops[-1]
    pos = t * (len(stops) - 1)
    i = int(pos)
    return mix(stops[i], stops[i + 1], pos - i)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def channel(v):
    """A colour channel rounded to a byte."""
    v = int(v + 0.5)
    return 0 if v < 0 else 255 if v > 255 else v


class Canvas:
    """A picture kept at `ss` x `ss` samples per pixel.

    Coordinates are in pixels of the final picture; a sample is inside a
    shape when its centre is. `average()` gives the smooth picture,
    `majority()` the hard-edged one (each pixel takes its most common
    sample colour, so no in-between colours appear).
    """

    def __init__(self, width, height, ss, fill):
        self.width = width
        self.height = height
        self.ss = ss
        self.cols = width * ss
        self.rows = [[fill] * self.cols for _ in range(height * ss)]

    def spans(self, points):
        """Yield (sample_row, first_col, end_col) for an even-odd polygon."""
        ss = self.ss
        ys = [p[1] for p in points]
        top = max(0, int(min(ys) * ss - 0.5))
        bottom = min(len(self.rows) - 1, int(max(ys) * ss + 0.5))
        edges = list(zip(points, points[1:] + points[:1]))
        for sy in range(top, bottom + 1):
            y = (sy + 0.5) / ss
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                # Sample columns whose centres fall in [xs[i], xs[i+1]).
                first = int(xs[i] * ss - 0.5)
                if first + 0.5 < xs[i] * ss:
                    first += 1
                end = int(xs[i + 1] * ss - 0.5)
                if end + 0.5 < xs[i + 1] * ss:
                    end += 1
                first = max(first, 0)
                end = min(end, self.cols)
                if first < end:
                    yield sy, first, end

    def polygon(self, points, colour):
        """Fill a polygon. `colour` is an RGB tuple or a function
        f(x, y) -> RGB of the sample position in pixels."""
        points = [tuple(p) for p in points]
        if callable(colour):
            ss = self.ss
            for sy, first, end in self.spans(points):
                row = self.rows[sy]
                y = (sy + 0.5) / ss
                for sx in range(first, end):
                    row[sx] = colour((sx + 0.5) / ss, y)
        else:
            for sy, first, end in self.spans(points):
                self.rows[sy][first:end] = [colour] * (end - first)

    def blend(self, points, colour, alpha):
        """Lay `colour` over what is there; alpha(x, y) in [0, 1]."""
        ss = self.ss
        for sy, first, end in self.spans([tuple(p) for p in points]):
            row = self.rows[sy]
            y = (sy + 0.5) / ss
            for sx in range(first, end):
                a = alpha((sx + 0.5) / ss, y)
                if a > 0:
                    row[sx] = mix(row[sx], colour, a if a < 1 else 1.0)

    def ellipse(self, cx, cy, rx, ry, colour):
        self.polygon(ellipse_points(cx, cy, rx, ry), colour)

    def rows_by(self, colour_of_y):
        """Fill whole sample rows with colour_of_y(y in pixels)."""
        for sy, row in enumerate(self.rows):
            row[:] = [colour_of_y((sy + 0.5) / self.ss)] * self.cols

    def average(self):
        ss = self.ss
        n = ss * ss
        out = []
        for py in range(self.height):
            block = self.rows[py * ss:(py + 1) * ss]
            line = []
            for px in range(self.width):
                r = g = b = 0.0
                for row in block:
                    for c in row[px * ss:(px + 1) * ss]:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                line.append((channel(r / n), channel(g / n), channel(b / n)))
            out.append(line)
        return out

    def majority(self):
        ss = self.ss
        out = []
        for py in range(self.height):
            block = self.rows[py * ss:(py + 1) * ss]
            line = []
            for px in range(self.width):
                counts = {}
                order = []
                for row in block:
                    for c in row[px * ss:(px + 1) * ss]:
                        if c not in counts:
                            counts[c] = 0
                            order.append(c)
                        counts[c] += 1
                # Ties go to the colour met first (top-left), so it is stable.
                best = order[0]
                for c in order:
                    if counts[c] > counts[best]:
                        best = c
                line.append(best)
            out.append(line)
        return out


def ellipse_points(cx, cy, rx, ry, steps=96, start=0.0, end=2 * PI):
    pts = []
    closed = end - start >= 2 * PI - 1e-9
    count = steps if closed else steps + 1
    for i in range(count):
        a = start + (end - start) * i / steps
        pts.append((cx + rx * cos(a), cy + ry * sin(a)))
    return pts
