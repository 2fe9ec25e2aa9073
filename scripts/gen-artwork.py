#!/usr/bin/env python3
"""Draws the programs' pictures: the skins of the main window and the
pictures linked into the programs. Nothing here is copied from anywhere:
every picture is painted by the code below, and the build runs this script
instead of keeping picture files in the source tree.

  gen-artwork.py --list GROUP          the files of GROUP, one a line
  gen-artwork.py --group GROUP --out DIR
                                       writes GROUP's files below DIR

Groups:
  skins        "User Interface/UIPath_0" and "UIPath_1", 26 pictures each,
               beside TarnwellUninstaller.exe
  uninstaller  splash, about box and logo pictures linked into
               TarnwellUninstaller.exe as RCDATA
  cleaners     "User Interface/Cleaners": the System Cleaners window's title
               strip, tab and category pictures, beside the programs
  mail         "User Interface/Mail": the help-request form's delivery
               result pictures, beside the programs
  manager      the device, service and process manager's background,
               header, symbol and service-list pictures, linked as RCDATA
               into the programs and tests that open its window
  remover      the forcible remover's header and symbol pictures, linked
               as RCDATA into the programs and tests that open its window
  updater      the updater's pictures and icon, linked into Sundrel.exe

To add a picture, add a row to PICTURES (group, file, size, painter); a new
group needs only its rows. Standard library only.
"""

import argparse
import math
import os
import struct
import sys
import tempfile
import zlib

# --------------------------------------------------------------------------
# Canvas: RGBA pixels, straight (not premultiplied) alpha.


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = bytearray(bytes(fill) * (width * height))

    def get(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.px[i:i + 4])

    def put(self, x, y, rgba):
        if 0 <= x < self.width and 0 <= y < self.height:
            i = (y * self.width + x) * 4
            self.px[i:i + 4] = bytes(rgba)

    def blend(self, x, y, rgb, cover):
        """Lays colour `rgb` over the pixel with coverage 0..1."""
        if cover <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        cover = min(cover, 1.0)
        i = (y * self.width + x) * 4
        r, g, b, a = self.px[i:i + 4]
        a0 = a / 255.0
        a1 = cover + a0 * (1 - cover)
        if a1 <= 0:
            return
        out = [round((c * cover + o * a0 * (1 - cover)) / a1) for c, o in zip(rgb, (r, g, b))]
        self.px[i:i + 4] = bytes(out + [round(a1 * 255)])

    def fill_rect(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, y0), min(self.height, y1)):
            row = bytes(rgba) * (min(self.width, x1) - max(0, x0))
            i = (y * self.width + max(0, x0)) * 4
            self.px[i:i + len(row)] = row

    def vgradient(self, y0, y1, top, bottom, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / span
            self.fill_rect(x0, y, x1, y + 1, mix(top, bottom, t) + (255,))

    def hgradient(self, x0, x1, left, right, y0=0, y1=None):
        y1 = self.height if y1 is None else y1
        span = max(1, x1 - x0 - 1)
        for x in range(x0, x1):
            t = (x - x0) / span
            self.fill_rect(x, y0, x + 1, y1, mix(left, right, t) + (255,))

    def shape(self, inside, rgb, box=None, samples=4, opacity=1.0):
        """Paints the points where inside(x, y) holds, anti-aliased by
        supersampling each pixel."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        step = 1.0 / samples
        offsets = [(i + 0.5) * step for i in range(samples)]
        total = samples * samples
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.width, int(math.ceil(x1)))):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside(x + ox, y + oy):
                            hits += 1
                if hits:
                    self.blend(x, y, rgb, opacity * hits / total)

    def paste(self, other, dx, dy):
        for y in range(other.height):
            for x in range(other.width):
                r, g, b, a = other.get(x, y)
                self.blend(dx + x, dy + y, (r, g, b), a / 255.0)


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(round(p + (q - p) * t) for p, q in zip(a[:3], b[:3]))


# Shapes as point tests.


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def segment(ax, ay, bx, by, width):
    """A stroke from a to b with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9
    half = width / 2.0

    def inside(x, y):
        t = min(max(((x - ax) * dx + (y - ay) * dy) / length2, 0.0), 1.0)
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# A 5x7 pixel font for the capital letters the titles use.
GLYPHS = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'I': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'N': ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'W': ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    ' ': ["....."] * 7,
}


def text_width(text, scale, gap):
    return len(text) * (5 * scale + gap) - gap


