#!/usr/bin/python3
"""Pillow versions of the kit's drawing steps (draw at 4x, GaussianBlur, resize(LANCZOS)), the
reference that the kit's images and timings are compared with.

Usage: pillow_reference.py icon KIND PX '#rrggbb' OUT.png
       pillow_reference.py shadow W H R lg|sm OUT.png
       pillow_reference.py ring SIZE FRAC light|dark OUT.png
"""
import math
import sys

from PIL import Image, ImageDraw, ImageFilter

SHADOWS = {"lg": dict(dy=4, blur=16, alpha=0.06, pad=16), "sm": dict(dy=2, blur=10, alpha=0.05, pad=10)}
TRACK = {"light": "#e8ebff", "dark": "#23273f"}
INDIGO = "#5b6bf5"
WIDTHS = {"disk": 1.6, "check_bold": 2.4}
KINDS = ["disk", "lock", "arrow", "chevron_down", "check", "check_bold", "info", "warn_info"]


def rgb(hexcolor):
    return tuple(int(hexcolor[i:i + 2], 16) for i in (1, 3, 5))


def icon(kind, px, color):
    s = px * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = s / 24
    c = rgb(color) + (255,)
    if kind in KINDS:
        w = max(1, round(WIDTHS.get(kind, 2) * k))

        def P(x, y):
            return (x * k, y * k)

        def disc(cx, cy, r):
            d.ellipse([cx * k - r * k, cy * k - r * k, cx * k + r * k, cy * k + r * k], fill=c)

        def poly(a, b, e):
            d.line([P(*a), P(*b)], fill=c, width=w)
            d.line([P(*b), P(*e)], fill=c, width=w)
            bx, by = P(*b)
            d.ellipse([bx - w / 2, by - w / 2, bx + w / 2, by + w / 2], fill=c)

        if kind == "disk":
            d.rounded_rectangle([P(3, 4), P(21, 20)], radius=3 * k, outline=c, width=w)
            d.line([P(3, 14), P(21, 14)], fill=c, width=w)
            disc(7, 17, 1.15)
        elif kind == "lock":
            d.rounded_rectangle([P(5, 11), P(19, 20)], radius=2 * k, outline=c, width=w)
            d.arc([P(8, 3), P(16, 11)], 180, 360, fill=c, width=w)
        elif kind == "arrow":
            d.line([P(5, 12), P(19, 12)], fill=c, width=w)
            poly((13, 6), (19, 12), (13, 18))
        elif kind == "chevron_down":
            poly((6, 9), (12, 15), (18, 9))
        elif kind in ("check", "check_bold"):
            poly((20, 6), (9, 17), (4, 12))
        else:
            d.ellipse([P(3, 3), P(21, 21)], outline=c, width=w)
            d.line([P(12, 8), P(12, 12 if kind == "info" else 13)], fill=c, width=w)
            disc(12, 16, 1.1)
    return img.resize((px, px), Image.LANCZOS)


def shadow(w, h, r, preset):
    p = SHADOWS[preset]
    pad, dy = p["pad"], p["dy"]
    W, H = w + 2 * pad, h + 2 * pad
    img = Image.new("RGBA", (W * 4, H * 4), (0, 0, 0, 0))
    a = max(0, min(255, round(255 * p["alpha"])))
    ImageDraw.Draw(img).rounded_rectangle(
        [pad * 4, (pad + dy) * 4, (pad + w) * 4, (pad + dy + h) * 4],
        radius=max(1, int(r)) * 4, fill=(51, 54, 74, a))
    img = img.filter(ImageFilter.GaussianBlur(p["blur"] * 4 * 0.5))
    return img.resize((W, H), Image.LANCZOS)


def ring(size, frac, mode):
    width = max(6, round(size * 0.1))
    s, w = size * 4, width * 4
    pad = w / 2 + 2 * 4
    c, R = s / 2, (s - 2 * pad) / 2
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    box = [c - R - w / 2, c - R - w / 2, c + R + w / 2, c + R + w / 2]
    d.ellipse(box, outline=rgb(TRACK[mode]) + (255,), width=w)
    if frac > 0:
        start, end = -90, -90 + 360 * frac
        d.arc(box, start, end, fill=rgb(INDIGO) + (255,), width=w)
        for ang in (start, end):
            t = math.radians(ang)
            x, y = c + R * math.cos(t), c + R * math.sin(t)
            d.ellipse([x - w / 2, y - w / 2, x + w / 2, y + w / 2], fill=rgb(INDIGO) + (255,))
    return img.resize((size, size), Image.LANCZOS)


def main(argv):
    if len(argv) == 6 and argv[1] == "icon":
        img = icon(argv[2], int(argv[3]), argv[4])
    elif len(argv) == 7 and argv[1] == "shadow":
        img = shadow(int(argv[2]), int(argv[3]), float(argv[4]), argv[5])
    elif len(argv) == 6 and argv[1] == "ring":
        img = ring(int(argv[2]), float(argv[3]), argv[4])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    img.save(argv[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
