# SPDX-License-Identifier: GPL-3.0-or-later
"""Title picture for the main menu: the Vortan racer at speed on an orange
evening, 256 x 256.

The car is a small 3D model (lofted body, lathed wheels) rendered with a
z-buffer at 4 x 4 samples a pixel and outlined in the palette's K, so it
reads as one set with the pixel sprites. Everything is plain arithmetic,
so the picture is the same byte for byte on every machine.
"""

import drawing as dr
from drawing import ceil, cos, floor, sin, sqrt

SIZE = 256
SS = 4
N = SIZE * SS


# --- vectors -----------------------------------------------------------------

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, k):
    return (a[0] * k, a[1] * k, a[2] * k)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    length = sqrt(dot(a, a))
    if length == 0:
        return (0.0, 1.0, 0.0)
    return (a[0] / length, a[1] / length, a[2] / length)


def power(x, n):
    out = 1.0
    for _ in range(n):
        out *= x
    return out


# --- camera ------------------------------------------------------------------

class Camera:
    def __init__(self, eye, target, zoom, roll, centre):
        self.eye = eye
        f = norm(sub(target, eye))
        r = norm(cross(f, (0.0, 1.0, 0.0)))
        u = cross(r, f)
        self.f, self.r, self.u = f, r, u
        self.zoom = zoom
        self.cr, self.sr = cos(roll), sin(roll)
        self.cx, self.cy = centre

    def project(self, p):
        """World point -> (x, y) in picture pixels and 1/depth."""
        v = sub(p, self.eye)
        z = dot(v, self.f)
        x = dot(v, self.r) * self.zoom / z
        y = -dot(v, self.u) * self.zoom / z
        return (self.cx + x * self.cr - y * self.sr,
                self.cy + x * self.sr + y * self.cr, 1.0 / z)


# --- the renderer ------------------------------------------------------------

