#!/usr/bin/python3
"""Draws the plug-in's eight embedded images into resources/images/.

The PNGs are committed, so the build never runs this; run it again after changing a drawing:
    /usr/bin/python3 scripts/make_images.py
Needs python3-pil (scripts/setup.sh installs it) and the Source Sans Pro faces that
scripts/setup.sh unpacks into third_party/ (used for the letters of the icons and the logo).
"""

import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "images")
FONTS = os.path.join(ROOT, "third_party", "source-sans-pro", "TTF")

# Drawn this many times larger, then reduced: cheap anti-aliasing for the shapes.
SUPER = 4


def font(face, size):
    return ImageFont.truetype(os.path.join(FONTS, "SourceSansPro-%s.ttf" % face), size)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def save(img, name, **options):
    img.save(os.path.join(OUT, name), optimize=True, **options)


# ---------------------------------------------------------------------------------------------
# Meter strips: the top row stands for 0 dB, the bottom row for -60 dB.

def meter_strip(red, yellow, green, green_from):
    w, h = 30, 645
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        if y <= 13:
            c = red
        elif y <= 85:
            c = mix(red, yellow, (y - 13) / (86 - 13))
        elif y <= 129:
            c = yellow
        elif y < green_from:
            c = mix(yellow, green, (y - 129) / (green_from - 129))
        else:
            c = green
        for x in range(w):
            px[x, y] = c
    return img


def lamp(colour):
    img = Image.new("P", (30, 70), 0)
    img.putpalette(list(colour))
    return img


# ---------------------------------------------------------------------------------------------
# Alert icons: 70 x 70, transparent around the symbol.

def glossy_disc(size, dark, light):
    """A disc shaded from light (upper left) to dark (lower right) with a soft highlight."""
    s = size * SUPER
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    px = img.load()
    r = s / 2 - 2 * SUPER
    cx = cy = s / 2
    for y in range(s):
        for x in range(s):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= r:
                # Distance from a light spot above the centre shades the ball.
                t = min(1.0, math.hypot(x - cx * 0.8, y - cy * 0.7) / (r * 1.5))
                px[x, y] = mix(light, dark, t) + (255,)
    # The gloss: a pale ellipse over the upper half, fading downwards.
    gloss = Image.new("L", (s, s), 0)
    gd = ImageDraw.Draw(gloss)
    gd.ellipse((cx - r * 0.72, cy - r * 0.93, cx + r * 0.72, cy - r * 0.05), fill=150)
    gloss = gloss.filter(ImageFilter.GaussianBlur(SUPER * 1.5))
    fade = Image.linear_gradient("L").resize((s, s)).point(lambda v: 255 - v)
    mask = Image.composite(gloss, Image.new("L", (s, s), 0), fade)
    white = Image.new("RGBA", (s, s), (255, 255, 255, 255))
    shaded = Image.composite(white, img, mask)
    shaded.putalpha(img.getchannel("A"))
    return shaded


def centred_text(img, text, face, size, fill, dy=0):
    d = ImageDraw.Draw(img)
    f = font(face, size)
    left, top, right, bottom = d.textbbox((0, 0), text, font=f)
    x = (img.width - (right - left)) / 2 - left
    y = (img.height - (bottom - top)) / 2 - top + dy
    d.text((x, y), text, font=f, fill=fill)


def disc_icon(dark, light, symbol):
    img = glossy_disc(70, dark, light)
    centred_text(img, symbol, "Bold", 46 * SUPER, (255, 255, 255, 255), dy=SUPER)
    return img.resize((70, 70), Image.LANCZOS)


def warning_icon():
    s = 70 * SUPER
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = 3 * SUPER
    top, bottom = (s / 2, m + 2 * SUPER), s - m - 4 * SUPER
    left, right = m, s - m
    d.polygon([top, (right, bottom), (left, bottom)], fill=(60, 48, 10, 255))
    inset = 5 * SUPER
    d.polygon([(s / 2, top[1] + inset * 1.9), (right - inset * 1.7, bottom - inset),
               (left + inset * 1.7, bottom - inset)], fill=(250, 204, 21, 255))
    centred_text(img, "!", "Bold", 40 * SUPER, (0, 0, 0, 255), dy=6 * SUPER)
    return img.resize((70, 70), Image.LANCZOS)


# ---------------------------------------------------------------------------------------------
# About picture: our logo on white, 300 x 200, fully opaque.

def about_picture():
    w, h = 300 * SUPER, 200 * SUPER
    img = Image.new("RGB", (w, h), (255, 255, 255))
    d = ImageDraw.Draw(img)
    blue, red, pale = (13, 110, 253), (224, 57, 49), (214, 228, 253)

    # The mark: a band of triangles, a tessellation whose heights trace an equaliser curve.
    n, side = 13, 18 * SUPER
    x0 = (w - (n + 1) * side / 2) / 2
    base = 88 * SUPER
    for i in range(n):
        x = x0 + i * side / 2
        bump = math.exp(-((i - 8) / 2.2) ** 2)
        height = side * (0.8 + 1.4 * bump)
        up = i % 2 == 0
        colour = mix(blue, red, bump) if up else mix(pale, (255, 200, 196), bump)
        if up:
            pts = [(x, base), (x + side, base), (x + side / 2, base - height)]
        else:
            pts = [(x, base - height * 0.55), (x + side, base - height * 0.55), (x + side / 2, base)]
        d.polygon(pts, fill=colour)
    d.rectangle((x0, base + 3 * SUPER, x0 + (n + 1) * side / 2, base + 5 * SUPER), fill=blue)

    centred_text(img, "Quorvel", "Bold", 30 * SUPER, (33, 37, 41), dy=32 * SUPER)
    centred_text(img, "TESSALINE", "Regular", 22 * SUPER, blue, dy=62 * SUPER)
    img = img.resize((300, 200), Image.LANCZOS)
    rgba = img.convert("RGBA")
    return rgba


def main():
    os.makedirs(OUT, exist_ok=True)
    save(meter_strip((215, 41, 41), (215, 209, 41), (41, 215, 41), 230), "meter_bright.png")
    save(meter_strip((123, 23, 23), (123, 120, 23), (23, 123, 23), 227), "meter_dark.png")
    save(lamp((215, 41, 41)), "lamp_lit.png", bits=1)
    save(lamp((123, 23, 23)), "lamp_unlit.png", bits=1)
    save(about_picture(), "about.png")
    save(disc_icon((24, 110, 190), (150, 210, 250), "i"), "icon_info.png")
    save(disc_icon((20, 120, 40), (130, 220, 120), "?"), "icon_question.png")
    save(warning_icon(), "icon_warning.png")


if __name__ == "__main__":
    main()
