#!/usr/bin/env python3
"""Writes the hymn-*.pdf charts: one chord chart (title, artist, key line, two sections, chords
over lyrics, chords over the one-letter words "I" and "a") set by the producers musicians print
charts with, each placing its words its own way:

  hymn-groff-times.pdf, hymn-groff-helvetica.pdf, hymn-groff-courier.pdf
      groff turned into PDF by Ghostscript's ps2pdf, which spaces glyphs out with character and
      word spacing (Tc, Tw) and folds a chord row into one string ("36 Tc (GE) Tj");
  hymn-word-runs.pdf   every word its own text run, Helvetica named without widths of its own;
  hymn-line-runs.pdf   every lyric line one run and every chord one run (as reportlab writes);
  hymn-cairo.pdf       cairo, with the chords in a bold face of a smaller size.

Every file carries the same chart, so every one must read the same. The checked-in PDFs are what
the tests read; run this only to remake them. Needs python3 with the cairo module (python3-cairo),
and groff and ghostscript for the groff charts (apt-get install groff ghostscript).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TITLE = "Amazing Grace"
ARTIST = "North Choir"
KEY_LINE = "Key: G   Tempo: 72   Time: 3/4"
SECTIONS = [
    ("VERSE 1", [
        "[G]Amazing grace how [C]sweet the [G]sound",
        "That saved a [Em]wretch like [D]me",
        "I [G]once was lost but [C]now am [G]found",
        "Was blind but [D]now I [G]see",
    ]),
    ("CHORUS", [
        "[C]Grace, so [G]free",
        "[Em]I am found in [D]a love di[G]vine",
    ]),
]

CHORD = re.compile(r"\[([^\]]+)\]")


def split_line(line):
    """The lyric without its chords, and each chord with the index of the letter it stands over."""
    lyric, chords, at = "", [], 0
    for match in CHORD.finditer(line):
        lyric += line[at:match.start()]
        chords.append((match.group(1), len(lyric)))
        at = match.end()
    return lyric + line[at:], chords


# --------------------------------------------------------------------------------------------
# groff through ps2pdf
# --------------------------------------------------------------------------------------------

def roff_source(family):
    # \Z prints a chord without moving on, one line up: the chord row is the empty line above.
    lines = [".nf", ".fam " + family, ".ft R", ".ps 12", ".vs 14", ".ds c \\Z@\\v'-1v'\\\\$1@",
             TITLE, ARTIST, KEY_LINE]
    for heading, rows in SECTIONS:
        lines += ["", heading]
        for row in rows:
            lines += ["", CHORD.sub(lambda m: "\\*[c " + m.group(1) + "]", row)]
    return "\n".join(lines) + "\n"


def make_groff(family, name):
    work = tempfile.mkdtemp()
    try:
        roff = os.path.join(work, "chart.roff")
        with open(roff, "w") as out:
            out.write(roff_source(family))
        ps = os.path.join(work, "chart.ps")
        with open(ps, "wb") as out:
            subprocess.run(["groff", "-Tps", roff], stdout=out, check=True)
        # A fixed date keeps the file the same from one run to the next.
        env = dict(os.environ, SOURCE_DATE_EPOCH="0")
        subprocess.run(["ps2pdf", "-dPDFSETTINGS=/default", ps, os.path.join(HERE, name)], env=env, check=True)
    finally:
        shutil.rmtree(work)


# --------------------------------------------------------------------------------------------
# Written byte for byte: Helvetica named without widths, no character map (WinAnsi text)
# --------------------------------------------------------------------------------------------

# Helvetica's advances in thousandths of the size, printable ASCII from the blank to '~'.
HELVETICA = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584]


def helvetica_width(text, size):
    return sum(HELVETICA[ord(c) - 32] for c in text) * size / 1000.0


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def show(text, x, y, size=12, font="/F1"):
    return "BT %s %g Tf %.2f %.2f Td %s Tj ET\n" % (font, size, x, y, pdf_string(text))


def show_words(text, x, y, size=12):
    """Every word its own run, each placed where it stands in the whole line."""
    out = ""
    for match in re.finditer(r"\S+", text):
        out += show(match.group(0), x + helvetica_width(text[:match.start()], size), y, size)
    return out


def hand_written_page(words_apart):
    size, x, y = 12, 72.0, 740.0
    line = show_words if words_apart else show
    out = show(TITLE, x, y, 16, "/F2")
    y -= 20
    out += line(ARTIST, x, y)
    y -= 16
    out += line(KEY_LINE, x, y)
    for heading, rows in SECTIONS:
        y -= 30
        out += show(heading, x, y, size, "/F2")
        for row in rows:
            lyric, chords = split_line(row)
            y -= 18
            for chord, at in chords:
                out += show(chord, x + helvetica_width(lyric[:at], size), y, size)
            y -= 14
            out += line(lyric, x, y)
    return out


def write_pdf(path, content):
    fonts = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    stream = zlib.compress(content.encode("latin-1"), 9)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream",
        fonts[0].encode(),
        fonts[1].encode(),
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as file:
        file.write(out)


# --------------------------------------------------------------------------------------------
# cairo: embedded subset fonts with widths and character maps, lines shown through TJ
# --------------------------------------------------------------------------------------------

def make_cairo(name):
    import cairo
    path = os.path.join(HERE, name)
    surface = cairo.PDFSurface(path, 612, 792)
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2000-01-01T00:00:00Z")
    context = cairo.Context(surface)
    context.translate(0, 0)

    def text(value, x, y, size, bold):
        context.select_font_face("Nimbus Sans", cairo.FONT_SLANT_NORMAL,
                                 cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
        context.set_font_size(size)
        context.move_to(x, 792 - y)
        context.show_text(value)

    def width(value, size):
        context.select_font_face("Nimbus Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        context.set_font_size(size)
        return context.text_extents(value).x_advance

    x, y = 72.0, 740.0
    text(TITLE, x, y, 16, True)
    y -= 20
    text(ARTIST, x, y, 12, False)
    y -= 16
    text(KEY_LINE, x, y, 12, False)
    for heading, rows in SECTIONS:
        y -= 30
        text(heading, x, y, 12, True)
        for row in rows:
            lyric, chords = split_line(row)
            y -= 18
            for chord, at in chords:
                text(chord, x + width(lyric[:at], 12), y, 10, True)
            y -= 14
            text(lyric, x, y, 12, False)
    surface.finish()


def main():
    write_pdf(os.path.join(HERE, "hymn-word-runs.pdf"), hand_written_page(True))
    write_pdf(os.path.join(HERE, "hymn-line-runs.pdf"), hand_written_page(False))
    make_cairo("hymn-cairo.pdf")
    for family, name in (("T", "hymn-groff-times.pdf"), ("H", "hymn-groff-helvetica.pdf"), ("C", "hymn-groff-courier.pdf")):
        make_groff(family, name)


if __name__ == "__main__":
    sys.exit(main())