class Render:
    """Z-buffered triangles at sample resolution, each tagged with a part
    number so the outline pass can find where parts meet."""

    def __init__(self, camera, shade):
        self.cam = camera
        self.shade = shade
        self.depth = [0.0] * (N * N)   # 1/z, 0 = nothing drawn
        self.colour = [None] * (N * N)
        self.part = [0] * (N * N)

    def surface(self, grid, material, part, wrap=False, normals=None):
        """A grid of points (rows x cols), smooth-shaded from its own
        curvature. wrap joins the last column back to the first."""
        rows = len(grid)
        cols = len(grid[0])
        eye = self.cam.eye
        if normals is None:
            normals = []
            for i in range(rows):
                line = []
                for j in range(cols):
                    a = grid[min(i + 1, rows - 1)][j]
                    b = grid[max(i - 1, 0)][j]
                    if wrap:
                        c = grid[i][(j + 1) % cols]
                        d = grid[i][(j - 1) % cols]
                    else:
                        c = grid[i][min(j + 1, cols - 1)]
                        d = grid[i][max(j - 1, 0)]
                    line.append(norm(cross(sub(a, b), sub(c, d))))
                normals.append(line)
        projected = [[self.cam.project(p) for p in row] for row in grid]
        last = cols if wrap else cols - 1
        for i in range(rows - 1):
            for j in range(last):
                k = (j + 1) % cols
                quad = ((i, j), (i + 1, j), (i + 1, k), (i, k))
                pts = [grid[a][b] for a, b in quad]
                n = cross(sub(pts[2], pts[0]), sub(pts[3], pts[1]))
                if dot(n, n) == 0:
                    continue
                centre = scale(add(add(pts[0], pts[1]), add(pts[2], pts[3])), 0.25)
                facing = dot(n, sub(eye, centre)) >= 0
                cols_ = []
                for a, b in quad:
                    nv = normals[a][b]
                    # Either side may be the one we see (open shells).
                    if (dot(nv, n) >= 0) != facing:
                        nv = scale(nv, -1.0)
                    cols_.append(self.shade(material, nv, grid[a][b]))
                scr = [projected[a][b] for a, b in quad]
                self.triangle(scr[0], scr[1], scr[2], cols_[0], cols_[1], cols_[2], part)
                self.triangle(scr[0], scr[2], scr[3], cols_[0], cols_[2], cols_[3], part)

    def triangle(self, a, b, c, ca, cb, cc, part):
        x0, y0, w0 = a[0] * SS, a[1] * SS, a[2]
        x1, y1, w1 = b[0] * SS, b[1] * SS, b[2]
        x2, y2, w2 = c[0] * SS, c[1] * SS, c[2]
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0:
            return
        inv = 1.0 / area
        top = max(0, int(min(y0, y1, y2) - 0.5))
        bottom = min(N - 1, int(max(y0, y1, y2) + 0.5))
        left = max(0, int(min(x0, x1, x2) - 0.5))
        right = min(N - 1, int(max(x0, x1, x2) + 0.5))
        if top > bottom or left > right:
            return
        # Barycentric weights of b and c as planes in x, y.
        bx = (y2 - y0) * inv
        by = -(x2 - x0) * inv
        cx_ = -(y1 - y0) * inv
        cy_ = (x1 - x0) * inv
        dw1 = w1 - w0
        dw2 = w2 - w0
        flat = ca == cb == cc
        if not flat:
            d1 = (cb[0] - ca[0], cb[1] - ca[1], cb[2] - ca[2])
            d2 = (cc[0] - ca[0], cc[1] - ca[1], cc[2] - ca[2])
        depth = self.depth
        colour = self.colour
        partbuf = self.part
        for sy in range(top, bottom + 1):
            py = sy + 0.5 - y0
            # Span where all three weights are >= 0.
            lo, hi = left, right
            b0 = by * py - bx * x0      # weight of b at x = 0
            c0 = cy_ * py - cx_ * x0
            for slope, base in ((bx, b0), (cx_, c0), (-bx - cx_, 1.0 - b0 - c0)):
                # base + slope * (x + 0.5) >= 0, a hair wide so shared
                # edges never leave a crack.
                base += 1e-7
                if slope > 0:
                    first = ceil(-base / slope - 0.5)
                    if first > lo:
                        lo = first
                elif slope < 0:
                    last = floor(-base / slope - 0.5)
                    if last < hi:
                        hi = last
                elif base < 0:
                    hi = lo - 1
            if lo > hi:
                continue
            row = sy * N
            for sx in range(lo, hi + 1):
                px = sx + 0.5
                wb = b0 + bx * px
                wc = c0 + cx_ * px
                w = w0 + wb * dw1 + wc * dw2
                at = row + sx
                if w > depth[at]:
                    depth[at] = w
                    partbuf[at] = part
                    if flat:
                        colour[at] = ca
                    else:
                        colour[at] = (ca[0] + wb * d1[0] + wc * d2[0],
                                      ca[1] + wb * d1[1] + wc * d2[1],
                                      ca[2] + wb * d1[2] + wc * d2[2])

    def outlines(self, outer, inner, gap):
        """Sample masks (one int per row, bit x = column x) of the lines
        around the car (outer) and between its parts (inner)."""
        depth, part = self.depth, self.part
        sil = [0] * N
        crease = [0] * N
        for y in range(N):
            row = y * N
            s = c = 0
            for x in range(N):
                at = row + x
                p = part[at]
                neighbours = []
                if x + 1 < N:
                    neighbours.append(at + 1)
                if y + 1 < N:
                    neighbours.append(at + N)
                for other in neighbours:
                    q = part[other]
                    if p == q:
                        if p and abs(1.0 / depth[at] - 1.0 / depth[other]) > gap:
                            c |= 1 << x
                    elif p == 0 or q == 0:
                        s |= 1 << x
                    else:
                        c |= 1 << x
            sil[y] = s
            crease[y] = c
        return dilate(sil, outer), dilate(crease, inner)


def dilate(mask, radius):
    """Grow a row-bitmask by a disc of the given radius (in samples)."""
    full = (1 << N) - 1
    grown_rows = {}
    out = [0] * N
    r2 = radius * radius
    for dy in range(-int(radius), int(radius) + 1):
        reach = int(sqrt(r2 - dy * dy)) if r2 >= dy * dy else -1
        if reach < 0:
            continue
        if reach not in grown_rows:
            grown = []
            for m in mask:
                g = m
                for k in range(1, reach + 1):
                    g |= (m << k) | (m >> k)
                grown.append(g & full)
            grown_rows[reach] = grown
        grown = grown_rows[reach]
        for y in range(N):
            src = y + dy
            if 0 <= src < N:
                out[y] |= grown[src]
    return out


