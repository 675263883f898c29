#!/bin/bash
# Lists the classes whose definitions declare more than LIMIT member functions (constructors,
# destructors, operators, signals and slots count; what Q_OBJECT declares for itself does not).
# A class grown past that many usually holds more than one concern.
#
#   tools/class-sizes.sh                      # every header under Kestrova/, SelvyUI/ and SelvyCore/
#   tools/class-sizes.sh Kestrova/sections/X.h   # only these headers
#   LIMIT=30 tools/class-sizes.sh             # another bound
#
# Needs clang-query (Debian's clang-tools) and a configured build/ (for the generated headers).
# Exit 1 when a class is over the bound. About five minutes over every header on 8 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
limit=${LIMIT:-40}
build=${KESTROVA_BUILD_DIR:-$root/build}
qt=/usr/include/x86_64-linux-gnu/qt6
flags="-x c++ -std=c++20 -fPIC -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_MULTIMEDIA_LIB -DQT_NETWORK_LIB
 -DQT_CONCURRENT_LIB -DFMT_HEADER_ONLY=1 -I$build/Kestrova/kestrova_app_autogen/include -I$root/Kestrova
 -I$root/SelvyCore -I$root -isystem $qt/QtCore -isystem $qt -isystem /usr/lib/x86_64-linux-gnu/qt6/mkspecs/linux-g++
 -isystem $qt/QtConcurrent -isystem $qt/QtNetwork -isystem $qt/QtMultimedia -isystem $qt/QtGui -isystem $qt/QtWidgets
 -Wno-everything"
matcher='cxxMethodDecl(isExpansionInMainFile(), unless(isImplicit()), unless(isExpandedFromMacro("Q_OBJECT")),
 unless(isExpandedFromMacro("Q_GADGET")), hasParent(cxxRecordDecl(isDefinition()).bind("c")))'
if [ $# -eq 0 ]; then
    mapfile -t headers < <(git ls-files 'Kestrova/*.h' 'SelvyUI/*.h' 'SelvyCore/*.h')
else
    headers=("$@")
fi
export flags matcher
over=$(printf '%s\n' "${headers[@]}" | xargs -P "$(nproc)" -n 10 bash -c '
    for header; do
        clang-query -c "set output diag" -c "match ${matcher//$'"'"'\n'"'"'/ }" "$header" -- $flags 2>/dev/null |
            grep "\"c\" binds here" || true
    done' _ | sed -E 's/: note: "c" binds here//' | sort | uniq -c | sort -rn | awk -v limit="$limit" '$1 > limit')
if [ -n "$over" ]; then
    echo "classes with more than $limit member functions (count, where the class starts):"
    echo "$over"
    exit 1
fi
echo "no class has more than $limit member functions"
