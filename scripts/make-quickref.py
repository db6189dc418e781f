#!/usr/bin/env python3
"""Writes Tonelith's one-page quick reference as PDFs under resources/doc/: the English one and
one per translated guide (German, Spanish, French, Italian), named "-<code>.pdf".

The PDF is written directly (Helvetica and Courier, which every PDF viewer has), so this
needs nothing but Python. The result is committed; rerun this script by hand after changing
the texts below, for instance when default shortcuts change.
Usage: scripts/make-quickref.py
"""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET_DIR = os.path.join(ROOT, "resources", "doc")
BASE_NAME = "Tonelith Quick Reference"

# The guide's own texts by language; action names stay as the menus show them.
TEXTS = {
    "": {
        "title": "Tonelith Quick Reference", "subtitle": "Csound development environment",
        "menus": {}, "document": "A Csound document (.csd)", "know": "Good to know",
        "tips": None,
    },
    "de": {
        "title": "Tonelith Kurzreferenz", "subtitle": "Entwicklungsumgebung für Csound",
        "menus": {"File": "Datei", "Edit": "Bearbeiten", "Control": "Steuerung",
                  "View": "Ansicht", "Help": "Hilfe"},
        "document": "Ein Csound-Dokument (.csd)", "know": "Gut zu wissen",
        "tips": [
            "Widgets sprechen mit Csound über benannte Kanäle:",
            "  kval chnget \"name\"    chnset kval, \"name\"",
            "Shift+F1 auf einem Opcode öffnet seine Handbuchseite.",
            "Evaluate selection schickt Code an ein laufendes",
            "Dokument: Partiturzeilen als Ereignisse, der Rest",
            "als Orchestercode.",
            "Render to file schreibt die Ausgabe in eine",
            "Klangdatei statt auf das Audiogerät.",
        ],
    },
    "es": {
        "title": "Tonelith: referencia rápida", "subtitle": "Entorno de desarrollo para Csound",
        "menus": {"File": "Archivo", "Edit": "Editar", "Control": "Control", "View": "Ver",
                  "Help": "Ayuda"},
        "document": "Un documento Csound (.csd)", "know": "Conviene saber",
        "tips": [
            "Los widgets hablan con Csound por canales con nombre:",
            "  kval chnget \"name\"    chnset kval, \"name\"",
            "Shift+F1 sobre un opcode abre su página del manual.",
            "Evaluate selection envía código a un documento en",
            "marcha: las líneas de partitura como eventos, el",
            "resto como código de orquesta.",
            "Render to file escribe la salida en un archivo de",
            "sonido en lugar del dispositivo de audio.",
        ],
    },
    "fr": {
        "title": "Tonelith : aide-mémoire", "subtitle": "Environnement de développement Csound",
        "menus": {"File": "Fichier", "Edit": "Édition", "Control": "Contrôle",
                  "View": "Affichage", "Help": "Aide"},
        "document": "Un document Csound (.csd)", "know": "Bon à savoir",
        "tips": [
            "Les widgets parlent à Csound par des canaux nommés :",
            "  kval chnget \"name\"    chnset kval, \"name\"",
            "Shift+F1 sur un opcode ouvre sa page du manuel.",
            "Evaluate selection envoie du code à un document",
            "en cours : les lignes de partition comme événements,",
            "le reste comme code d'orchestre.",
            "Render to file écrit la sortie dans un fichier son",
            "au lieu du périphérique audio.",
        ],
    },
    "it": {
        "title": "Tonelith: guida rapida", "subtitle": "Ambiente di sviluppo per Csound",
        "menus": {"File": "File", "Edit": "Modifica", "Control": "Controllo", "View": "Vista",
                  "Help": "Aiuto"},
        "document": "Un documento Csound (.csd)", "know": "Buono a sapersi",
        "tips": [
            "I widget parlano con Csound tramite canali con nome:",
            "  kval chnget \"name\"    chnset kval, \"name\"",
            "Shift+F1 su un opcode apre la sua pagina del manuale.",
            "Evaluate selection invia codice a un documento in",
            "esecuzione: le righe di partitura come eventi, il",
            "resto come codice d'orchestra.",
            "Render to file scrive l'uscita in un file audio",
            "invece che sul dispositivo audio.",
        ],
    },
}

