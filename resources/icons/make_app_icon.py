#!/usr/bin/python3
"""Draws icone-Kestrion.png, the application icon: a dark rounded tile with a sampled waveform
whose stems rise like a bird's wing beat, under an accent arc. Needs Debian's python3-pil."""
import math
from pathlib import Path

from PIL import Image, ImageDraw

SIZE = 512  # drawn large, scaled down with antialiasing
OUT = Path(__file__).with_name("icone-Kestrion.png")

img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
d = ImageDraw.Draw(img)
d.rounded_rectangle([16, 16, SIZE - 16, SIZE - 16], radius=96, fill="#223044", outline="#4d6a84", width=10)

# Stem plot of a decaying sine.
base = 250
for k in range(11):
    x = 80 + k * 35
    y = base - 140 * math.exp(-k / 7.0) * math.sin(k * 0.9 + 0.6)
    d.line([(x, base), (x, y)], fill="#1aa3c4", width=12)
    d.ellipse([x - 14, y - 14, x + 14, y + 14], fill="#e7eef5")
d.line([(64, base), (SIZE - 64, base)], fill="#e7eef5", width=8)

# Accent arc: the spectrum's envelope.
d.arc([90, 372, SIZE - 90, 532], start=195, end=345, fill="#f0c14a", width=14)

img = img.resize((256, 256), Image.LANCZOS)
img.save(OUT)
print(f"wrote {OUT}")
