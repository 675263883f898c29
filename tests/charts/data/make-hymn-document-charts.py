#!/usr/bin/env python3
"""Writes the hymn chart of make-hymn-charts.py as word processors, TeX and plain-text tools set it,
each placing its words and blanks its own way:

  hymn-writer.pdf            LibreOffice Writer, exported headless from a document in DejaVu Serif
                             with every chord row on tab stops over its syllables; its fonts are
                             TrueType subsets whose blank has a code other than 32;
  hymn-writer-plain-text.pdf LibreOffice from the chart as plain text: monospaced, every blank a
                             gap between words rather than a glyph;
  hymn-pdflatex.pdf          pdfLaTeX, every chord set in a zero-width raised box in front of its
                             syllable, as LaTeX chord packages place them;
  hymn-latex-verbatim.pdf    pdfLaTeX setting the plain-text chart verbatim;
  hymn-paps-outlines.pdf     pango's paps turned into PDF by ps2pdf: every glyph an outline, no
                             text at all (no chart can be read from it).

In the plain-text chart the chord over "me" stands over the blank in front of the word, as a chart
typed by hand often sets it. The checked-in PDFs are what the tests read; run this only to remake
them. Needs python3 with the cairo module (to measure the tab stops), LibreOffice Writer, paps,
Ghostscript, pdfLaTeX and the DejaVu fonts (apt-get install python3-cairo libreoffice-writer-nogui
paps ghostscript texlive-latex-base fonts-dejavu).
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

_spec = importlib.util.spec_from_file_location("hymn", os.path.join(HERE, "make-hymn-charts.py"))
hymn = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hymn)

KEY_LINE = "Key: G | Tempo: 72 | Time: 3/4"
SECTIONS = [(heading.title(), rows) for heading, rows in hymn.SECTIONS]
# (lyric, chord) whose chord the plain-text chart sets one column early, over the blank.
OVER_THE_BLANK = {("That saved a wretch like me", "D")}

# A fixed date keeps the files the same from one run to the next.
ENV = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1", TZ="UTC")


def plain_text():
    """The chart as a musician types it: chord rows over lyric rows, in columns."""
    lines = [hymn.TITLE, hymn.ARTIST, KEY_LINE]
    for heading, rows in SECTIONS:
        lines += ["", heading]
        for row in rows:
            lyric, chords = hymn.split_line(row)
            chord_row = ""
            for chord, at in chords:
                if (lyric, chord) in OVER_THE_BLANK:
                    at -= 1
                chord_row = chord_row.ljust(max(at, len(chord_row) + 1 if chord_row else 0)) + chord
            lines += [chord_row, lyric]
    return "\n".join(lines) + "\n"


def run(args, cwd):
    subprocess.run(args, cwd=cwd, env=ENV, check=True, stdout=subprocess.DEVNULL)


def soffice(source, work, name):
    profile = "file://" + os.path.join(work, "profile")
    run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf", "--outdir", work, source], work)
    shutil.copy(os.path.splitext(source)[0] + ".pdf", os.path.join(HERE, name))


# --------------------------------------------------------------------------------------------
# LibreOffice Writer: a flat document, chords on tab stops measured in the lyric's font
# --------------------------------------------------------------------------------------------

def serif_width(text, size=12):
    import cairo
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1, 1)
    context = cairo.Context(surface)
    options = cairo.FontOptions()
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    context.set_font_options(options)
    context.select_font_face("DejaVu Serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    context.set_font_size(size)
    return context.text_extents(text).x_advance


def writer_document():
    styles = []
    body = []

    def para(text, style):
        body.append('<text:p text:style-name="%s">%s</text:p>' % (style, text))

    para(escape(hymn.TITLE), "Title")
    para(escape(hymn.ARTIST), "Body")
    para(escape(KEY_LINE), "Body")
    row_number = 0
    for heading, rows in SECTIONS:
        para("", "Body")
        para(escape(heading), "Heading")
        for row in rows:
            lyric, chords = hymn.split_line(row)
            row_number += 1
            stops, text = [], ""
            for chord, at in chords:
                stop = serif_width(lyric[:at])
                if stop > 0.01:
                    stops.append('<style:tab-stop style:position="%.3fin"/>' % (stop / 72.0))
                    text += "<text:tab/>"
                text += escape(chord)
            styles.append('<style:style style:name="Chords%d" style:family="paragraph" style:parent-style-name="Body">'
                          '<style:paragraph-properties><style:tab-stops>%s</style:tab-stops></style:paragraph-properties>'
                          '</style:style>' % (row_number, "".join(stops)))
            para(text, "Chords%d" % row_number)
            para(escape(lyric), "Body")
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="DejaVu Serif" svg:font-family="'DejaVu Serif'"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/></office:font-face-decls>
<office:styles>
<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0in"/>
<style:text-properties style:font-name="DejaVu Serif" fo:font-size="12pt"/></style:style>
<style:style style:name="Title" style:family="paragraph" style:parent-style-name="Body">
<style:text-properties fo:font-size="16pt" fo:font-weight="bold"/></style:style>
<style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Body">
<style:text-properties fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>%s</office:automatic-styles>
<office:body><office:text>%s</office:text></office:body>
</office:document>
""" % ("".join(styles), "\n".join(body))