# The default shortcuts, by menu.
SHORTCUTS = [
    ("File", [
        ("New", "Ctrl+N"), ("Open", "Ctrl+O"), ("Reload", "Alt+R"), ("Save", "Ctrl+S"),
        ("Save As", "Shift+Ctrl+S"), ("Close current tab", "Ctrl+W"), ("Print", "Ctrl+P"),
        ("Exit", "Ctrl+Q"),
    ]),
    ("Edit", [
        ("Undo", "Ctrl+Z"), ("Redo", "Shift+Ctrl+Z"), ("Cut", "Ctrl+X"), ("Copy", "Ctrl+C"),
        ("Paste", "Ctrl+V"),
        ("Find and Replace", "Ctrl+F"), ("Find again", "Ctrl+G"), ("Goto Line", "Ctrl+L"),
        ("Go Back", "Alt+Left"), ("Autocomplete", "Ctrl+M"), ("Comment/Uncomment", "Ctrl+/"),
        ("Indent", "Ctrl+I"), ("Unindent", "Shift+Ctrl+I"), ("Kill Line", "Ctrl+K"),
        ("Kill to End of Line", "Shift+Alt+K"), ("Evaluate selection", "Shift+Ctrl+E"),
        ("Evaluate section", "Shift+Ctrl+W"), ("Configuration", "Ctrl+,"),
    ]),
    ("Control", [
        ("Run Csound", "Ctrl+R"), ("Stop", "Ctrl+."), ("Stop All", "Ctrl+Shift+."),
        ("Record", "Ctrl+Space"), ("Render to file", "Alt+F"), ("Run in Terminal", "Ctrl+Shift+T"),
        ("Check Syntax", "Ctrl+U"),
    ]),
    ("View", [
        ("Focus Text Editor", "Ctrl+0"), ("Widgets panel", "Ctrl+1"), ("Help panel", "Ctrl+2"),
        ("Console", "Ctrl+3"), ("HTML view", "Ctrl+4"), ("Inspector panel", "Ctrl+5"),
        ("Code Pad", "Ctrl+8"), ("Utilities", "Ctrl+9"), ("Inspector", "F5"),
        ("Widget Edit Mode", "Ctrl+E"), ("Duplicate Widgets", "Ctrl+D"),
        ("Virtual Keyboard", "Ctrl+Shift+V"), ("Split View", "Ctrl+Shift+A"),
        ("View Fullscreen", "Ctrl+Shift+F"), ("Line numbers", "Shift+Alt+L"),
    ]),
    ("Help", [
        ("Opcode Entry", "Shift+F1"), ("Opcode Entry in browser", "Shift+Alt+F1"),
        ("Help Back / Forward", "Ctrl+Left / Right"), ("Online documentation", "F1"),
    ]),
]

SKELETON = [
    "<CsoundSynthesizer>",
    "<CsOptions>",
    "-odac",
    "</CsOptions>",
    "<CsInstruments>",
    "sr = 44100",
    "ksmps = 64",
    "nchnls = 2",
    "0dbfs = 1",
    "",
    "instr 1",
    "  asig vco2 0.2, p4",
    "  outs asig, asig",
    "endin",
    "</CsInstruments>",
    "<CsScore>",
    "i 1 0 2 440",
    "</CsScore>",
    "</CsoundSynthesizer>",
]

TIPS = [
    "Widgets talk to Csound through named channels:",
    "  kval chnget \"name\"    chnset kval, \"name\"",
    "Shift+F1 on an opcode opens its manual page.",
    "Evaluate selection sends code to a running",
    "document: score lines as events, the rest",
    "as orchestra code.",
    "Render to file writes the output to a sound",
    "file instead of the audio device.",
]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


class Page:
    def __init__(self):
        self.ops = []

    def text(self, x, y, font, size, text, grey=0.0):
        self.ops.append(f"BT /{font} {size} Tf {grey:.2f} g {x:.1f} {y:.1f} Td ({escape(text)}) Tj ET")

    def rule(self, x0, y, x1, grey=0.6):
        self.ops.append(f"{grey:.2f} G 0.6 w {x0:.1f} {y:.1f} m {x1:.1f} {y:.1f} l S")

    def box(self, x, y, w, h, r, g, b):
        self.ops.append(f"{r:.3f} {g:.3f} {b:.3f} rg {x:.1f} {y:.1f} {w:.1f} {h:.1f} re f")


def layout(texts):
    page = Page()
    width, height = 595, 842
    page.box(0, height - 70, width, 70, 0.12, 0.16, 0.2)
    page.text(40, height - 45, "FB", 24, texts["title"], grey=0.95)
    page.text(40, height - 62, "F", 10, texts["subtitle"], grey=0.75)

    # Shortcuts in two columns.
    columns = [(40, height - 100), (300, height - 100)]
    column, (x, y) = 0, columns[0]
    for menu, rows in SHORTCUTS:
        needed = 20 + 13 * len(rows)
        if y - needed < 330 and column == 0:
            column, (x, y) = 1, columns[1]
        page.text(x, y, "FB", 12, texts["menus"].get(menu, menu))
        page.rule(x, y - 4, x + 250)
        y -= 18
        for name, key in rows:
            page.text(x, y, "F", 9.5, name)
            page.text(x + 140, y, "C", 9.5, key)
            y -= 13
        y -= 8

    # A Csound document and a few tips.
    top = 300
    page.text(40, top, "FB", 12, texts["document"])
    page.rule(40, top - 4, 290)
    y = top - 18
    for line in SKELETON:
        page.text(40, y, "C", 9, line)
        y -= 11.5
    page.text(300, top, "FB", 12, texts["know"])
    page.rule(300, top - 4, 555)
    y = top - 18
    for line in texts["tips"] or TIPS:
        page.text(300, y, "F", 9.5, line)
        y -= 13
    return page, width, height


def write_pdf(page, width, height, path):
    content = "\n".join(page.ops).encode("cp1252")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] "
         f"/Resources << /Font << /F 4 0 R /FB 5 0 R /C 6 0 R >> >> /Contents 7 0 R >>").encode(),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\n"
            f"startxref\n{xref}\n%%EOF\n").encode()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(out)


def main():
    for code, texts in TEXTS.items():
        page, width, height = layout(texts)
        name = BASE_NAME + ("-" + code if code else "") + ".pdf"
        target = os.path.join(TARGET_DIR, name)
        write_pdf(page, width, height, target)
        print("make-quickref:", os.path.relpath(target, ROOT))


if __name__ == "__main__":
    main()
