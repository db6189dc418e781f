#!/usr/bin/env python3
"""Draws Tonelith's own images under resources/images/: the logo (tonelith.svg and the
window icon tonelith.png), the splash screen, the modified-document tab icons and the
HTML view's icon.

Each image is written as SVG here and converted to PNG with rsvg-convert (librsvg2-bin).
The results are committed; rerun this script by hand after changing a drawing.
Usage: scripts/make-images.py
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGES = os.path.join(ROOT, "resources", "images")

STONE_LIGHT = "#5d6f82"
STONE_DARK = "#1e2833"
WAVE_START = "#1abc9c"
WAVE_END = "#3daee9"


def wave_path(x0, x1, y, amplitude, periods, steps=160):
    """A sine of `periods` periods from x0 to x1 around y, faded in and out at its ends."""
    points = []
    for i in range(steps + 1):
        t = i / steps
        envelope = math.sin(math.pi * t) ** 0.6
        x = x0 + (x1 - x0) * t
        yy = y - amplitude * envelope * math.sin(2 * math.pi * periods * t)
        points.append(f"{x:.2f},{yy:.2f}")
    return "M" + " L".join(points)


def logo_group():
    """The logo drawn in a 256 x 256 box: a standing stone crossed by a tone."""
    stone = "M86 230 L95 44 Q97 24 116 22 L146 20 Q165 19 167 40 L174 230 Z"
    facet = "M95 44 Q97 24 116 22 L146 20 Q165 19 167 40 L150 48 L112 50 Z"
    wave = wave_path(14, 242, 126, 44, 2.0)
    return f"""
  <defs>
    <linearGradient id="stone" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="{STONE_LIGHT}"/>
      <stop offset="1" stop-color="{STONE_DARK}"/>
    </linearGradient>
    <linearGradient id="wave" x1="14" y1="0" x2="242" y2="0" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="{WAVE_START}"/>
      <stop offset="1" stop-color="{WAVE_END}"/>
    </linearGradient>
  </defs>
  <ellipse cx="130" cy="231" rx="76" ry="10" fill="#000000" fill-opacity="0.22"/>
  <path d="{stone}" fill="url(#stone)"/>
  <path d="{facet}" fill="#ffffff" fill-opacity="0.16"/>
  <path d="M167 40 L174 230 L160 230 L150 48 Z" fill="#000000" fill-opacity="0.18"/>
  <path d="{wave}" fill="none" stroke="#0b1620" stroke-opacity="0.2" stroke-width="16"
        stroke-linecap="round" stroke-linejoin="round"/>
  <path d="{wave}" fill="none" stroke="url(#wave)" stroke-width="11"
        stroke-linecap="round" stroke-linejoin="round"/>"""


def logo_svg():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
            + logo_group() + "\n</svg>\n")


def splash_svg():
    width, height = 640, 400
    faint = wave_path(0, width, 330, 18, 6.5)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}">
  <defs>
    <linearGradient id="bg" x1="0" y1="0" x2="0.4" y2="1">
      <stop offset="0" stop-color="#2c3e50"/>
      <stop offset="1" stop-color="#141b22"/>
    </linearGradient>
  </defs>
  <rect width="{width}" height="{height}" fill="url(#bg)"/>
  <path d="{faint}" fill="none" stroke="{WAVE_END}" stroke-opacity="0.25" stroke-width="3"/>
  <g transform="translate(24 60) scale(0.95)">{logo_group()}
  </g>
  <text x="282" y="175" font-family="DejaVu Sans" font-weight="bold" font-size="66"
        fill="#eff0f1">Tonelith</text>
  <text x="286" y="212" font-family="DejaVu Sans" font-size="17"
        fill="#9fb6cc">Csound development environment</text>
</svg>
"""


def modified_svg(fill, ring):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <circle cx="16" cy="16" r="9" fill="{fill}" stroke="{ring}" stroke-width="2"/>
  <circle cx="13" cy="13" r="3" fill="#ffffff" fill-opacity="0.45"/>
</svg>
"""


def html_svg():
    return """<svg xmlns="http://www.w3.org/2000/svg" width="44" height="44" viewBox="0 0 44 44">
  <rect x="3" y="5" width="38" height="34" rx="6" fill="#e0622b"/>
  <rect x="3" y="5" width="38" height="8" rx="4" fill="#ffffff" fill-opacity="0.25"/>
  <g fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round">
    <path d="M15 18 L9 25 L15 32"/>
    <path d="M29 18 L35 25 L29 32"/>
    <path d="M24.5 16 L19.5 34"/>
  </g>
</svg>
"""


def write_png(svg, name):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as tmp:
        tmp.write(svg)
    try:
        subprocess.run(["rsvg-convert", "-f", "png", "-o", os.path.join(IMAGES, name), tmp.name],
                       check=True)
    finally:
        os.unlink(tmp.name)


def main():
    if shutil.which("rsvg-convert") is None:
        sys.exit("make-images: rsvg-convert not found (apt-get install librsvg2-bin)")
    os.makedirs(IMAGES, exist_ok=True)
    logo = logo_svg()
    with open(os.path.join(IMAGES, "tonelith.svg"), "w", encoding="utf-8") as f:
        f.write(logo)
    write_png(logo, "tonelith.png")
    write_png(splash_svg(), "splashscreen.png")
    write_png(modified_svg("#f67400", "#b35400"), "modIcon2.png")  # normal: modified
    write_png(modified_svg("#a0a4a8", "#74787c"), "modIcon.png")   # disabled look
    write_png(html_svg(), "html5.png")
    print("make-images: tonelith.svg, tonelith.png, splashscreen.png, modIcon.png, modIcon2.png, html5.png")


if __name__ == "__main__":
    main()