# --- shapes ------------------------------------------------------------------

def deg(a):
    return a * dr.PI / 180.0


def section(wb, wt, yb, yt, rb, rt, arc=5):
    """Cross-section ring in (z, y): a box with round corners, wb/wt the
    half widths at the bottom and top. Starts bottom right, goes up the
    +z side first."""
    pts = []
    corners = ((wb - rb, yb + rb, rb, -90.0), (wt - rt, yt - rt, rt, 0.0),
               (-(wt - rt), yt - rt, rt, 90.0), (-(wb - rb), yb + rb, rb, 180.0))
    for cz, cy, r, a0 in corners:
        for i in range(arc + 1):
            a = deg(a0 + 90.0 * i / arc)
            pts.append((cz + r * cos(a), cy + r * sin(a)))
    return pts


def catmull(keys, x):
    """Smoothly interpolated parameter tuple at x; keys sorted by x
    descending (nose first), each (x, params...)."""
    for i in range(len(keys) - 1):
        if keys[i][0] >= x >= keys[i + 1][0]:
            break
    p1, p2 = keys[i], keys[i + 1]
    p0 = keys[i - 1] if i > 0 else p1
    p3 = keys[i + 2] if i + 2 < len(keys) else p2
    t = (p1[0] - x) / (p1[0] - p2[0])
    t2, t3 = t * t, t * t * t
    out = []
    for k in range(1, len(p1)):
        a, b, c, d = p0[k], p1[k], p2[k], p3[k]
        out.append(0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                          (-a + 3 * b - 3 * c + d) * t3))
    return out


def loft(keys, steps, arc=5):
    """Grid of rings along x from the first key to the last."""
    x0, x1 = keys[0][0], keys[-1][0]
    grid = []
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i / steps
        wb, wt, yb, yt, rb, rt = catmull(keys, x)
        grid.append([(x, y, z) for z, y in section(wb, wt, yb, yt, rb, rt, arc)])
    return grid


def lathe(centre, side, profile, steps, a0=0.0, a1=360.0, bump=None):
    """Revolve (radius, offset) pairs around an axis along z through
    centre; offset is toward `side` (+1 or -1). Angle 0 points forward
    (+x), 90 up. bump(step, point) adds to the radius (tyre lugs)."""
    grid = []
    cx, cy, cz = centre
    for i in range(steps + 1):
        a = deg(a0 + (a1 - a0) * i / steps)
        ca, sa = cos(a), sin(a)
        row = []
        for j, (r, w) in enumerate(profile):
            if bump:
                r += bump(i, j)
            row.append((cx + r * ca, cy + r * sa, cz + side * w))
        grid.append(row)
    return grid


def on_loft(keys, x, u, lift, arc=5, dz=0.0):
    """Point on a lofted surface at station x and ring position u
    (fractional index into section()), lifted off it by `lift`."""
    wb, wt, yb, yt, rb, rt = catmull(keys, x)
    ring = section(wb, wt, yb, yt, rb, rt, arc)
    count = len(ring)
    i = int(u) % count
    t = u - int(u)
    (z0, y0), (z1, y1) = ring[i], ring[(i + 1) % count]
    z, y = z0 + (z1 - z0) * t, y0 + (y1 - y0) * t
    tz, ty = z1 - z0, y1 - y0
    length = sqrt(tz * tz + ty * ty)
    nz, ny = ty / length, -tz / length
    mid = (yb + yt) / 2
    if nz * z + ny * (y - mid) < 0:
        nz, ny = -nz, -ny
    return (x, y + ny * lift, z + nz * lift + dz)


def decal(keys, x0, x1, u0, u1, lift=0.008, nx=8, nu=4, arc=5, dz=0.0, slant=0.0):
    """A patch lying on a lofted surface; slant shifts it round the ring
    as it goes along, for diagonal streaks."""
    return [[on_loft(keys, x0 + (x1 - x0) * i / nx,
                     u0 + (u1 - u0) * j / nu + slant * i / nx, lift, arc, dz)
             for j in range(nu + 1)] for i in range(nx + 1)]


