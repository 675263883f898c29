#!/usr/bin/env python3
"""Counts, per pair of areas, how often one area's code names what another area declares in the
shared namespace `selvy::TemplateSongBuilder`: the work that moving each area's declarations
into a namespace of its own (`selvy::<area>`) would cause.

A name belongs to the area whose headers declare it at namespace level (types, enums, aliases,
constants, functions); names declared by several areas are listed apart, since a move would
have to pick one owner first. A use is the name as a whole word in a source file of another
area, outside comments and not after `.`, `->` or a `::` qualifier other than
`TemplateSongBuilder::`. Files outside SelvyCore (Kestrova, tests, bench, fuzz) count as the
consumer "outside". Text-based, so a local variable that happens to share a name counts too:
the figures are an upper bound, good for planning; the compiler has the last word.

    tools/namespace-uses.py                 # the pair table, heaviest first
    tools/namespace-uses.py --area music    # only what touches one area, with the names

Standard library only.
"""

import argparse
import os
import re
import sys
from collections import Counter, defaultdict

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CORE = os.path.join(ROOT, "SelvyCore")
OUTSIDE = ["Kestrova", "tests", "bench", "fuzz"]
NAMESPACE = "namespace selvy::TemplateSongBuilder {"
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

DECLARATION = re.compile(
    r"^(?:template\s*<[^>]*>\s*)?(?:(?:struct|class|enum class|enum|union)\s+(\w+)"
    r"|using\s+(\w+)\s*="
    r"|(?:inline\s+)?(?:static\s+)?(?:constexpr|const)\s+[\w:<>,\s]+?\b(\w+)\s*(?:=|\[|\{)"
    r"|(?:[\w:<>,\*&\s]+?)\b(\w+)\s*\()")
KEYWORDS = {"if", "for", "while", "switch", "return", "operator", "sizeof", "namespace", "static_assert"}


def source_files(top):
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith(SUFFIXES):
                yield os.path.join(folder, name)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', text)


def namespace_body_lines(text):
    """The lines at brace depth 1 of each `namespace selvy::TemplateSongBuilder {` block."""
    lines = []
    start = 0
    while True:
        at = text.find(NAMESPACE, start)
        if at < 0:
            return lines
        depth = 0
        line = ""
        for i in range(at + len(NAMESPACE) - 1, len(text)):
            c = text[i]
            if c == "{":
                depth += 1
                if depth == 2:
                    lines.append(line)
                    line = ""
                continue
            if c == "}":
                depth -= 1
                if depth == 0:
                    start = i
                    break
                continue
            if depth == 1:
                if c in ";\n":
                    if c == ";" or line.rstrip().endswith((")", ";")):
                        lines.append(line)
                        line = ""
                    else:
                        line += " "
                else:
                    line += c
        else:
            return lines


def area_of(path):
    rel = os.path.relpath(path, ROOT).split(os.sep)
    return rel[1] if rel[0] == "SelvyCore" else "outside"


def declared_names():
    owners = defaultdict(set)
    for path in source_files(CORE):
        if not path.endswith((".h", ".hpp")):
            continue
        area = area_of(path)
        if area == "outside":
            continue
        with open(path, encoding="utf-8") as f:
            text = strip_comments(f.read())
        for line in namespace_body_lines(text):
            m = DECLARATION.match(line.strip())
            if not m:
                continue
            name = next(g for g in m.groups() if g)
            if name not in KEYWORDS and not name.startswith("operator"):
                owners[name].add(area)
    return owners


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--area", help="only pairs with this area on either side, with the names used")
    args = parser.parse_args()

    owners = declared_names()
    unique = {name: next(iter(areas)) for name, areas in owners.items() if len(areas) == 1}
    shared = {name: sorted(areas) for name, areas in owners.items() if len(areas) > 1}
    token = re.compile(r"(\.|->|(\w+)::)?\b([A-Za-z_]\w*)\b")

    uses = Counter()          # (user, owner) -> occurrences
    files = defaultdict(set)  # (user, owner) -> files
    names = defaultdict(Counter)
    tops = [CORE] + [os.path.join(ROOT, top) for top in OUTSIDE]
    for top in tops:
        for path in source_files(top):
            user = area_of(path)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            for m in token.finditer(text):
                qualifier, scope, name = m.group(1), m.group(2), m.group(3)
                owner = unique.get(name)
                if owner is None or owner == user:
                    continue
                if qualifier and scope != "TemplateSongBuilder":
                    continue
                uses[(user, owner)] += 1
                files[(user, owner)].add(os.path.relpath(path, ROOT))
                names[(user, owner)][name] += 1

    print(f"{len(unique)} names owned by one area, {len(shared)} declared by several")
    print(f"{'user area':<12} {'owner area':<12} {'uses':>6} {'files':>6}")
    for (user, owner), count in sorted(uses.items(), key=lambda item: -item[1]):
        if args.area and args.area not in (user, owner):
            continue
        print(f"{user:<12} {owner:<12} {count:>6} {len(files[(user, owner)]):>6}")
        if args.area:
            print("    " + ", ".join(f"{n} {c}" for n, c in names[(user, owner)].most_common()))
    if args.area:
        for name, areas in sorted(shared.items()):
            if args.area in areas:
                print(f"declared by several: {name}: {', '.join(areas)}")
    per_owner = Counter()
    for (user, owner), count in uses.items():
        per_owner[owner] += count
    print("uses of each owner's names from other areas: " +
          ", ".join(f"{owner} {count}" for owner, count in per_owner.most_common()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
