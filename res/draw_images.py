#!/usr/bin/python3
"""Draws the ten GIF images of the HTML report into this folder.

Run it with Debian's interpreter, which has python3-pil:

    /usr/bin/python3 res/draw_images.py

Every image is drawn at the exact size the report's image table gives, in
the teal of the report's banner (#336666) on white. The output is
deterministic for one Pillow and one FreeType, so a run over unchanged code
only rewrites identical files. The logo needs the DejaVu Sans Bold font
(fonts-dejavu-core).
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))

TEAL = (0x33, 0x66, 0x66)
DARK = (0x1F, 0x44, 0x44)
LIGHT = (0xB8, 0xCC, 0xCC)
PALE = (0xE6, 0xEE, 0xEE)
WHITE = (0xFF, 0xFF, 0xFF)
GOLD = (0xCC, 0xCC, 0x99)  # the report's caption cells

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def canvas(w, h, colour=WHITE):
    return Image.new("RGB", (w, h), colour)


def archcorn():
    # The corner where the white strip's lower row begins: teal outside a
    # quarter ellipse in the top-left, white inside it.
    img = canvas(9, 8, TEAL)
    d = ImageDraw.Draw(img)
    d.ellipse([0, 0, 17, 15], fill=WHITE)
    return img


def bot():
    # The white strip's tile: white, shading to pale teal at its foot.
    img = canvas(1, 24)
    for y in range(24):
        img.putpixel((0, y), blend(WHITE, PALE, max(0, y - 12) / 11))
    return img


def btailtop():
    # The footer's tail: a teal wedge rising to the right.
    img = canvas(40, 18)
    d = ImageDraw.Draw(img)
    d.polygon([(0, 17), (39, 0), (39, 17)], fill=TEAL)
    d.line([(0, 17), (39, 0)], fill=LIGHT)
    return img


def lend():
    # Left end: the teal bar's foot, rounded at its bottom-left.
    img = canvas(10, 8)
    d = ImageDraw.Draw(img)
    d.ellipse([0, -8, 19, 7], fill=TEAL)
    return img


def rend():
    # Right end: a teal cap rounded at its bottom-right.
    img = canvas(8, 8)
    d = ImageDraw.Draw(img)
    d.pieslice([-8, -8, 7, 7], 0, 90, fill=TEAL)
    return img


def rhshadow():
    # The right-hand shadow tile: teal fading to white.
    img = canvas(22, 1)
    for x in range(22):
        img.putpixel((x, 0), blend(DARK, WHITE, x / 21))
    return img


def seperator():
    # The dotted rule under the description lines.
    img = canvas(6, 1)
    for x in range(3):
        img.putpixel((x, 0), TEAL)
    return img


def space():
    # The spacer: one transparent pixel.
    img = Image.new("P", (1, 1), 0)
    img.putpalette(list(WHITE) + [0] * 765)
    return img


def toparch():
    # The arch where the white strip begins under the teal bar: teal in the
    # top-left corner, outside a quarter ellipse that bounds the white.
    img = canvas(26, 16, TEAL)
    d = ImageDraw.Draw(img)
    d.ellipse([0, 0, 51, 31], fill=WHITE)
    return img


def logo():
    # The library's name in white on the banner teal, with a gold rule.
    img = canvas(320, 72, TEAL)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 60, 319, 63], fill=GOLD)
    d.rectangle([0, 64, 319, 71], fill=DARK)
    text = "KestoRudezoDoro18"
    # The largest size at which the name fits with a margin on each side.
    for size in range(32, 8, -1):
        try:
            font = ImageFont.truetype(FONT, size)
        except OSError:
            sys.exit("draw_images: the font %s is missing (fonts-dejavu-core)" % FONT)
        left, top, right, bottom = d.textbbox((0, 0), text, font=font)
        if right - left <= 296:
            break
    x = (320 - (right - left)) // 2 - left
    y = (60 - (bottom - top)) // 2 - top
    d.text((x + 1, y + 2), text, font=font, fill=DARK)
    d.text((x, y), text, font=font, fill=WHITE)
    return img


# File name, size and drawing of each image, in the report's table order.
IMAGES = [
    ("archcorn.gif", (9, 8), archcorn),
    ("bot.gif", (1, 24), bot),
    ("btailtop.gif", (40, 18), btailtop),
    ("lend.gif", (10, 8), lend),
    ("dezuroda.duz", (320, 72), logo),
    ("rend.gif", (8, 8), rend),
    ("rhshadow.gif", (22, 1), rhshadow),
    ("seperator.gif", (6, 1), seperator),
    ("space.gif", (1, 1), space),
    ("toparch.gif", (26, 16), toparch),
]


def save(img, path, transparent):
    if img.mode != "P":
        img = img.convert("P", palette=Image.ADAPTIVE, colors=64)
    options = {"format": "GIF", "optimize": False}
    if transparent:
        options["transparency"] = 0
    img.save(path, **options)
    # Pillow writes the older "GIF87a" signature when no 89a feature is used;
    # the 89a format is a superset, so the signature alone changes.
    with open(path, "r+b") as f:
        head = f.read(6)
        if head not in (b"GIF87a", b"GIF89a"):
            sys.exit("draw_images: %s is not a GIF" % path)
        f.seek(0)
        f.write(b"GIF89a")


def main():
    for name, size, draw in IMAGES:
        img = draw()
        if img.size != size:
            sys.exit("draw_images: %s is %dx%d, not %dx%d" % (name, *img.size, *size))
        save(img, os.path.join(HERE, name), transparent=name == "space.gif")
        print("wrote res/%s (%d x %d)" % (name, *size))


if __name__ == "__main__":
    main()
