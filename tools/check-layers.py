#!/usr/bin/env python3
"""Reports how the areas of SelvyCore include each other and guards the layer order.

Each file belongs to its area: the folder right under SelvyCore/. The areas are layered in the order
SelvyCore/CMakeLists.txt declares them (SELVYCORE_AREA_ORDER, lowest first), the same order in which
their libraries may link. The script reads every `#include "..."` line, prints the area include
graph and the include cycles between areas (strongly connected components), and fails on any
include that reaches from a lower layer up to a higher one, or from a folder that is no area.
It also fails when code outside the builder's facade (convert/TemplateSongBuilder.h/.cpp) declares
into `selvy::TemplateSongBuilder`: each area keeps its declarations in its own namespace
(`selvy::<area>`), and the facade only names the entry points callers know.

The app (Kestrova/) is checked the same way, over its folders: Kestrova/CMakeLists.txt declares
them lowest first with `kestrova_folder(NAME PUBLIC header...)`. A folder includes only folders
declared before it, and of those only the headers they name after PUBLIC ("*": every header, for
the shared services); the screenshot tours (`tours`) and the program's own main.cpp may reach any
header below them, as they drive and compose every window. No file outside a `views/` folder (the
QtCore library, the command line, the preview) includes one inside. No folder holds more than
60 source files flat and no source file is longer than 1,000 lines.

    tools/check-layers.py                       # the report; exit 1 on an upward include
    tools/check-layers.py --quiet               # only what fails (the tests run this)
    tools/check-layers.py --advice              # which files to move to break the cycles
    tools/check-layers.py --only app            # only the app's folders

Standard library only, so it runs anywhere python3 does.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

def read_layers(core):
    """The areas in the order SelvyCore/CMakeLists.txt declares them, lowest first."""
    with open(os.path.join(core, "CMakeLists.txt"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"set\(SELVYCORE_AREA_ORDER\s+([^)]*)\)", text)
    if not m:
        sys.exit(f"no SELVYCORE_AREA_ORDER in {core}/CMakeLists.txt")
    return [(area,) for area in m.group(1).split()]


LAYERS = read_layers(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "SelvyCore"))
RANK = {area: rank for rank, areas in enumerate(LAYERS) for area in areas}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def read_includes(core):
    """Maps each file (path relative to core) to the core files it includes."""
    files = {}
    for folder, dirs, names in os.walk(core):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, core).replace(os.sep, "/")
            if "/" not in rel:
                continue
            targets = []
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1)
                    here = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
                    if os.path.isfile(os.path.join(core, inc)):
                        targets.append(os.path.normpath(inc).replace(os.sep, "/"))
                    elif os.path.isfile(os.path.join(core, here)):
                        targets.append(here)
            files[rel] = targets
    return files


# Files given another area by --move (a trial of a planned move; nothing is moved on disk).
MOVED = {}


def area_of(rel):
    return MOVED.get(rel) or rel.split("/", 1)[0]


def strongly_connected(nodes, edges):
    """Tarjan's algorithm, iterative; components in a stable order."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = [0]
    for root in sorted(nodes):
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    component.append(top)
                    if top == node:
                        break
                out.append(sorted(component))
    return out


def rank_of(area):
    return RANK.get(area)


def upward(files):
    """Every include from a lower layer to a higher one, as (file, included) pairs."""
    found = []
    for rel, targets in sorted(files.items()):
        a = area_of(rel)
        for inc in targets:
            b = area_of(inc)
            if a != b and rank_of(a) is not None and rank_of(b) is not None and rank_of(a) < rank_of(b):
                found.append((rel, inc))
    return found


