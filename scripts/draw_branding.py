#!/usr/bin/python3
"""Draws the program's logo (branding/logo.png) and window icon
(branding/icon.ico): an indigo rounded square holding two stacked drives,
the front one white, the back one a lighter indigo, with a coral status dot.
Drawn at 4x and scaled down with Lanczos, like the program's own images.
Usage: /usr/bin/python3 scripts/draw_branding.py  (needs python3-pil)."""
import os

from PIL import Image, ImageDraw

INDIGO = (91, 107, 245, 255)
INDIGO_LIGHT = (163, 173, 255, 255)
WHITE = (255, 255, 255, 255)
CORAL = (224, 85, 63, 255)
INDIGO_DEEP = (72, 84, 209, 255)


def draw(size):
    s = size * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 64.0  # drawing grid of 64 units

    def box(x0, y0, x1, y1):
        return [round(x0 * u), round(y0 * u), round(x1 * u), round(y1 * u)]

    # Background: the rounded indigo square.
    d.rounded_rectangle(box(2, 2, 62, 62), radius=round(15 * u), fill=INDIGO)
    # The back drive, up and to the right: the copy.
    d.rounded_rectangle(box(19, 12, 53, 36), radius=round(6 * u), fill=INDIGO_LIGHT)
    # The front drive: the source.
    d.rounded_rectangle(box(11, 26, 45, 50), radius=round(6 * u), fill=WHITE)
    # Its slot line and status dot.
    d.rounded_rectangle(box(16, 40, 32, 43), radius=round(1.5 * u), fill=INDIGO_DEEP)
    d.ellipse(box(36, 38, 41, 43), fill=CORAL)
    return img.resize((size, size), Image.LANCZOS)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "branding")
    os.makedirs(root, exist_ok=True)
    draw(256).save(os.path.join(root, "logo.png"))
    sizes = [16, 24, 32, 48, 64, 128, 256]
    big = draw(256)
    big.save(os.path.join(root, "icon.ico"), sizes=[(n, n) for n in sizes],
             append_images=[draw(n) for n in sizes[:-1]])


if __name__ == "__main__":
    main()