def slab(c, ax, ay, az):
    """Box around c with half-axis vectors ax, ay, az: six quads."""
    def corner(sx, sy, sz):
        return add(c, add(scale(ax, sx), add(scale(ay, sy), scale(az, sz))))

    faces = (((-1, 1, -1), (1, 1, -1), (1, 1, 1), (-1, 1, 1)),
             ((-1, -1, -1), (-1, -1, 1), (1, -1, 1), (1, -1, -1)),
             ((-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1)),
             ((-1, -1, 1), (-1, 1, 1), (1, 1, 1), (1, -1, 1)),
             ((1, -1, -1), (1, -1, 1), (1, 1, 1), (1, 1, -1)),
             ((-1, -1, -1), (-1, 1, -1), (-1, 1, 1), (-1, -1, 1)))
    return [[corner(*v) for v in face] for face in faces]


def box(c, hx, hy, hz):
    return slab(c, (hx, 0.0, 0.0), (0.0, hy, 0.0), (0.0, 0.0, hz))


# --- materials ---------------------------------------------------------------

class Shader:
    def __init__(self, camera, colours, ramps):
        self.eye = camera.eye
        # Light from the top left of the picture, a little from the front.
        self.light = norm(add(add(scale(camera.r, -0.6), scale(camera.u, 0.85)),
                              scale(camera.f, -0.35)))
        self.sun = norm(add(add(scale(camera.r, 0.5), scale(camera.u, 0.35)), camera.f))
        self.c = colours
        orange = ramps["orange"]
        self.bounce = orange[2]               # the orange ground, lighting from below
        self.sky = colours["N"]
        self.warm = orange[4]
        self.ground = (orange[2], orange[1])
        self.heaven = (orange[4], colours["N"], colours["O"], colours["P"])

    def environment(self, up):
        """What a mirror sees: the road below, bright haze at the horizon,
        orange sky above."""
        if up < 0:
            return dr.mix(self.ground[0], self.ground[1], dr.clamp(-up * 3))
        return dr.ramp_at(self.heaven, dr.clamp(up * 1.5))

    def __call__(self, material, n, p):
        kind = material[0]
        L = self.light
        v = norm(sub(self.eye, p))
        d = dot(n, L)
        diffuse = d if d > 0 else 0.0
        h = norm(add(L, v))
        nh = dot(n, h)
        nh = nh if nh > 0 else 0.0
        # Reflected view ray: up = sky, down = ground.
        nv = dot(n, v)
        refl = sub(scale(n, 2 * nv), v)
        if kind == "paint":
            stops = material[1]
            level = 0.06 + 0.78 * diffuse + 0.22 * (0.5 + 0.5 * n[1])
            col = dr.ramp_at(stops, dr.clamp(level))
            if n[1] < 0:
                col = dr.mix(col, self.bounce, 0.45 * -n[1])
            rim = 1.0 - (nv if nv > 0 else 0.0)
            rim = rim * rim * rim
            if refl[1] > 0:
                col = dr.mix(col, self.sky, 0.25 * rim)
            # The low sun behind the car warms the edges turned to it.
            back = dot(n, self.sun)
            if back > 0:
                col = dr.mix(col, self.warm, 0.6 * back * rim)
            col = dr.mix(col, self.c["w"], 0.9 * power(nh, 48))
            return col
        if kind == "glass":
            # Deep blue glass picking up the sunset at glancing angles.
            level = dr.clamp(0.2 + 0.6 * dot(n, L))
            col = dr.ramp_at((self.c["g"], self.c["G"], self.c["s"]), level)
            rim = 1.0 - (nv if nv > 0 else 0.0)
            col = dr.mix(col, self.environment(refl[1]), 0.45 * power(rim, 4))
            return dr.mix(col, self.c["w"], power(nh, 80))
        if kind == "glow":
            return self.c["B"]
        if kind == "streak":
            return self.c["S"]
        if kind == "rubber":
            level = 0.1 + 0.8 * diffuse + 0.1 * n[1]
            col = dr.ramp_at((self.c["K"], self.c["t"], self.c["u"], self.c["T"]), dr.clamp(level))
            if n[1] < 0:
                col = dr.mix(col, self.bounce, 0.15 * -n[1])
            return dr.mix(col, self.c["h"], 0.4 * power(nh, 16))
        if kind == "chrome":
            up = refl[1]
            if up > 0.05:
                col = dr.mix(self.c["C"], self.c["c"], dr.clamp(up * 1.2))
            elif up > -0.05:
                col = self.c["H"]
            else:
                col = dr.mix(self.c["c"], self.c["m"], dr.clamp(-up * 2))
            col = dr.mix(col, self.c["w"], 0.8 * power(nh, 40))
            return dr.mix(col, self.c["u"], 0.3 * (1 - diffuse))
        if kind == "lamp":
            return dr.mix(self.c["Y"], self.c["y"], dr.clamp(0.5 - 0.5 * n[1]))
        if kind == "dark":
            level = 0.15 + 0.7 * diffuse
            return dr.ramp_at((self.c["K"], self.c["u"], self.c["m"], self.c["h"]), dr.clamp(level))
        raise ValueError(kind)


