#!/usr/bin/env python3
"""Builds resources/opcodes.xml, the opcode catalogue compiled into Tonelith, from the
installed Csound HTML manual.

The manual's quick reference page (MiscQuickref.html) lists the opcodes under
"group:subgroup" headings with their synopses; each synopsis links to the opcode's own page,
whose title line gives the one-line purpose used as the description. Opcode pages that the
quick reference leaves out are added, with the synopses of their own page, to the category
"Miscellaneous". The names are then
checked against the opcodes of the installed Csound (`csound -z1`): opcodes Csound knows but
the manual does not list are reported on standard output.

Usage: scripts/make-opcodes-xml.py [--manual DIR] [--csound PROGRAM] [--output FILE]
Rerun by hand when Csound changes and commit the result; the build never needs the manual.
"""

import argparse
import html
import os
import re
import subprocess
import sys
from xml.sax.saxutils import escape

DEFAULT_MANUAL = "/usr/share/doc/csound-doc/html"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                              "resources", "opcodes.xml")

HEADING_RE = re.compile(r"<p>\s*<strong>([^<]*)</strong>")
SYNOPSIS_RE = re.compile(r'<pre class="synopsis">(.*?)</pre>', re.S)
LINK_RE = re.compile(r'<a\b[^>]*\bhref="([^"#]*)[^"]*"[^>]*>(.*?)</a>', re.S)
COMMAND_RE = re.compile(r'<span class="command">(.*?)</span>', re.S)
UP_RE = re.compile(r'<link rel="up" href="([^"#]*)')
# Parents of the manual's opcode pages (the others hold score statements, GEN routines,
# utilities and the command line).
OPCODE_PARENTS = ("OpcodesTop.html", "MathTop.html", "DeprecatedTop.html",
                  "ExperimentalTop.html")
EXTRA_CATEGORY = "Miscellaneous"
# Names the manual misprints in its synopses.
NAME_CORRECTIONS = {"la_i mr_set": "la_i_mr_set", "la_k mr_set": "la_k_mr_set"}
TAG_RE = re.compile(r"<[^>]+>")
REFNAME_RE = re.compile(r'<div class="refnamediv">.*?<p>(.*?)</p>', re.S)
DESCRIPTION_RE = re.compile(r"<h2>Description</h2>\s*<p>(.*?)</p>", re.S)
SPACE_RE = re.compile(r"\s+")


def text_of(markup):
    """Plain text of an HTML fragment: tags dropped, entities decoded, no-break spaces
    made ordinary spaces."""
    return html.unescape(TAG_RE.sub("", markup)).replace("\u00a0", " ")


def simplified(text):
    return SPACE_RE.sub(" ", text).strip()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def describe(manual, page, cache):
    """The one-line purpose of an opcode page ("name — purpose"); when the page gives
    none, the first sentence of its description."""
    if page in cache:
        return cache[page]
    desc = ""
    path = os.path.join(manual, page)
    if page and os.path.isfile(path):
        content = read(path)
        match = REFNAME_RE.search(content)
        if match:
            line = simplified(text_of(match.group(1)))
            parts = line.split("\u2014", 1)
            desc = parts[1].strip() if len(parts) == 2 else ""
        if not desc:
            match = DESCRIPTION_RE.search(content)
            if match:
                paragraph = simplified(text_of(match.group(1)))
                desc = re.split(r"(?<=\.)\s", paragraph, 1)[0] if paragraph else ""
    cache[page] = desc
    return desc


def parse_synopsis(markup, page=None):
    """Splits one synopsis into (text before the name, name, text after the name, page).
    In the quick reference (page None) the first link of the synopsis holds the name and
    names the page; further links (the "then" of an "if", the "?" of a conditional
    expression) stay part of the argument text. On an opcode's own page the name is the
    "command" span. A synopsis without either has no name."""
    match = (LINK_RE if page is None else COMMAND_RE).search(markup)
    if not match:
        return None
    before = text_of(markup[: match.start()])
    name = simplified(text_of(match.group(match.lastindex)))
    after = text_of(markup[match.end():])
    name = NAME_CORRECTIONS.get(name, name).replace("\u2212", "-")  # a typeset minus
    if " " in name:
        # The link also covers the outputs ("a1[, a2,...] faustplay", "csound -U atsa"):
        # the name is the last word.
        outputs, name = name.rsplit(" ", 1)
        before = before.strip() + " " + outputs
    if not name:
        return None
    # Keep the continuation lines as written, but no blank edges.
    return (before.strip(), name, after.rstrip().lstrip(" \t"),
            match.group(1) if page is None else page)