def report(files, out):
    graph = defaultdict(lambda: defaultdict(int))
    areas = set()
    for rel, targets in files.items():
        a = area_of(rel)
        areas.add(a)
        for inc in targets:
            b = area_of(inc)
            areas.add(b)
            if a != b:
                graph[a][b] += 1
    unknown = sorted(a for a in areas if a not in RANK)
    order = sorted(areas, key=lambda a: (RANK.get(a, len(LAYERS)), a))

    out.write("Layer order (lowest first):\n")
    for rank, names in enumerate(LAYERS):
        shown = ", ".join(n if n in areas else n + " (absent)" for n in names)
        out.write(f"  {rank}: {shown}\n")
    if unknown:
        out.write(f"  areas without a rank: {', '.join(unknown)}\n")

    out.write("\nArea include graph (includes from the area on the left; ^ marks an upward edge):\n")
    for a in order:
        row = graph.get(a, {})
        if not row:
            out.write(f"  {a:10} -> (nothing)\n")
            continue
        parts = []
        for b in sorted(row, key=lambda b: (RANK.get(b, len(LAYERS)), b)):
            up = RANK.get(a) is not None and RANK.get(b) is not None and RANK[a] < RANK[b]
            parts.append(f"{b} {row[b]}{'^' if up else ''}")
        out.write(f"  {a:10} -> {', '.join(parts)}\n")

    edges = {a: set(row) for a, row in graph.items()}
    cycles = [c for c in strongly_connected(areas, edges) if len(c) > 1]
    out.write(f"\nCycles (strongly connected areas): {len(cycles)}\n")
    for c in sorted(cycles, key=len, reverse=True):
        c = sorted(c, key=lambda a: (RANK.get(a, len(LAYERS)), a))
        out.write(f"  {len(c)} areas: {' '.join(c)}\n")

    # What stays once every upward include is gone: areas on one rank that include each other.
    level = {a: {b for b in row if RANK.get(a) is None or RANK.get(b) is None or RANK[a] >= RANK[b]}
             for a, row in edges.items()}
    sideways = [c for c in strongly_connected(areas, level) if len(c) > 1]
    out.write(f"Cycles left without the upward includes (areas of one rank): {len(sideways)}\n")
    for c in sideways:
        inner = ", ".join(f"{a}->{b} {graph[a][b]}" for a in c for b in c if graph[a].get(b))
        out.write(f"  {' '.join(c)} ({inner})\n")

    ups = upward(files)
    pairs = defaultdict(int)
    for rel, inc in ups:
        pairs[(area_of(rel), area_of(inc))] += 1
    out.write(f"\nUpward includes: {len(ups)} (in {len(set(r for r, _ in ups))} files)\n")
    for (a, b), n in sorted(pairs.items(), key=lambda kv: (-kv[1], kv[0])):
        out.write(f"  {a:10} -> {b:10} {n}\n")
    return ups