def draw_text(canvas, text, x, y, scale, gap, top, bottom, shadow=None):
    """Block letters with a vertical colour gradient and an optional shadow."""
    passes = ([(1, 1, shadow)] if shadow else []) + [(0, 0, None)]
    for dx, dy, colour in passes:
        cx = x + dx
        for ch in text:
            rows = GLYPHS[ch]
            for gy, row in enumerate(rows):
                for gx, bit in enumerate(row):
                    if bit != '#':
                        continue
                    for sy in range(scale):
                        py = y + dy + gy * scale + sy
                        rgb = colour or mix(top, bottom, (gy * scale + sy) / (7 * scale - 1))
                        for sx in range(scale):
                            canvas.blend(cx + gx * scale + sx, py, rgb, 1.0)
            cx += 5 * scale + gap


# --------------------------------------------------------------------------
# Writers.


def png_bytes(canvas):
    raw = bytearray()
    stride = canvas.width * 4
    for y in range(canvas.height):
        raw.append(0)
        raw += canvas.px[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def bmp_bytes(canvas, background=(255, 255, 255)):
    """24-bit bottom-up bitmap; see-through pixels take `background`."""
    row_size = (canvas.width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b, a = canvas.get(x, y)
            r, g, b = mix(background, (r, g, b), a / 255.0)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        pixels += row
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


# --------------------------------------------------------------------------
# The skins. Colours are RGB.

SKINS = {
    0: dict(band=87, dark=(18, 72, 140), light=(52, 132, 206), accent=(255, 160, 40), select=((46, 128, 212),
            (22, 84, 160)), board=((250, 252, 255), (226, 236, 248)), frame=(54, 54, 54), tile=(40, 110, 190)),
    1: dict(band=90, dark=(46, 54, 64), light=(92, 104, 118), accent=(120, 200, 120), select=((84, 96, 110),
            (48, 56, 66)), board=((246, 247, 248), (222, 226, 230)), frame=(54, 54, 54), tile=(70, 84, 100)),
}


def paint_title(c, s):
    k = SKINS[s]
    band = c.height
    if s == 0:
        c.vgradient(0, band, k['dark'], k['light'])
        c.vgradient(band - 24, band, k['light'], (34, 100, 176))
    else:
        # Dark behind the title and the white slogan under it (which ends at
        # 66), light below for the black links.
        c.vgradient(0, 68, k['dark'], k['light'])
        c.vgradient(68, band, (214, 220, 226), (238, 241, 244))
    # A soft sheen across the top and a highlight line at the bottom.
    for y in range(0, 30):
        for x in range(0, c.width, 1):
            c.blend(x, y, (255, 255, 255), 0.10 * (1 - y / 30.0))
    c.fill_rect(0, band - 1, c.width, band, mix(k['light'], (255, 255, 255), 0.4) + (255,))
    # Faint arcs on the right for depth.
    for r in (160, 220, 280):
        c.shape(ring(c.width - 40, -60, r, r - 2), (255, 255, 255), box=(c.width - 340, 0, c.width, band), samples=2,
                opacity=0.18)


def paint_app_title(c, s):
    draw_text(c, "TARNWELL UNINSTALLER", 1, 1, 2, 1, (255, 255, 255), (200, 224, 255), shadow=(10, 30, 60))


def emblem(c, size, s=0):
    """The program's sign: a disc with a broom-like sweep and a spark."""
    k = SKINS[s]
    r = size / 2.0
    c.shape(circle(r, r, r - 0.5), k['dark'])
    c.shape(circle(r, r, r - size * 0.09), k['light'])
    c.shape(segment(size * 0.30, size * 0.72, size * 0.70, size * 0.30, size * 0.12), (255, 255, 255))
    c.shape(polygon([(size * 0.22, size * 0.62), (size * 0.40, size * 0.80), (size * 0.28, size * 0.86),
                     (size * 0.14, size * 0.72)]), (255, 255, 255))
    c.shape(circle(size * 0.70, size * 0.30, size * 0.10), k['accent'])


def paint_button(c, s, kind, light):
    k = SKINS[s]
    w, h = c.width, c.height
    base = (200, 60, 50) if kind == 'close' else k['dark']
    if light:
        base = mix(base, (255, 255, 255), 0.30)
    tab = round_rect(0.5, -6, w - 0.5, h - 0.5, 5)
    c.shape(tab, mix(base, (0, 0, 0), 0.35))
    c.shape(round_rect(1.5, -6, w - 1.5, h - 1.5, 4), base)
    white = (255, 255, 255)
    cx, cy = w / 2.0, h / 2.0 - 1
    if kind == 'close':
        c.shape(union(segment(cx - 4, cy - 4, cx + 4, cy + 4, 2.2), segment(cx - 4, cy + 4, cx + 4, cy - 4, 2.2)),
                white)
    elif kind == 'minimize':
        c.shape(rect(cx - 5, cy + 2, cx + 5, cy + 4.5), white)
    else:
        for i in range(3):
            c.shape(rect(8, 5 + i * 4, 22, 7 + i * 4), white)
        c.shape(polygon([(26, 8), (34, 8), (30, 13)]), white)


ICONS = {
    'HomePageMenu.png': lambda w: union(polygon([(8, 20), (20, 8), (32, 20)]), rect(12, 19, 28, 31)),
    'SoftwareDelMenu.png': lambda w: minus(round_rect(9, 9, 31, 31, 3), rect(13, 18.5, 27, 21.5)),
    'SoftwareSmartDelMenu.png': lambda w: union(ring(18, 18, 8.5, 5.5), segment(24, 24, 31, 31, 4)),
    'SoftwareSpecialDelMenu.png': lambda w: polygon(
        [(20 + 12 * math.sin(a * math.pi / 5) * (1 if a % 2 == 0 else 0.45),
          21 - 12 * math.cos(a * math.pi / 5) * (1 if a % 2 == 0 else 0.45)) for a in range(10)]),
    'SoftwareForceDelMenu.png': lambda w: polygon([(22, 6), (11, 22), (19, 22), (16, 34), (29, 16), (21, 16)]),
    'SoftwareMoverMenu.png': lambda w: union(rect(8, 17, 24, 23), polygon([(23, 11), (33, 20), (23, 29)])),
    'AdvancedToolMenu.png': lambda w: union(
        ring(20, 20, 9, 4), *[segment(20 + 8 * math.cos(a * math.pi / 4), 20 + 8 * math.sin(a * math.pi / 4),
                                      20 + 12 * math.cos(a * math.pi / 4), 20 + 12 * math.sin(a * math.pi / 4), 4)
                              for a in range(8)]),
}


def paint_icon(c, s, name):
    k = SKINS[s]
    c.shape(round_rect(1, 1, 39, 39, 8), mix(k['tile'], (0, 0, 0), 0.25))
    c.shape(round_rect(2, 2, 38, 38, 7), k['tile'])
    for y in range(2, 20):
        for x in range(2, 38):
            if c.get(x, y)[3]:
                c.blend(x, y, (255, 255, 255), 0.12)
    c.shape(ICONS[name](40), (255, 255, 255))


def paint_corner(c, s, corner):
    """A rounded corner: the frame colour outside a quarter circle, clear
    inside, for the corners of the menu and the window."""
    frame = SKINS[s]['frame'] if s == 1 else (255, 255, 255)
    w = c.width
    cx = w if corner in ('left-top', 'left-bottom') else 0
    cy = w if corner in ('left-top', 'right-top') else 0
    c.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 > w * w, frame)


def skin_pictures(s):
    k = SKINS[s]
    band = k['band']
    sel_height = 77 if s == 0 else 99
    rows = []

    def add(name, w, h, paint):
        rows.append(("skins", "User Interface/UIPath_%d/%s" % (s, name), w, h, paint))

    # The title is one row higher than the band, so the row between the
    # band and the client area is painted too.
    add("Title_Bkgrd.bmp", 795, band + 1, lambda c: paint_title(c, s))
    add("SelectMenu_Bkgrd.bmp", 198, sel_height, lambda c: (c.vgradient(0, c.height, *k['select']),
                                                            c.fill_rect(0, 0, 4, c.height, k['accent'] + (255,))))
    add("BottomDrwLine.bmp", 795, 17, lambda c: (c.vgradient(0, 17, (236, 238, 240), (206, 210, 214)),
                                                 c.fill_rect(0, 0, 795, 1, (180, 184, 190, 255))))
    add("HomeTop_Bkgrd.bmp", 600, 73, lambda c: (c.vgradient(0, 73, *k['board']),
                                                 c.fill_rect(0, 72, 600, 73, (200, 208, 216, 255))))
    add("MainBody_Bkgrd.bmp", 600, 420, lambda c: c.vgradient(0, 420, (255, 255, 255), (244, 247, 250)))
    for name in ICONS:
        add(name, 40, 40, lambda c, n=name: paint_icon(c, s, n))
    add("App_Title.png", text_width("TARNWELL UNINSTALLER", 2, 1) + 3, 17, lambda c: paint_app_title(c, s))
    add("App_Logo.png", 52, 52, lambda c: emblem(c, 52, s))
    for kind, name, width in (('adv', 'AdvFunction', 40), ('minimize', 'Minimize', 28), ('close', 'Close', 28)):
        add(name + "_Btn.png", width, 20, lambda c, kd=kind: paint_button(c, s, kd, False))
        add(name + "_Btn_Light.png", width, 20, lambda c, kd=kind: paint_button(c, s, kd, True))
    add("UnSelMenuItem.bmp", 198, 89, lambda c: (c.vgradient(0, 89, (248, 249, 250), (230, 233, 236)),
                                                 c.fill_rect(0, 88, 198, 89, (200, 204, 210, 255))))
    side = k['dark'] + (255,)
    add("LeftBorder.bmp", 2, 600, lambda c: c.fill_rect(0, 0, 2, 600, side))
    add("RightBorder.bmp", 2, 600, lambda c: c.fill_rect(0, 0, 2, 600, side))
    add("LeftBottomRound.png", 12, 12, lambda c: paint_corner(c, s, 'left-bottom'))
    add("RightBottomRound.png", 12, 12, lambda c: paint_corner(c, s, 'right-bottom'))
    add("LeftTopRound.png", 12, 12, lambda c: paint_corner(c, s, 'left-top'))
    return rows


# --------------------------------------------------------------------------
# The pictures linked into TarnwellUninstaller.exe.


def paint_splash(c):
    k = SKINS[0]
    c.vgradient(0, 46, k['dark'], k['light'])
    c.vgradient(46, c.height, (252, 253, 255), (232, 240, 250))
    c.fill_rect(0, 46, c.width, 48, k['accent'] + (255,))
    for r, alpha in ((150, 0.10), (110, 0.10), (70, 0.10)):
        c.shape(circle(c.width - 40, c.height + 20, r), (120, 170, 230), box=(c.width - 200, c.height - 140,
                                                                             c.width, c.height), samples=2,
                opacity=alpha)
    c.fill_rect(0, c.height - 4, c.width, c.height, k['dark'] + (255,))


def paint_about(c):
    c.vgradient(0, c.height, (255, 255, 255), (234, 242, 252))
    c.shape(circle(c.width + 30, -40, 150), (214, 230, 248), samples=2, opacity=0.7)


def paint_home_logo(c):
    """The home page's sign on the notice board: the emblem on a soft
    shadow, the board's colours showing around it."""
    c.shape(circle(c.width / 2.0 + 1.5, c.height / 2.0 + 2, c.height / 2.0 - 1), (120, 140, 170), samples=3,
            opacity=0.35)
    inner = Canvas(c.height - 4, c.height - 4)
    emblem(inner, c.height - 4)
    c.paste(inner, (c.width - inner.width) // 2, 1)


def paint_home_bottom(c):
    """The strip along the bottom of the home page: a pale band that fades
    in from the page's white, with two soft waves."""
    c.vgradient(0, c.height, (255, 255, 255), (226, 236, 248))
    for amp, phase, colour, alpha in ((5, 0.0, (190, 212, 238), 0.55), (4, 1.7, (160, 192, 230), 0.45)):
        def inside(x, y, amp=amp, phase=phase):
            return y > c.height * 0.55 + amp * math.sin(x / 70.0 + phase)
        c.shape(inside, colour, box=(0, 0, c.width, c.height), samples=2, opacity=alpha)


def uninstaller_pictures():
    return [
        ("uninstaller", "splash.png", 456, 263, paint_splash),
        ("uninstaller", "about.png", 446, 200, paint_about),
        ("uninstaller", "logo.png", 31, 30, lambda c: emblem(c, 30)),
        ("uninstaller", "home_logo.png", 56, 50, paint_home_logo),
        ("uninstaller", "home_bottom.png", 600, 40, paint_home_bottom),
    ]


# --------------------------------------------------------------------------
# The System Cleaners window: its title strip (left and right pictures, the
# space between filled by the window with a gradient of their edge pixels),
# the strip's minimise and close pictures, the page tabs' icons and the
# category icons of its trees. Icon strips are 16 x 16 pictures side by side
# on magenta, which the image lists take as transparent.

CLEANER_MASK = (255, 0, 255)
CLEANER_STRIP = ((30, 74, 138), (76, 154, 216))   # the strip's dark and light ends
CLEANER_ICON_COUNT = 56                            # covers the evidence tree's largest image number


def paint_cleaner_strip_left(c):
    dark, light = CLEANER_STRIP
    for x in range(c.width):
        col = mix(dark, light, x / float(c.width) * 0.45)
        for y in range(c.height):
            c.put(x, y, mix(col, (10, 30, 70), y / float(c.height) * 0.35) + (255,))
    for y in range(0, 24):
        for x in range(c.width):
            c.blend(x, y, (255, 255, 255), 0.10 * (1 - y / 24.0))
    # A sweep of sparks behind the title.
    for i, (cx, cy, r) in enumerate(((c.width - 60, 18, 3.0), (c.width - 40, 34, 2.0), (c.width - 22, 14, 1.6))):
        c.shape(circle(cx, cy, r), (255, 236, 170), samples=2, opacity=0.55 - i * 0.1)


def paint_cleaner_strip_right(c):
    dark, light = CLEANER_STRIP
    start = mix(dark, light, 0.45)
    for x in range(c.width):
        col = mix(start, light, x / float(c.width))
        for y in range(c.height):
            c.put(x, y, mix(col, (10, 30, 70), y / float(c.height) * 0.35) + (255,))
    for y in range(0, 24):
        for x in range(c.width):
            c.blend(x, y, (255, 255, 255), 0.10 * (1 - y / 24.0))
    for r in (90, 130):
        c.shape(ring(c.width + 10, c.height + 30, r, r - 2), (255, 255, 255), samples=2, opacity=0.16)


def paint_cleaner_strip_button(c, kind):
    base = (196, 64, 52) if kind == 'close' else (40, 96, 170)
    c.shape(round_rect(0.5, 0.5, c.width - 0.5, c.height - 0.5, 4), mix(base, (0, 0, 0), 0.3))
    c.shape(round_rect(1.5, 1.5, c.width - 1.5, c.height - 1.5, 3), base)
    cx, cy = c.width / 2.0, c.height / 2.0
    if kind == 'close':
        c.shape(union(segment(cx - 4, cy - 4, cx + 4, cy + 4, 2.2), segment(cx - 4, cy + 4, cx + 4, cy - 4, 2.2)),
                (255, 255, 255))
    else:
        c.shape(rect(cx - 5, cy + 2, cx + 5, cy + 4.5), (255, 255, 255))


# The 16 x 16 glyphs: a registry block, an eye, a waste bin, a document.
CLEANER_GLYPHS = [
    lambda x0: union(rect(x0 + 3, 3, x0 + 8, 8), rect(x0 + 9, 3, x0 + 14, 8), rect(x0 + 3, 9, x0 + 8, 14)),
    lambda x0: minus(polygon([(x0 + 1, 8.5), (x0 + 8.5, 3), (x0 + 16, 8.5), (x0 + 8.5, 14)]), ring(x0 + 8.5, 8.5, 3.6, 1.6)),
    lambda x0: union(rect(x0 + 3, 3, x0 + 14, 5), rect(x0 + 7, 1, x0 + 10, 3), rect(x0 + 4, 6, x0 + 13, 15)),
    lambda x0: minus(polygon([(x0 + 3, 1), (x0 + 10, 1), (x0 + 14, 5), (x0 + 14, 15), (x0 + 3, 15)]),
                     rect(x0 + 5, 8, x0 + 12, 9)),
]


def cleaner_hue(i):
    """A colour for icon i, hues spread by the golden angle."""
    h = (i * 137.5) % 360 / 60.0
    k = int(h) % 6
    f = h - int(h)
    lo, hi = 70, 200
    mid_up, mid_down = lo + (hi - lo) * f, hi - (hi - lo) * f
    return [(hi, mid_up, lo), (mid_down, hi, lo), (lo, hi, mid_up), (lo, mid_down, hi), (mid_up, lo, hi),
            (hi, lo, mid_down)][k]


def paint_cleaner_icons(c, glyph_of):
    c.fill_rect(0, 0, c.width, c.height, CLEANER_MASK + (255,))
    for i in range(c.width // 16):
        x0 = i * 16
        colour = tuple(round(v) for v in cleaner_hue(i))
        # Hard edges: a blended edge would leave a magenta fringe.
        c.shape(round_rect(x0 + 0.5, 0.5, x0 + 15.5, 15.5, 3), mix(colour, (0, 0, 0), 0.3), samples=1)
        c.shape(round_rect(x0 + 1.5, 1.5, x0 + 14.5, 14.5, 2), colour, samples=1)
        c.shape(CLEANER_GLYPHS[glyph_of(i)](x0), (255, 255, 255), samples=1)


def cleaner_pictures():
    folder = "User Interface/Cleaners/"
    return [
        ("cleaners", folder + "StripLeft.png", 360, 64, paint_cleaner_strip_left),
        ("cleaners", folder + "StripRight.png", 240, 64, paint_cleaner_strip_right),
        ("cleaners", folder + "StripMin.png", 22, 22, lambda c: paint_cleaner_strip_button(c, 'minimize')),
        ("cleaners", folder + "StripClose.png", 22, 22, lambda c: paint_cleaner_strip_button(c, 'close')),
        ("cleaners", folder + "Tabs.bmp", 48, 16, lambda c: paint_cleaner_icons(c, lambda i: (0, 1, 2)[i])),
        ("cleaners", folder + "Categories.bmp", 16 * CLEANER_ICON_COUNT, 16,
         lambda c: paint_cleaner_icons(c, lambda i: i % 4)),
    ]


# --------------------------------------------------------------------------
# The help-request form's delivery results: a green tick for a mail sent, a
# red cross for one refused, each on a white disc in a ring of its colour.

MAIL_SENT = (0, 128, 0)
MAIL_UNSENT = (210, 40, 30)


def paint_mail_result(c, sent):
    size = c.width
    r = size / 2.0
    colour = MAIL_SENT if sent else MAIL_UNSENT
    c.shape(circle(r, r, r - 0.5), colour)
    c.shape(circle(r, r, r - 3.5), (255, 255, 255))
    if sent:
        c.shape(union(segment(size * 0.27, size * 0.52, size * 0.43, size * 0.70, 3.2),
                      segment(size * 0.43, size * 0.70, size * 0.75, size * 0.32, 3.2)), colour)
    else:
        a, b = size * 0.34, size * 0.66
        c.shape(union(segment(a, a, b, b, 3.2), segment(a, b, b, a, 3.2)), colour)


def mail_pictures():
    folder = "User Interface/Mail/"
    return [
        ("mail", folder + "Sent.png", 28, 28, lambda c: paint_mail_result(c, True)),
        ("mail", folder + "UnSent.png", 28, 28, lambda c: paint_mail_result(c, False)),
    ]


# --------------------------------------------------------------------------
# The device, service and process manager's pictures, linked into the
# programs that open it. The window composes its background from the first
# column of manager_bk.png and fades manager_tree.png behind the service
# list, widened from its first column.

MANAGER_BAND = (232, 238, 246)
MANAGER_BLUE = (92, 113, 133)


def paint_manager_bk(c):
    """796 x 596: the header band, a separator and the white body."""
    c.vgradient(0, 100, (244, 248, 252), MANAGER_BAND)
    c.fill_rect(0, 100, c.width, 102, (219, 184, 148, 255))
    c.fill_rect(0, 102, c.width, c.height, (255, 255, 255, 255))
    c.vgradient(c.height - 70, c.height, (255, 255, 255), (243, 246, 250))


def paint_manager_header(c):
    """The header picture behind the title: a soft band with rings that
    fade out towards the text."""
    c.vgradient(0, c.height, (244, 248, 252), MANAGER_BAND)
    for r, alpha in ((90, 0.10), (64, 0.12), (38, 0.14)):
        c.shape(ring(c.width - 70, 30, r, r - 10), (150, 180, 215),
                box=(c.width - 180, 0, c.width, c.height), samples=2, opacity=alpha)
    c.fill_rect(0, c.height - 1, c.width, c.height, (219, 184, 148, 255))


def gear(cx, cy, r_out, r_in, teeth, hole):
    """A toothed wheel: a disc with `teeth` square teeth and a hole."""
    points = []
    for i in range(teeth * 4):
        angle = 2 * math.pi * i / (teeth * 4)
        r = r_out if i % 4 in (1, 2) else r_in
        points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    return minus(polygon(points), circle(cx, cy, hole))


def paint_manager_symbol(c):
    """48 x 48: two wheels in a rounded tile."""
    c.shape(round_rect(1, 1, 47, 47, 9), (70, 110, 160))
    c.shape(round_rect(3, 3, 45, 45, 7), (96, 140, 196))
    c.shape(gear(19, 21, 14, 10.5, 8, 4.5), (255, 255, 255))
    c.shape(gear(34, 34, 9, 6.5, 6, 2.8), (222, 234, 248))


def paint_manager_tree(c):
    """The service list's background: the window widens it from its first
    column, so a column's colours make the whole picture."""
    c.vgradient(0, c.height, (255, 255, 255), (214, 228, 244))
    c.fill_rect(1, 0, 2, c.height, (200, 214, 232, 255))


def manager_pictures():
    return [
        ("manager", "manager_bk.png", 796, 596, paint_manager_bk),
        ("manager", "manager_header.png", 794, 99, paint_manager_header),
        ("manager", "manager_symbol.png", 48, 48, paint_manager_symbol),
        ("manager", "manager_tree.png", 16, 332, paint_manager_tree),
    ]



# --------------------------------------------------------------------------
# The forcible remover's header band and symbol.

REMOVER_DARK = (46, 92, 140)
REMOVER_LIGHT = (78, 130, 179)


def paint_remover_header(c):
    """794 x 58: a band from a deep blue into the window's colour, with
    faint rings at the right where the caption buttons sit."""
    c.vgradient(0, c.height, REMOVER_DARK, REMOVER_LIGHT)
    for r, alpha in ((70, 0.10), (48, 0.12), (26, 0.14)):
        c.shape(ring(c.width - 150, 29, r, r - 8), (255, 255, 255),
                box=(c.width - 230, 0, c.width - 70, c.height), samples=2, opacity=alpha)


def paint_remover_symbol(c):
    """48 x 48: a rubbish bin with a cross in a rounded tile."""
    c.shape(round_rect(1, 1, 47, 47, 9), (150, 40, 36))
    c.shape(round_rect(3, 3, 45, 45, 7), (206, 64, 56))
    c.shape(round_rect(13, 10, 35, 14, 1.5), (255, 255, 255))
    c.shape(rect(20, 7, 28, 11), (255, 255, 255))
    c.shape(polygon([(15, 16), (33, 16), (31, 41), (17, 41)]), (255, 255, 255))
    c.shape(union(segment(19.5, 22, 28.5, 35, 2.6), segment(28.5, 22, 19.5, 35, 2.6)), (206, 64, 56))


def remover_pictures():
    return [
        ("remover", "remover_header.png", 794, 58, paint_remover_header),
        ("remover", "remover_symbol.png", 48, 48, paint_remover_symbol),
    ]


PICTURES = skin_pictures(0) + skin_pictures(1) + uninstaller_pictures() + manager_pictures()
PICTURES += remover_pictures()
PICTURES += cleaner_pictures()
PICTURES += mail_pictures()


# --------------------------------------------------------------------------
# The pictures linked into Sundrel.exe (the updater): its side picture,
# progress strip, status icons, download and install animations, computer
# icon, error picture, logo, title bands and program icon.

UPDATER_BLUE = (30, 96, 176)
UPDATER_LIGHT = (88, 160, 226)


def paint_updater_side(c):
    c.vgradient(0, c.height, (34, 92, 168), (150, 196, 238))
    for cy, r, alpha in ((60, 90, 0.12), (250, 120, 0.10), (200, 60, 0.10)):
        c.shape(circle(c.width * 0.7, cy, r), (255, 255, 255), samples=2, opacity=alpha)
    logo = Canvas(48, 48)
    emblem(logo, 48)
    c.paste(logo, (c.width - 48) // 2, 28)
    # Two arrows into a box: something arrives and is put in place.
    for x in (44, 76):
        c.shape(segment(x + 8, 120, x + 8, 150, 6), (255, 255, 255))
        c.shape(polygon([(x - 2, 146), (x + 18, 146), (x + 8, 160)]), (255, 255, 255))
    c.shape(minus(round_rect(30, 166, 107, 206, 6), round_rect(36, 172, 101, 200, 3)), (255, 255, 255))


def paint_updater_strip(c):
    c.vgradient(0, c.height, (236, 244, 252), (206, 222, 240))
    c.fill_rect(0, 0, c.width, 1, (150, 176, 206, 255))
    c.fill_rect(0, c.height - 1, c.width, c.height, (150, 176, 206, 255))
    count = 16
    for i in range(count):
        x0 = i * c.width / count + 3
        t = i / (count - 1)
        colour = mix(UPDATER_BLUE, (200, 226, 250), abs(2 * t - 1))
        c.shape(round_rect(x0, 9, x0 + c.width / count - 6, c.height - 9, 3), colour,
                box=(x0 - 1, 8, x0 + c.width / count - 4, c.height - 8))


def paint_status(c, kind):
    n = c.width
    if kind == 'updated':
        c.shape(circle(n / 2, n / 2, n / 2 - 0.5), (36, 150, 56))
        c.shape(union(segment(4.5, 9.5, 7.5, 12.5, 2.4), segment(7.5, 12.5, 13.5, 5.5, 2.4)), (255, 255, 255))
    elif kind == 'failed':
        c.shape(circle(n / 2, n / 2, n / 2 - 0.5), (210, 40, 40))
        c.shape(union(segment(5.5, 5.5, 12.5, 12.5, 2.4), segment(12.5, 5.5, 5.5, 12.5, 2.4)), (255, 255, 255))
    elif kind in ('error', 'downloaded'):
        colour = (210, 40, 40) if kind == 'error' else UPDATER_BLUE
        c.shape(segment(9, 2, 9, 10, 3.2), colour)
        c.shape(polygon([(3.5, 8.5), (14.5, 8.5), (9, 14)]), colour)
        c.fill_rect(3, 15, 15, 17, colour + (255,))
    elif kind == 'idle':
        c.shape(ring(n / 2, n / 2, n / 2 - 2, n / 2 - 4), (150, 150, 150))
    else:  # waiting, ticked
        c.shape(ring(n / 2, n / 2, n / 2 - 2, n / 2 - 4), UPDATER_BLUE)
        c.shape(circle(n / 2, n / 2, 2.6), UPDATER_BLUE)


def paint_balls(c, frame):
    centre = c.width / 2.0
    for i in range(4):
        angle = math.pi / 2 * i - math.pi / 2
        x = centre + 4.2 * math.cos(angle)
        y = centre + 4.2 * math.sin(angle)
        colour = (255, 140, 20) if i == frame else (190, 200, 214)
        c.shape(circle(x, y, 2.4), colour)


def paint_disk(c, frame):
    top = frame * 2
    c.shape(round_rect(2, top, 11, top + 7, 1.2), (60, 70, 90))
    c.fill_rect(4, top + 1, 9, top + 3, (220, 226, 236, 255))


def paint_pc(c):
    c.shape(round_rect(0.5, 0.5, 13.5, 10.5, 1.5), (70, 80, 96))
    c.fill_rect(2, 2, 12, 9, UPDATER_LIGHT + (255,))
    c.fill_rect(5, 11, 9, 13, (70, 80, 96, 255))
    c.fill_rect(3, 13, 11, 15, (70, 80, 96, 255))


def paint_error(c):
    n = c.width
    c.shape(circle(n / 2, n / 2, n / 2 - 0.5), (196, 36, 36))
    c.shape(circle(n / 2, n / 2, n / 2 - 2.5), (230, 70, 60))
    c.shape(segment(n / 2, n * 0.22, n / 2, n * 0.58, n * 0.13), (255, 255, 255))
    c.shape(circle(n / 2, n * 0.75, n * 0.075), (255, 255, 255))


def paint_band(c, light):
    top, bottom = ((236, 244, 252), (206, 222, 240)) if light else (UPDATER_BLUE, UPDATER_LIGHT)
    c.vgradient(0, c.height, top, bottom)
    c.fill_rect(0, c.height - 2, c.width, c.height, (255, 160, 40, 255))
    for r, alpha in ((70, 0.12), (46, 0.12)):
        c.shape(circle(c.width - 30, c.height + 10, r), (255, 255, 255), box=(c.width - 110, 0, c.width, c.height),
                samples=2, opacity=alpha)


def ico_bytes(canvases):
    """An icon file of 32-bit images (alpha, with the mask derived from it)."""
    entries, images = [], []
    offset = 6 + 16 * len(canvases)
    for cv in canvases:
        pixels = bytearray()
        for y in range(cv.height - 1, -1, -1):
            for x in range(cv.width):
                r, g, b, a = cv.get(x, y)
                pixels += bytes((b, g, r, a))
        mask_row = ((cv.width + 31) // 32) * 4
        mask = bytearray()
        for y in range(cv.height - 1, -1, -1):
            row = bytearray(mask_row)
            for x in range(cv.width):
                if cv.get(x, y)[3] == 0:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        info = struct.pack("<IiiHHIIiiII", 40, cv.width, cv.height * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        data = info + bytes(pixels) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", cv.width % 256, cv.height % 256, 0, 0, 1, 32, len(data), offset))
        images.append(data)
        offset += len(data)
    return struct.pack("<HHH", 0, 1, len(canvases)) + b"".join(entries) + b"".join(images)


def updater_icon():
    canvases = []
    for size in (32, 16):
        cv = Canvas(size, size)
        emblem(cv, size)
        canvases.append(cv)
    return ico_bytes(canvases)


def updater_pictures():
    rows = [
        ("updater", "update_left.png", 137, 314, paint_updater_side),
        ("updater", "update_strip.png", 256, 32, paint_updater_strip),
        ("updater", "update_pc.png", 14, 15, paint_pc),
        ("updater", "update_error.png", 32, 32, paint_error),
        ("updater", "update_logo.png", 32, 32, lambda c: emblem(c, 32)),
        ("updater", "update_band.png", 394, 56, lambda c: paint_band(c, False)),
        ("updater", "update_title.png", 394, 56, lambda c: paint_band(c, True)),
    ]
    kinds = ('updated', 'failed', 'error', 'downloaded', 'idle', 'waiting')
    for i, kind in enumerate(kinds):
        rows.append(("updater", "update_status_%d.png" % i, 18, 18, lambda c, k=kind: paint_status(c, k)))
    for i in range(4):
        rows.append(("updater", "update_balls_%d.png" % i, 14, 14, lambda c, f=i: paint_balls(c, f)))
        rows.append(("updater", "update_disks_%d.png" % i, 13, 13, lambda c, f=i: paint_disk(c, f)))
    # The icon file is written whole by its own writer (several sizes).
    rows.append(("updater", "Sundrel.ico", 32, 32, None))
    return rows


PICTURES += updater_pictures()
WRITERS = {"Sundrel.ico": updater_icon}

# --------------------------------------------------------------------------


def files_of(group):
    return [row for row in PICTURES if row[0] == group]


def write_file(path, data):
    """Puts a complete file in place or none."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".artwork-")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def main():
    parser = argparse.ArgumentParser(description="Draws the programs' pictures.")
    parser.add_argument("--list", metavar="GROUP")
    parser.add_argument("--group")
    parser.add_argument("--out")
    args = parser.parse_args()
    groups = sorted({row[0] for row in PICTURES})
    group = args.list or args.group
    if not group or group not in groups:
        parser.error("a group is needed: " + ", ".join(groups))
    if args.list:
        for row in files_of(group):
            print(row[1])
        return 0
    if not args.out:
        parser.error("--out is needed with --group")
    for _, name, width, height, paint in files_of(group):
        if name in WRITERS:
            write_file(os.path.join(args.out, *name.split("/")), WRITERS[name]())
            continue
        canvas = Canvas(width, height)
        paint(canvas)
        data = bmp_bytes(canvas) if name.lower().endswith(".bmp") else png_bytes(canvas)
        write_file(os.path.join(args.out, *name.split("/")), data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