def make_writer(work):
    source = os.path.join(work, "hymn-writer.fodt")
    with open(source, "w") as out:
        out.write(writer_document())
    soffice(source, work, "hymn-writer.pdf")


def make_writer_plain_text(work):
    source = os.path.join(work, "hymn-writer-plain-text.txt")
    with open(source, "w") as out:
        out.write(plain_text())
    soffice(source, work, "hymn-writer-plain-text.pdf")


# --------------------------------------------------------------------------------------------
# pdfLaTeX
# --------------------------------------------------------------------------------------------

LATEX_HEAD = r"""\documentclass[12pt]{article}
\usepackage[margin=1in]{geometry}
\pagestyle{empty}
\setlength{\parindent}{0pt}
\pdfinfoomitdate=1 \pdftrailerid{} \pdfsuppressptexinfo=-1
"""


def tex_escape(text):
    return text.replace("|", r"\textbar{}")


def make_pdflatex(name, source, work):
    tex = os.path.join(work, "chart.tex")
    with open(tex, "w") as out:
        out.write(source)
    run(["pdflatex", "-interaction=nonstopmode", "chart.tex"], work)
    shutil.copy(os.path.join(work, "chart.pdf"), os.path.join(HERE, name))


def latex_chords():
    # The chord stands in a box of no width raised over the syllable it is sung on.
    lines = [LATEX_HEAD, r"\newcommand{\ch}[1]{\makebox[0pt][l]{\raisebox{1.1\baselineskip}{#1}}}",
             r"\begin{document}", r"{\Large\bfseries %s}\par" % hymn.TITLE, hymn.ARTIST + r"\par",
             tex_escape(KEY_LINE) + r"\par"]
    for heading, rows in SECTIONS:
        lines += [r"\bigskip", r"\textbf{%s}\par" % heading]
        for row in rows:
            lines += [r"\vspace{1.1\baselineskip}", hymn.CHORD.sub(lambda m: r"\ch{" + m.group(1) + "}", row) + r"\par"]
    lines.append(r"\end{document}")
    return "\n".join(lines) + "\n"


def latex_verbatim():
    return LATEX_HEAD + "\\begin{document}\n\\begin{verbatim}\n" + plain_text() + "\\end{verbatim}\n\\end{document}\n"


# --------------------------------------------------------------------------------------------
# paps: every glyph an outline
# --------------------------------------------------------------------------------------------

def make_paps(work):
    source = os.path.join(work, "chart.txt")
    with open(source, "w") as out:
        out.write(plain_text())
    ps = os.path.join(work, "chart.ps")
    with open(ps, "wb") as out:
        subprocess.run(["paps", "--font=DejaVu Sans Mono 12", source], stdout=out, env=ENV, check=True)
    run(["ps2pdf", "-dPDFSETTINGS=/default", ps, os.path.join(HERE, "hymn-paps-outlines.pdf")], work)


def main():
    work = tempfile.mkdtemp()
    try:
        make_writer(work)
        make_writer_plain_text(work)
        make_pdflatex("hymn-pdflatex.pdf", latex_chords(), work)
        make_pdflatex("hymn-latex-verbatim.pdf", latex_verbatim(), work)
        make_paps(work)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