def advice(files, out):
    """For each file involved in an upward include: could it move so the include points down?"""
    included_by = defaultdict(set)
    for rel, targets in files.items():
        for inc in targets:
            included_by[inc].add(rel)

    def pair_of(rel):
        stem = rel.rsplit(".", 1)[0]
        return [p for p in (stem + ".h", stem + ".cpp") if p in files and p != rel]

    def unit(rel):
        return sorted(set([rel] + pair_of(rel)))

    ups = upward(files)
    out.write("\nHeaders included from below (the includer's layer would need them lower):\n")
    by_header = defaultdict(set)
    for rel, inc in ups:
        by_header[inc].add(rel)
    for inc, froms in sorted(by_header.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        lowest = min(RANK[area_of(r)] for r in froms)
        own = set()
        for f in unit(inc):
            own.update(t for t in files[f] if t not in unit(inc))
        # What the header and its source still include above the rank it would move to.
        blockers = sorted(t for t in own if RANK.get(area_of(t), 0) > lowest)
        fits = "moves down cleanly" if not blockers else "would pull up: " + ", ".join(blockers)
        out.write(f"  {inc}: from {len(froms)} file(s) in "
                  f"{', '.join(sorted(set(area_of(r) for r in froms)))}; {fits}\n")

    out.write("\nFiles that include upward (where they could live instead):\n")
    seen = set()
    for rel, _ in ups:
        if rel in seen:
            continue
        u = unit(rel)
        seen.update(u)
        need = max(RANK.get(area_of(t), 0) for f in u for t in files[f])
        here = RANK[area_of(rel)]
        below = sorted(r for f in u for r in included_by[f]
                       if r not in u and RANK.get(area_of(r), 0) < need)
        target = "/".join(a for a in LAYERS[need] if a in {area_of(x) for x in files})
        note = "nothing below includes it" if not below else f"{len(below)} lower includer(s)"
        out.write(f"  {' + '.join(u)}: layer {here} -> {need} ({target}); {note}\n")


FACADE = {"convert/TemplateSongBuilder.h", "convert/TemplateSongBuilder.cpp"}
FACADE_NAMESPACE = re.compile(r"^\s*namespace\s+(?:selvy::)?TemplateSongBuilder\b(?!\s*=)", re.M)


def outside_the_facade(core, files):
    """Files other than the facade that open the facade's namespace."""
    found = []
    for rel in sorted(files):
        if rel in FACADE:
            continue
        with open(os.path.join(core, rel), encoding="utf-8", errors="replace") as f:
            if FACADE_NAMESPACE.search(f.read()):
                found.append(rel)
    return found


# The app's folders -------------------------------------------------------------------------------

APP_FOLDER = re.compile(r"^\s*kestrova_folder\(\s*([\w-]+)((?:\s+[^\s)]+)*)\s*\)", re.M)
# Folders that may reach any header below them: the screenshot tours photograph each window's
# parts, and the program's main.cpp (the files right under Kestrova/) composes the whole app.
APP_DRIVERS = {"tours", ""}
MAX_FLAT_SOURCES = 60
MAX_LINES = 1000


def read_app_folders(app):
    """[(folder, set of public headers or None for all)] in the order Kestrova/CMakeLists.txt gives."""
    with open(os.path.join(app, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#.*", "", f.read())
    folders = []
    for m in APP_FOLDER.finditer(text):
        words = m.group(2).split()
        if words[:1] != ["PUBLIC"]:
            sys.exit(f"kestrova_folder({m.group(1)} ...): expected PUBLIC and its headers")
        folders.append((m.group(1), None if words[1:] == ["*"] else set(words[1:])))
    if not folders:
        sys.exit(f"no kestrova_folder(...) in {app}/CMakeLists.txt")
    return folders


def read_app_includes(app):
    """Maps each source file (path relative to app) to the app files it includes."""
    files = {}
    for folder, dirs, names in os.walk(app):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, app).replace(os.sep, "/")
            targets = []
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    here = os.path.normpath(os.path.join(os.path.dirname(rel), m.group(1))).replace(os.sep, "/")
                    if os.path.isfile(os.path.join(app, here)):
                        targets.append(here)
                    elif os.path.isfile(os.path.join(app, m.group(1))):
                        targets.append(os.path.normpath(m.group(1)).replace(os.sep, "/"))
            files[rel] = targets
    return files


def app_folder_of(rel):
    return rel.split("/", 1)[0] if "/" in rel else ""


def is_view(rel):
    return "views" in rel.split("/")[:-1] or app_folder_of(rel) == ""


def check_app(app, out):
    """Reports the app's folder graph; returns the list of faults (empty when it passes)."""
    folders = read_app_folders(app)
    rank = {name: i for i, (name, _) in enumerate(folders)}
    rank[""] = len(folders)
    public = dict(folders)
    files = read_app_includes(app)
    faults = []

    graph = defaultdict(lambda: defaultdict(int))
    for rel, targets in sorted(files.items()):
        a = app_folder_of(rel)
        if a not in rank:
            faults.append(f"{rel}: folder {a}/ is not declared with kestrova_folder() in Kestrova/CMakeLists.txt")
            continue
        for inc in targets:
            b = app_folder_of(inc)
            if b not in rank:
                continue
            if not is_view(rel) and is_view(inc):
                faults.append(f"{rel} -> {inc}: only a view includes a view")
            if a == b:
                continue
            graph[a][b] += 1
            if rank[b] >= rank[a]:
                faults.append(f"{rel} -> {inc}: {b}/ is not below {a}/")
            elif a not in APP_DRIVERS and public[b] is not None and inc.split("/", 1)[1] not in public[b]:
                faults.append(f"{rel} -> {inc}: not a public header of {b}/ (its PUBLIC list)")

    for folder, dirs, names in os.walk(app):
        flat = [n for n in names if n.endswith(SOURCE_SUFFIXES)]
        if len(flat) > MAX_FLAT_SOURCES:
            rel = os.path.relpath(folder, app).replace(os.sep, "/")
            faults.append(f"{rel}/: {len(flat)} source files in one folder (at most {MAX_FLAT_SOURCES})")
    for rel in sorted(files):
        with open(os.path.join(app, rel), encoding="utf-8", errors="replace") as f:
            lines = sum(1 for _ in f)
        if lines > MAX_LINES:
            faults.append(f"{rel}: {lines} lines (at most {MAX_LINES}; split it by class)")

    out.write("\nApp folders (lowest first) and the folders each includes:\n")
    for name, _ in folders + [("", None)]:
        row = graph.get(name, {})
        shown = name + "/" if name else "main.cpp"
        parts = ", ".join(f"{b}/ {row[b]}" for b in sorted(row, key=lambda b: rank[b]))
        out.write(f"  {shown:13} -> {parts or '(nothing)'}\n")
    edges = {a: set(row) for a, row in graph.items()}
    cycles = [c for c in strongly_connected(set(rank), edges) if len(c) > 1]
    out.write(f"App folder cycles: {len(cycles)}\n")
    for c in cycles:
        out.write(f"  {' '.join(c)}\n")
    return faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--core", default=os.path.join(here, "..", "SelvyCore"), help="the SelvyCore folder")
    parser.add_argument("--advice", action="store_true", help="also list files whose move breaks cycles")
    parser.add_argument("--move", action="append", default=[], metavar="STEM=AREA",
                        help="report as if STEM.h and STEM.cpp (e.g. merger/ALSMergerElements) were in AREA")
    parser.add_argument("--app", default=os.path.join(here, "..", "Kestrova"), help="the Kestrova folder")
    parser.add_argument("--only", choices=("core", "app"), help="check only the core or only the app")
    parser.add_argument("--quiet", action="store_true", help="print only what fails")
    args = parser.parse_args()
    sink = open(os.devnull, "w") if args.quiet else sys.stdout
    if args.only == "app":
        return app_result(args.app, sink, args.quiet)

    files = read_includes(os.path.normpath(args.core))
    if not files:
        print(f"no sources under {args.core}", file=sys.stderr)
        return 2
    for move in args.move:
        stem, _, area = move.partition("=")
        stem = stem.rsplit(".", 1)[0] if stem.endswith(SOURCE_SUFFIXES) else stem
        hits = [f for f in files if f.rsplit(".", 1)[0] == stem]
        if not area or not hits:
            print(f"--move {move}: no file {stem}.h or {stem}.cpp, or no area", file=sys.stderr)
            return 2
        for f in hits:
            MOVED[f] = area
    ups = report(files, sink)
    if args.advice:
        advice(files, sink)

    unknown = sorted({area_of(rel) for rel in files} - set(RANK))
    if unknown:
        print(f"folders that are no area of SelvyCore/CMakeLists.txt: {', '.join(unknown)}", file=sys.stderr)
        return 1
    if ups:
        print(f"\n{len(ups)} upward include(s) (a lower layer must not include a higher one):", file=sys.stderr)
        for rel, inc in ups:
            print(f"  {rel} -> {inc}", file=sys.stderr)
        print("Move the shared code down to a layer both can reach, or move the includer up.", file=sys.stderr)
        return 1
    strays = outside_the_facade(os.path.normpath(args.core), files)
    if strays:
        print(f"\n{len(strays)} file(s) declare into selvy::TemplateSongBuilder outside the facade:", file=sys.stderr)
        for rel in strays:
            print(f"  {rel}", file=sys.stderr)
        print("Declare in the area's own namespace (selvy::<area>); add a facade entry only for a name callers know.",
              file=sys.stderr)
        return 1
    if not args.quiet:
        print("\nlayer check passed: no upward include, no declaration into the facade's namespace")
    if args.only == "core":
        return 0
    return app_result(args.app, sink, args.quiet)


def app_result(app, sink, quiet):
    faults = check_app(os.path.normpath(app), sink)
    if faults:
        print(f"\n{len(faults)} fault(s) in the app's folders:", file=sys.stderr)
        for fault in faults:
            print(f"  {fault}", file=sys.stderr)
        print("A folder includes only folders declared before it in Kestrova/CMakeLists.txt, and only the\n"
              "headers they list after PUBLIC; move shared code down, or let the shell compose the parts.",
              file=sys.stderr)
        return 1
    if not quiet:
        print("\napp check passed: folders include only public headers of the folders below them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