# --- the car -----------------------------------------------------------------

ARC = 5     # points per rounded corner of a cross-section

BODY = [
    # x      wb    wt    yb    yt    rb    rt
    (2.50, 0.34, 0.26, 0.22, 0.36, 0.05, 0.06),
    (2.35, 0.52, 0.42, 0.18, 0.44, 0.08, 0.12),
    (2.00, 0.62, 0.50, 0.17, 0.53, 0.10, 0.18),
    (1.60, 0.66, 0.54, 0.17, 0.60, 0.10, 0.22),
    (1.00, 0.82, 0.64, 0.17, 0.70, 0.12, 0.26),
    (0.20, 0.90, 0.68, 0.17, 0.76, 0.12, 0.28),
    (-0.80, 0.88, 0.66, 0.18, 0.82, 0.12, 0.28),
    (-1.50, 0.66, 0.54, 0.20, 0.86, 0.10, 0.24),
    (-2.05, 0.74, 0.60, 0.22, 0.90, 0.10, 0.22),
    (-2.40, 0.72, 0.58, 0.26, 0.88, 0.10, 0.20),
]

CANOPY = [
    (1.35, 0.05, 0.04, 0.62, 0.68, 0.02, 0.02),
    (0.95, 0.44, 0.32, 0.60, 1.00, 0.04, 0.28),
    (0.30, 0.52, 0.40, 0.62, 1.22, 0.05, 0.38),
    (-0.40, 0.50, 0.38, 0.66, 1.18, 0.05, 0.36),
    (-0.95, 0.40, 0.28, 0.74, 1.02, 0.05, 0.20),
    (-1.35, 0.06, 0.04, 0.82, 0.88, 0.02, 0.02),
]

# Pontoons between the wheels, centred out at z = +-POD_Z.
POD_Z = 0.85
POD = [
    (1.02, 0.04, 0.04, 0.34, 0.42, 0.02, 0.02),
    (0.90, 0.22, 0.18, 0.24, 0.60, 0.08, 0.12),
    (0.40, 0.28, 0.22, 0.20, 0.66, 0.10, 0.16),
    (-0.40, 0.28, 0.22, 0.20, 0.68, 0.10, 0.16),
    (-0.80, 0.20, 0.16, 0.24, 0.64, 0.08, 0.12),
    (-0.92, 0.04, 0.04, 0.36, 0.46, 0.02, 0.02),
]

# (x, y, z, radius, width); right-hand side, the side we see.
WHEELS = [(1.60, 0.50, -1.02, 0.50, 0.50), (-1.50, 0.60, -1.06, 0.60, 0.62)]

TOP = 2 * ARC + 1.5       # ring position of the middle of the roof line
NEAR_TOP = 2 * ARC + 2    # start of the top corner on the side we see
FAR_TOP = ARC + 1         # the same corner on the far side
NEAR_SIDE = 3 * ARC + 2   # the flank we see, from its top down


def panel(render, quad, material, part):
    n = norm(cross(sub(quad[1], quad[0]), sub(quad[3], quad[0])))
    render.surface([[quad[0], quad[1]], [quad[3], quad[2]]], material, part,
                   normals=[[n, n], [n, n]])


def shifted(grid, dz):
    return [[(x, y, z + dz) for x, y, z in row] for row in grid]


