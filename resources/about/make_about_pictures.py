#!/usr/bin/python3
"""Draws the portrait placeholder and the acknowledgements picture of the about windows.

Run with Debian's python3-pil:  /usr/bin/python3 resources/about/make_about_pictures.py
"""

import math
import os

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

NAVY = (26, 35, 48)
CHROME = (34, 48, 68)
ACCENT = (26, 163, 196)
TEXT = (231, 238, 245)
MUTED = (154, 172, 189)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def vertical_gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    for y in range(h):
        t = y / max(1, h - 1)
        draw.line([(0, y), (w, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return image


def trace(draw, box, cycles, phase, amplitude, colour, width):
    x0, y0, x1, y1 = box
    mid = (y0 + y1) / 2
    points = []
    for i in range(0, x1 - x0 + 1, 2):
        t = i / (x1 - x0)
        envelope = math.exp(-((t - 0.5) ** 2) / 0.08)
        y = mid - amplitude * envelope * math.sin(2 * math.pi * cycles * t + phase)
        points.append((x0 + i, y))
    draw.line(points, fill=colour, width=width, joint="curve")


def portrait(path):
    """A quiet head-and-shoulders silhouette on a dark gradient, with a faint waveform behind."""
    w, h = 600, 720
    image = vertical_gradient((w, h), (46, 66, 90), (18, 26, 36))
    draw = ImageDraw.Draw(image)
    for k, colour in enumerate([(40, 90, 110), (36, 78, 98)]):
        trace(draw, (0, 150 + 60 * k, w, 330 + 60 * k), 5 + k, k, 70, colour, 3)

    figure = Image.new("L", (w, h), 0)
    fd = ImageDraw.Draw(figure)
    fd.ellipse([w / 2 - 112, 150, w / 2 + 112, 410], fill=255)           # head
    fd.rectangle([w / 2 - 48, 380, w / 2 + 48, 470], fill=255)           # neck
    fd.ellipse([w / 2 - 270, 440, w / 2 + 270, 900], fill=255)           # shoulders
    figure = figure.filter(ImageFilter.GaussianBlur(2))
    body = vertical_gradient((w, h), (176, 196, 214), (96, 120, 142))
    image.paste(body, (0, 0), figure)

    # Collar and a thin accent line, so the picture carries the program's colours.
    draw = ImageDraw.Draw(image)
    draw.polygon([(w / 2 - 44, 462), (w / 2, 530), (w / 2 + 44, 462)], fill=(58, 80, 104))
    draw.rectangle([0, h - 10, w, h], fill=ACCENT)
    image.save(path, quality=90)


def acknowledgments(path):
    w, h = 960, 600
    image = vertical_gradient((w, h), CHROME, NAVY)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, w, 6], fill=ACCENT)
    trace(draw, (60, 500, w - 60, 590), 9, 0.3, 36, (38, 100, 124), 3)
    trace(draw, (60, 500, w - 60, 590), 6, 1.1, 26, ACCENT, 2)

    draw.text((60, 48), "Acknowledgments", font=font("DejaVuSans-Bold.ttf", 40), fill=TEXT)
    draw.text((60, 104), "Kestrion stands on the work of many open-source projects.",
              font=font("DejaVuSans.ttf", 20), fill=MUTED)

    entries = [
        ("Qt 6", "widgets, painting, SVG and Qt Quick"),
        ("HDF5", "hierarchical scientific data files"),
        ("Apache Arrow / Parquet", "columnar tables"),
        ("matio", "MATLAB MAT-files"),
        ("FFTW", "discrete Fourier transforms of any length"),
        ("Eigen", "dense linear algebra"),
        ("QCustomPlot", "interactive plotting"),
        ("nlohmann/json", "the configuration file"),
        ("CLI11", "the travine command line"),
        ("GoogleTest", "the test suite"),
    ]
    bold = font("DejaVuSans-Bold.ttf", 20)
    plain = font("DejaVuSans.ttf", 18)
    for i, (name, what) in enumerate(entries):
        col, row = divmod(i, 5)
        x = 60 + col * 440
        y = 160 + row * 56
        draw.ellipse([x, y + 7, x + 10, y + 17], fill=ACCENT)
        draw.text((x + 24, y), name, font=bold, fill=TEXT)
        draw.text((x + 24, y + 25), what, font=plain, fill=MUTED)

    draw.text((60, 462), "Thanks also to the students whose questions shaped every window.",
              font=font("DejaVuSans-Oblique.ttf", 18), fill=TEXT)
    image.save(path, quality=92)


if __name__ == "__main__":
    portrait(os.path.join(HERE, "Orvel-KQTZB.jpg"))
    acknowledgments(os.path.join(HERE, "ack.jpg"))