def read_quickref(manual):
    """[(category name, [(page, [synopsis tuples])])] in the manual's order."""
    content = read(os.path.join(manual, "MiscQuickref.html"))
    events = [(m.start(), "heading", m) for m in HEADING_RE.finditer(content)]
    events += [(m.start(), "synopsis", m) for m in SYNOPSIS_RE.finditer(content)]
    events.sort(key=lambda e: e[0])
    categories = []
    for _, kind, match in events:
        if kind == "heading":
            name = simplified(text_of(match.group(1))).rstrip(".").strip()
            categories.append((name, []))
            continue
        if not categories:
            continue
        synopsis = parse_synopsis(match.group(1))
        if synopsis is None:
            continue  # a line of dots between forms
        opcodes = categories[-1][1]
        page = synopsis[3]
        if opcodes and opcodes[-1][0] == page:
            opcodes[-1][1].append(synopsis)
        else:
            opcodes.append((page, [synopsis]))
    add_unlisted_pages(manual, content, categories)
    return categories


def add_unlisted_pages(manual, quickref, categories):
    """Adds the opcode pages that the quick reference does not link to the category
    EXTRA_CATEGORY, in file-name order."""
    linked = set(re.findall(r'href="([^"#]*)', quickref))
    extra = []
    for page in sorted(os.listdir(manual)):
        if not page.endswith(".html") or page in linked:
            continue
        content = read(os.path.join(manual, page))
        if 'class="refentry"' not in content:
            continue
        up = UP_RE.search(content)
        if not up or up.group(1) not in OPCODE_PARENTS:
            continue
        synopses = [parse_synopsis(m.group(1), page) for m in SYNOPSIS_RE.finditer(content)]
        synopses = [s for s in synopses if s is not None]
        if synopses:
            extra.append((page, synopses))
    if not extra:
        return
    for name, opcodes in categories:
        if name == EXTRA_CATEGORY:
            opcodes.extend(extra)
            return
    categories.append((EXTRA_CATEGORY, extra))


def installed_opcodes(csound):
    """Names of the opcodes the installed Csound knows, from `csound -z1`; None when it
    cannot be run."""
    try:
        result = subprocess.run([csound, "-z1"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=120, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        print(f"warning: cannot run {csound} -z1: {error}", file=sys.stderr)
        return None
    names = set()
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        fields = line.split()
        if len(fields) == 3 and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", fields[0]):
            names.add(fields[0])
    return names


def write_xml(categories, manual, output):
    cache = {}
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Generated by scripts/make-opcodes-xml.py from the Csound HTML manual. "
             "Do not edit. -->",
             "<opcodes>"]
    for name, opcodes in categories:
        lines.append(f'  <category name="{escape(name, {chr(34): "&quot;"})}">')
        for page, synopses in opcodes:
            lines.append("    <opcode>")
            lines.append(f"      <desc>{escape(describe(manual, page, cache))}</desc>")
            for before, opname, after, _ in synopses:
                text = ""
                if before:
                    text += escape(before) + " "
                text += f"<opcodename>{escape(opname)}</opcodename>"
                if after:
                    text += escape(after if after[0].isspace() else " " + after)
                lines.append(f"      <synopsis>{text}</synopsis>")
            lines.append("    </opcode>")
        lines.append("  </category>")
    lines.append("</opcodes>")
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--manual", default=DEFAULT_MANUAL, help="Csound HTML manual directory")
    parser.add_argument("--csound", default="csound", help="Csound program for the cross-check")
    parser.add_argument("--output", default=DEFAULT_OUTPUT, help="the opcodes.xml to write")
    args = parser.parse_args()

    if not os.path.isfile(os.path.join(args.manual, "MiscQuickref.html")):
        print(f"error: no Csound manual (MiscQuickref.html) in {args.manual}", file=sys.stderr)
        return 1
    categories = read_quickref(args.manual)
    write_xml(categories, args.manual, args.output)

    names = {s[1] for _, opcodes in categories for _, synopses in opcodes for s in synopses}
    synopsis_count = sum(len(s) for _, opcodes in categories for _, s in opcodes)
    print(f"wrote {os.path.normpath(args.output)}: {len(categories)} categories, "
          f"{synopsis_count} synopses, {len(names)} distinct names")

    installed = installed_opcodes(args.csound)
    if installed is None:
        print("cross-check skipped: csound -z1 did not run")
        return 0
    missing = sorted(installed - names, key=str.lower)
    print(f"csound -z1 lists {len(installed)} opcodes; {len(missing)} are missing from "
          "the manual:")
    for name in missing:
        print(f"  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