def wheel(render, x, y, cz, side, r, w, paint, part, a0, a1):
    hw = w / 2
    rim = r * 0.64

    def lugs(i, j):
        # Chunky blocks across the tread and over the shoulders.
        if 2 <= j <= 5 and i % 4 < 2:
            return 0.03
        return 0.0

    tyre = [(rim, -hw + 0.03), (r - 0.10, -hw), (r - 0.04, -hw + 0.02), (r, -hw + 0.07),
            (r, hw - 0.07), (r - 0.04, hw - 0.02), (r - 0.10, hw), (rim, hw - 0.03)]
    render.surface(lathe((x, y, cz), side, tyre, 72, bump=lugs), ("rubber",), part)
    dish = [(rim, hw - 0.03), (rim - 0.03, hw - 0.06), (rim * 0.8, hw - 0.12), (0.0, hw - 0.12)]
    render.surface(lathe((x, y, cz), side, dish, 48), ("dark",), part + 1)
    hub = [(0.12, hw - 0.12), (0.11, hw - 0.06), (0.07, hw - 0.03), (0.0, hw - 0.02)]
    render.surface(lathe((x, y, cz), side, hub, 24), paint, part + 1)
    for k in range(5):
        a = deg(90.0 + 72.0 * k)
        d = (cos(a), sin(a), 0.0)
        c = (x + d[0] * rim * 0.55, y + d[1] * rim * 0.55, cz + side * (hw - 0.09))
        for q in slab(c, scale(d, rim * 0.45), (-d[1] * 0.045, d[0] * 0.045, 0.0), (0.0, 0.0, 0.03)):
            panel(render, q, ("chrome",), part + 1)
    # The arch runs inboard until it meets the body.
    fender = [(r + 0.04, -hw - 0.30), (r + 0.09, -hw - 0.24), (r + 0.11, 0.0),
              (r + 0.09, hw + 0.03), (r + 0.04, hw + 0.05)]
    render.surface(lathe((x, y, cz), side, fender, 36, a0, a1), paint, part + 2)


def build_car(render, paint, trim):
    body = ("paint", paint)
    stripe = ("paint", trim)
    lamp = ("lamp",)
    grid = loft(BODY, 80, ARC)
    render.surface(grid, body, 1, wrap=True)
    for ring, facing, part in ((grid[-1], -1.0, 1), (grid[0], 1.0, 7)):
        # Flat tail panel; the nose's is the air intake.
        centre = (ring[0][0], sum(p[1] for p in ring) / len(ring), 0.0)
        n = (facing, 0.0, 0.0)
        render.surface([ring, [centre] * len(ring)], ("dark",), part, wrap=True,
                       normals=[[n] * len(ring)] * 2)

    # Twin stripes over the nose and tail, round the canopy.
    for u0, u1 in ((TOP - 0.34, TOP - 0.2), (TOP + 0.2, TOP + 0.34)):
        render.surface(decal(BODY, 2.5, 1.2, u0, u1, nx=20, nu=1), stripe, 1)
        render.surface(decal(BODY, -1.3, -2.38, u0, u1, nx=12, nu=1), stripe, 1)
    # Headlight strips in the nose's shoulders.
    for u0 in (NEAR_TOP + 1.0, FAR_TOP + 1.0):
        render.surface(decal(BODY, 2.49, 2.25, u0, u0 + 3.0, lift=0.012, nx=6, nu=4), lamp, 6)

    render.surface(loft(CANOPY, 48, ARC), ("glass",), 2, wrap=True)
    # Light streaks across the glass, as on the sprites.
    for x0, x1 in ((0.95, 0.62), (0.5, 0.36)):
        render.surface(decal(CANOPY, x0, x1, NEAR_TOP - 1.0, NEAR_TOP + 3.0, lift=0.01,
                             nx=8, nu=16, slant=2.5), ("streak",), 2)

    pod = loft(POD, 30, ARC)
    for dz in (-POD_Z, POD_Z):
        render.surface(shifted(pod, dz), body, 4, wrap=True)
    # A stripe of light down the pontoon's flank.
    render.surface(decal(POD, 0.78, -0.70, NEAR_SIDE + 0.25, NEAR_SIDE + 0.45,
                         lift=0.01, nx=10, nu=1, dz=-POD_Z), ("glow",), 4)

    part = 10
    for (x, y, z, r, w), (a0, a1) in zip(WHEELS, ((5.0, 165.0), (15.0, 178.0))):
        for side in (-1, 1):
            wheel(render, x, y, z * -side, side, r, w, body, part, a0, a1)
            part += 3

    wing = [(-1.90, 1.20), (-2.00, 1.25), (-2.20, 1.26), (-2.50, 1.24),
            (-2.50, 1.20), (-2.20, 1.18), (-2.00, 1.17)]
    render.surface([[(x, y, z) for x, y in wing] for z in (-1.1, 1.1)], body, 3, wrap=True)
    for z in (-1.1, 1.1):
        for q in box((-2.22, 1.12, z), 0.32, 0.18, 0.025):
            panel(render, q, body, 3)
    # Tail fin from the canopy to the wing.
    fin = [(-1.2, 0.90), (-1.9, 1.20), (-2.45, 1.22), (-2.45, 0.86)]
    for dz in (-0.03, 0.03):
        panel(render, [(x, y, dz) for x, y in fin], body, 3)
    for z in (-0.5, 0.5):
        for q in box((-2.2, 1.03, z), 0.09, 0.17, 0.03):
            panel(render, q, ("dark",), 3)


