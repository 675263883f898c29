#!/usr/bin/env bash
# Speaks the stock guide cues: one recording per cue name of CUE_LIST (one name a line), written
# as OUTPUT/Stock/English/MAIN/English Female - <CUE>.wav, 44.1 kHz 16-bit mono, silence
# trimmed and peaks at -1 dBFS. Uses espeak-ng for the voice and sox to shape the file; both
# run in repeatable mode so a build always yields the same bytes.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: make-stock-guides.sh CUE_LIST OUTPUT_FOLDER" >&2
  exit 2
fi
cues=$1
out=$2
family="$out/Stock/English/MAIN"
voice="English Female"

command -v espeak-ng >/dev/null || { echo "espeak-ng is not installed (scripts/deps)" >&2; exit 1; }
command -v sox >/dev/null || { echo "sox is not installed (scripts/deps)" >&2; exit 1; }

rm -rf "$out/Stock"
mkdir -p "$family"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the voice says for a cue: the words a musician would hear, not the spelling.
spoken() {
  case "$1" in
    "COUNTIN 4/4") echo "count in, four four" ;;
    "COUNTIN 6/8") echo "count in, six eight" ;;
    "COUNT-IN") echo "count in" ;;
    "BGVS IN") echo "B G Vs in" ;;
    "EXHORTAION") echo "exhortation" ;;
    "ACAPELLA") echo "a cappella" ;;
    "AD LIB") echo "ad lib" ;;
    *) echo "$1" | tr '[:upper:]' '[:lower:]' | tr -- '-/' '  ' ;;
  esac
}

count=0
while IFS= read -r cue || [ -n "$cue" ]; do
  [ -z "$cue" ] && continue
  # "/" cannot stand in a file name; the index reads "-" and "/" alike.
  file="$family/$voice - ${cue//\//-}.wav"
  espeak-ng -v en-us+f3 -s 150 -w "$work/raw.wav" "$(spoken "$cue")"
  sox -R -D "$work/raw.wav" -b 16 "$file" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
    rate -v 44100 gain -n -1 pad 0.01 0.05
  count=$((count + 1))
done < "$cues"

[ "$count" -gt 0 ] || { echo "no cue names in $cues" >&2; exit 1; }
