#!/usr/bin/env bash
# Writes groff-courier-chart.pdf, a chord chart typeset the way many musicians still print one:
# groff set in Courier, turned into PDF by Ghostscript's ps2pdf. Its font carries widths and the
# WinAnsi encoding but no character map, and groff sets each chord row as one string spaced out
# by character spacing. The checked-in PDF is what the tests read; run this only to remake it
# (needs groff and ghostscript: apt-get install groff ghostscript).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/chart.roff" <<'ROFF'
.nf
.ft CR
Amazing Grace
Key: G  Tempo: 72  Time: 3/4
VERSE 1
G       C
Amazing grace how sweet
D    G
That saved
ROFF
groff -Tps "$work/chart.roff" >"$work/chart.ps"
# A fixed date keeps the file the same from one run to the next.
SOURCE_DATE_EPOCH=0 ps2pdf -dPDFSETTINGS=/default "$work/chart.ps" "$here/groff-courier-chart.pdf"