# --- background --------------------------------------------------------------

SUN = (40.0, 42.0, 44.0)    # along the horizon from the middle, height above it, radius


class Random:
    """A tiny fixed-sequence generator, so the streaks never move."""

    def __init__(self, seed):
        self.state = seed

    def __call__(self):
        self.state = (self.state * 1103515245 + 12345) % 2147483648
        return self.state / 2147483648.0


def horizon(cam):
    """The camera's horizon, through the vanishing points of two ground
    directions: returns frame(x, y) -> (along it, height above it)."""
    e = cam.eye
    p = cam.project((e[0] - 1e7, 0.0, e[2]))
    q = cam.project((e[0], 0.0, e[2] + 1e7))
    hx, hy = q[0] - p[0], q[1] - p[1]
    length = sqrt(hx * hx + hy * hy)
    hx, hy = hx / length, hy / length
    if hx < 0:
        hx, hy = -hx, -hy
    nx, ny = hy, -hx
    ox = SIZE / 2.0
    oy = p[1] + (ox - p[0]) * hy / hx

    def frame(x, y):
        return (x - ox) * hx + (y - oy) * hy, (x - ox) * nx + (y - oy) * ny

    return frame


def background(canvas, frame, c, ramps):
    orange = ramps["orange"]
    sky = (orange[4], c["N"], c["O"], c["P"], c["Q"])
    ground = (orange[2], orange[1], orange[0])
    haze = orange[4]
    sun_top, sun_bottom = ramps["yellow"][4], c["N"]
    sx, sh, sr = SUN

    def paint(x, y):
        # Corners a shade darker, to hold the eye on the car.
        dx, dy = (x - SIZE / 2.0) / SIZE, (y - SIZE / 2.0) / SIZE
        return dr.mix(sky_or_ground(x, y), c["U"], 0.6 * (dx * dx + dy * dy))

    def sky_or_ground(x, y):
        u, h = frame(x, y)
        if h < 0:
            col = dr.ramp_at(ground, -h / 110.0)
            # Haze: the ground glows where it meets the sky.
            return dr.mix(col, haze, 0.7 * power(dr.clamp(1 + h / 12.0), 3))
        col = dr.ramp_at(sky, h / 200.0)
        du, dh = u - sx, h - sh
        dist2 = du * du + dh * dh
        if dist2 < sr * sr:
            # The sun, banded in its lower half like a retro sunset.
            band = (sh - h) / sr
            if band > 0:
                phase = (band + 0.06) / 0.22
                if phase - int(phase) < 0.15 + 0.5 * band:
                    return col
            return dr.mix(sun_top, sun_bottom, (sh + sr - h) / (2 * sr))
        glow = 1.0 - sqrt(dist2) / (sr * 1.9)
        if glow > 0:
            col = dr.mix(col, haze, 0.55 * glow * glow)
        return col

    canvas.polygon([(0, 0), (SIZE, 0), (SIZE, SIZE), (0, SIZE)], paint)


