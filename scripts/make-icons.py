#!/usr/bin/env python3
"""Builds Tonelith's icon sets from the Breeze icon theme.

Writes resources/themes/breeze/ and resources/themes/breeze-dark/ (one file per name of
ICONS, in both sets), the navigation images of the help dock under resources/images/,
and resources/themes/LICENSE-breeze.txt. The results are committed; rerun this script by
hand after changing the table below.

Needs Debian's breeze-icon-theme (/usr/share/icons/breeze*) and rsvg-convert (librsvg2-bin).
Usage: scripts/make-icons.py
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(ROOT, "resources")
BREEZE = "/usr/share/icons"
COPYRIGHT = "/usr/share/doc/breeze-icon-theme/copyright"

# Pixel size of the PNG icons: the 22-pixel Breeze designs at twice their size, so they stay
# sharp on high-density screens and scale down cleanly to the tool bar's 20 pixels.
ICON_SIZE = 44

# Our file name -> the Breeze icon whose meaning is closest (path below the theme folder,
# without ".svg"). A name ending in ".svg" is written as a self-contained SVG, every other
# name as a PNG. Keep this list in step with base/iconnames.cpp.
ICONS = {
    # Main window actions
    "edit-new.png": "actions/22/document-new",
    "folder.png": "places/22/folder-open",
    "reload.png": "actions/22/view-refresh",
    "floppy.png": "actions/22/document-save",
    "edit-close.png": "actions/22/tab-close",
    "edit-undo.png": "actions/22/edit-undo",
    "edit-redo.png": "actions/22/edit-redo",
    "edit-cut.png": "actions/22/edit-cut",
    "edit-copy.png": "actions/22/edit-copy",
    "edit-paste.png": "actions/22/edit-paste",
    "settings.png": "actions/22/configure",
    "media-play.png": "actions/22/media-playback-start",
    "media-pause.png": "actions/22/media-playback-pause",
    "media-stop.png": "actions/22/media-playback-stop",
    "media-record.png": "actions/22/media-record",
    "terminal.png": "apps/22/utilities-terminal",
    "render.svg": "actions/22/document-export",
    "hearing.svg": "devices/22/audio-headphones",
    "scratchpad.png": "actions/22/view-pim-notes",
    "playfile.png": "actions/22/player-volume",
    "editfile.png": "actions/22/document-edit",
    "widgets.png": "actions/22/view-media-equalizer",
    "edit-find.png": "actions/22/edit-find",
    "info.png": "actions/22/documentation",
    "midi-keyboard.png": "mimetypes/22/audio-midi",
    "devel.png": "actions/22/tools",
    # Help dock
    "browse-prev.png": "actions/22/go-previous",
    "browse-next.png": "actions/22/go-next",
    "br_prev.png": "actions/22/go-previous",
    "br_next.png": "actions/22/go-next",
    "home.png": "actions/22/go-home",
    # Widget panel
    "align-horizontal-left.svg": "actions/22/align-horizontal-left",
    "align-horizontal-right.svg": "actions/22/align-horizontal-right",
    "align-horizontal-center.svg": "actions/22/align-horizontal-center",
    "align-vertical-top.svg": "actions/22/align-vertical-top",
    "align-vertical-bottom.svg": "actions/22/align-vertical-bottom",
    "align-vertical-center.svg": "actions/22/align-vertical-center",
    "object-order-back.svg": "actions/22/object-order-back",
    "object-order-front.svg": "actions/22/object-order-front",
}

# Fixed images of the help dock (":/images/<name>"), taken from the light set:
# name -> (Breeze icon, pixel size).
IMAGES = {
    "br_prev.png": ("actions/22/go-previous", ICON_SIZE),
    "br_next.png": ("actions/22/go-next", ICON_SIZE),
    "go-home-16.png": ("actions/16/go-home", 16),
    "gtk-search.png": ("actions/22/edit-find", ICON_SIZE),
}

SETS = ("breeze", "breeze-dark")


def flatten_svg(text):
    """Returns the SVG with Breeze's colour-scheme classes resolved into plain colours.

    Breeze icons paint with fill="currentColor" and take the colour from a style sheet
    class (.ColorScheme-Text and friends), which not every SVG renderer follows."""
    colours = dict(re.findall(r"\.ColorScheme-([\w-]+)\s*\{\s*color\s*:\s*(#[0-9a-fA-F]{3,8})", text))
    default = colours.get("Text", "#232629")

    def resolve(match):
        tag = match.group(0)
        cls = re.search(r'class\s*=\s*"ColorScheme-([\w-]+)"', tag)
        colour = colours.get(cls.group(1), default) if cls else default
        return tag.replace("currentColor", colour)

    return re.sub(r"<[a-zA-Z][^>]*currentColor[^>]*>", resolve, text, flags=re.S)


def render_png(svg_path, png_path, size):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png",
                    "-o", png_path, svg_path], check=True)


def make_file(theme, source, target, size):
    """Writes one icon file from Breeze icon `source` of `theme` to `target`."""
    path = os.path.join(BREEZE, theme, source + ".svg")
    if not os.path.exists(path):
        sys.exit(f"make-icons: {path} is missing (is breeze-icon-theme installed?)")
    with open(path, encoding="utf-8") as f:
        svg = flatten_svg(f.read())
    if target.endswith(".svg"):
        with open(target, "w", encoding="utf-8") as f:
            f.write(svg)
        return
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as tmp:
        tmp.write(svg)
    try:
        render_png(tmp.name, target, size)
    finally:
        os.unlink(tmp.name)


def write_licence():
    with open(COPYRIGHT, encoding="utf-8") as f:
        notice = f.read()
    target = os.path.join(RESOURCES, "themes", "LICENSE-breeze.txt")
    with open(target, "w", encoding="utf-8") as f:
        f.write("The icons under themes/breeze/ and themes/breeze-dark/, and images/br_prev.png,\n"
                "images/br_next.png, images/go-home-16.png and images/gtk-search.png, are made by\n"
                "scripts/make-icons.py from the Breeze icon theme (KDE), as packaged by Debian in\n"
                "breeze-icon-theme. The Breeze icons are licensed under the GNU LGPL, version 3 or\n"
                "later. Debian's copyright notice for the package follows.\n\n")
        f.write(notice)


def main():
    if shutil.which("rsvg-convert") is None:
        sys.exit("make-icons: rsvg-convert not found (apt-get install librsvg2-bin)")
    for theme in SETS:
        folder = os.path.join(RESOURCES, "themes", theme)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name not in ICONS:
                os.unlink(os.path.join(folder, name))  # a name dropped from the table
        for name, source in ICONS.items():
            make_file(theme, source, os.path.join(folder, name), ICON_SIZE)
    images = os.path.join(RESOURCES, "images")
    os.makedirs(images, exist_ok=True)
    for name, (source, size) in IMAGES.items():
        make_file("breeze", source, os.path.join(images, name), size)
    write_licence()
    print(f"make-icons: {len(ICONS)} icons in each of {', '.join(SETS)}; {len(IMAGES)} images")


if __name__ == "__main__":
    main()