def ground_line(canvas, cam, frame, start, direction, colour):
    """A straight line on the road, one pixel wide, fading into the haze."""
    f = cam.f
    ev = sub(start, cam.eye)
    d0, dd = dot(ev, f), dot(direction, f)
    # Keep the part in front of the camera, out to where it is lost in haze
    # (s runs along the line, depth = d0 + s * dd).
    lo, hi = -60.0, 60.0
    for limit, keep_above in ((0.8, True), (70.0, False)):
        if dd != 0:
            s = (limit - d0) / dd
            if (dd > 0) == keep_above:
                lo = max(lo, s)
            else:
                hi = min(hi, s)
        elif (d0 >= limit) != keep_above:
            return
    if lo >= hi:
        return
    a = cam.project(add(start, scale(direction, lo)))
    b = cam.project(add(start, scale(direction, hi)))
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = sqrt(dx * dx + dy * dy)
    if length == 0:
        return
    px, py = -dy / length * 0.5, dx / length * 0.5
    pts = [(a[0] + px, a[1] + py), (b[0] + px, b[1] + py), (b[0] - px, b[1] - py), (a[0] - px, a[1] - py)]

    def alpha(x, y):
        depth = -frame(x, y)[1]
        fade = dr.clamp((depth - 5.0) / 45.0)
        return 0.6 * fade * fade

    canvas.blend(pts, colour, alpha)


def grid(canvas, cam, frame, colour):
    """Road grid in 2 m squares."""
    for k in range(-30, 31):
        ground_line(canvas, cam, frame, (2.0 * k + 0.5, 0.0, 0.0), (0.0, 0.0, 1.0), colour)
        ground_line(canvas, cam, frame, (0.0, 0.0, 2.0 * k + 1.0), (1.0, 0.0, 0.0), colour)


def streaks(canvas, cam, colour):
    """Speed lines trailing off the back of the car."""
    front = cam.project((0.0, 0.6, 0.0))
    back = cam.project((-1.0, 0.6, 0.0))
    dx, dy = back[0] - front[0], back[1] - front[1]
    length = sqrt(dx * dx + dy * dy)
    dx, dy = dx / length, dy / length
    px, py = -dy, dx
    rnd = Random(99)
    middle = cam.project((-0.5, 0.6, 0.0))
    for i in range(30):
        across = -45.0 + rnd() * 135.0
        start = rnd() * 50.0
        size = 50.0 + rnd() * 90.0
        width = 0.6 + rnd() * 1.6
        x0 = middle[0] + dx * start + px * across
        y0 = middle[1] + dy * start + py * across
        x1, y1 = x0 + dx * size, y0 + dy * size
        pts = [(x0 - px * width, y0 - py * width), (x1, y1),
               (x0 + px * width, y0 + py * width), (x0 - dx * width, y0 - dy * width)]
        strength = 0.5 + 0.4 * rnd()

        def alpha(x, y, x0=x0, y0=y0, size=size, strength=strength):
            t = ((x - x0) * dx + (y - y0) * dy) / size
            return strength * (1 - t)

        canvas.blend(pts, colour, alpha)


def shadow(canvas, cam, colour):
    """Soft shadow under the car: stacked ellipses on the road."""
    for k in range(6):
        grow = 0.5 - 0.1 * k
        pts = [cam.project((x, 0.0, z))[:2] for x, z in
               dr.ellipse_points(-0.05, 0.0, 2.55 + grow, 1.25 + grow, 64)]
        canvas.blend(pts, colour, lambda x, y: 0.12)


def picture(colours, ramps):
    cam = Camera(eye=(4.4, 1.5, -3.1), target=(0.0, 0.55, 0.0), zoom=255.0,
                 roll=deg(-7.0), centre=(146.0, 140.0))
    canvas = dr.Canvas(SIZE, SIZE, SS, (0, 0, 0))
    frame = horizon(cam)
    background(canvas, frame, colours, ramps)
    grid(canvas, cam, frame, ramps["orange"][3])
    shadow(canvas, cam, colours["U"])
    streaks(canvas, cam, colours["A"])
    render = Render(cam, Shader(cam, colours, ramps))
    build_car(render, ramps["blue"], ramps["white"])
    sil, crease = render.outlines(outer=2.5, inner=1.5, gap=0.15)
    ink = colours["K"]
    for y in range(N):
        row = canvas.rows[y]
        s, c = sil[y], crease[y]
        lines = s | c
        base = y * N
        for x in range(N):
            if (lines >> x) & 1:
                row[x] = ink
            else:
                col = render.colour[base + x]
                if col is not None:
                    row[x] = col
    return canvas.average()
