#!/usr/bin/env python3
"""Finds what the app and its widgets build that only the tests reach.

A function, signal or service hook that nothing but a test calls, connects or sets is work a
musician never sees: a sheet that never opens, a chooser nobody is asked in, a page never fetched.
This script reads the app (Kestrova/) and the shared widgets (SelvyUI/) as text and reports:

- functions defined in their .cpp files (`Class::name(` or a free function at the start of a
  line) or in a class body in a header, whose name appears in no other line of the product's code (Kestrova/, SelvyUI/,
  SelvyCore/, tools/) than its own definitions and declarations, yet appears in tests/;
- signals declared in their headers that nothing outside tests connects or forwards (an `emit`
  is not a listener);
- service hooks (function and pointer members of a `...Services` or `Services` struct) that the
  product never sets, by assignment or designated initializer, nor gives a default.

Accessors are passed over: a function that only returns what its object holds, and a const
function that hands out a pointer to a part of its object (a view's button or row for a test to
press). Names are matched as words, so a name shared with another function counts as used: the check
can miss an unreached function but seldom names a reached one. Benchmarks are no caller.

What is kept on purpose is listed in tools/reached-kept.txt, one entry a line with its reason:

    function SectionsWaveform::spacingLines   a widget getter the view checks read

The check fails on an entry found and not kept, and on a kept entry no longer found, so the list
stays as short as what is really kept.

    tools/check-reached.py            # the report; exit 1 on anything not kept or kept for nothing
    tools/check-reached.py --all      # every entry found, kept or not
    tools/check-reached.py --core     # the same for the core library (SelvyCore/)

With --core the functions defined in SelvyCore/ are read the same way, and a call from the core
itself, the app, its widgets or the command line reaches them. The core is shared with a companion
application, so a public operation that nothing here calls can be kept on purpose: its entry in
tools/core-reached-kept.txt names the section that specifies it and why nothing here calls it.
The core has no signals or service hooks of the app's kind, so only functions are read there.

Standard library only, so it runs anywhere python3 does.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
KEPT = os.path.join(TOP, "tools", "reached-kept.txt")
APP_FOLDERS = ("Kestrova", "SelvyUI")
CORE_FOLDERS = ("SelvyCore",)
# The folders whose definitions are read: the app's by default, the core's with --core.
SCANNED = APP_FOLDERS
PRODUCT_FOLDERS = ("Kestrova", "SelvyUI", "SelvyCore", "tools")
TEST_FOLDERS = ("tests",)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

KEYWORDS = {"if", "for", "while", "switch", "return", "else", "catch", "sizeof", "do", "case",
            "static_assert", "decltype", "alignof", "noexcept", "operator", "new", "delete",
            "Q_OBJECT", "Q_PROPERTY", "Q_INVOKABLE", "defined"}

# A definition starts at the left margin: a return type (or none, for constructors) and the name,
# qualified or not, followed by its parameters.
DEFINITION = re.compile(
    r"^(?!\s)(?!(?:return|if|for|while|else|case|using|typedef|template|namespace|class|struct|enum|"
    r"static_assert|#)\b)[\w:<>,\s\*&~\[\]]*?(?:\b([A-Za-z_]\w*)::)?(~?[A-Za-z_]\w*)\s*\(")
# A member function whose body starts on the line that names it, inside a class in a header.
INLINE_DEFINITION = re.compile(
    r"^\s+(?:(?:virtual|static|inline|constexpr|explicit|Q_INVOKABLE|\[\[\w+\]\])\s+)*"
    r"[\w:<>,\*&\s]*?[\w>\*&]\s+[\*&]?([A-Za-z_]\w*)\s*\([^;]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{")
# An accessor that only hands out what the object holds (a widget for the tests to press, a value
# to read): there is no work in it to reach.
ACCESSOR_BODY = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?\{\s*return\s+[\w\.\->]+(?:\.get\(\)|\.data\(\))?\s*;\s*\}\s*$")
# A const function that hands out a pointer to a part of its object (a view's button, row or
# field, found by index or name): the part is what the user reaches, the getter only finds it.
PART_GETTER = re.compile(r"^\s*(?:const\s+)?[\w:<>]+\s*\*\s*(?:\w+::)*\w+\s*\([^)]*\)\s*const\b")
WORD = re.compile(r"[A-Za-z_]\w*")
# A compiler attribute before a definition (`__attribute__((target("avx2"))) float sum(...)`) is no
# part of its name.
ATTRIBUTE_PREFIX = re.compile(r"^(?:__attribute__\s*\(\(.*?\)\)\s*|\[\[[\w:, ()\"]*\]\]\s*)+")
SIGNALS_SECTION = re.compile(r"^\s*(?:signals|Q_SIGNALS)\s*:")
ACCESS_SECTION = re.compile(r"^\s*(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?\s*:|^\s*(?:public|private|protected)\s*$")
SIGNAL_DECL = re.compile(r"^\s*void\s+([A-Za-z_]\w*)\s*\(")
SERVICES_STRUCT = re.compile(r"^\s*struct\s+(\w*Services)\s*(?:final\s*)?\{")
HOOK_MEMBER = re.compile(
    r"^\s*(?:std::function<.*>|(?:std::)?(?:shared_ptr|unique_ptr|weak_ptr)<.*>|QPointer<.*>|"
    r"(?:const\s+)?[\w:<>]+\s*\*(?:\s*const)?)\s+([A-Za-z_]\w*)\s*(=\s*([^;]*))?;")


def files_under(folders):
    for folder in folders:
        root = os.path.join(TOP, folder)
        for base, dirs, names in os.walk(root):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(base, name)


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def strip_comment(line):
    """The line without a trailing // comment and without string literals' contents."""
    line = re.sub(r'"(?:[^"\\]|\\.)*"', '""', line)
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


def code_lines(path):
    """(number, text) of each line outside block comments, with line comments, strings and leading
    compiler attributes cut."""
    in_block = False
    for number, raw in enumerate(read_lines(path), 1):
        line = raw
        if in_block:
            end = line.find("*/")
            if end < 0:
                continue
            line = line[end + 2:]
            in_block = False
        while "/*" in line:
            start = line.find("/*")
            end = line.find("*/", start + 2)
            if end < 0:
                line = line[:start]
                in_block = True
                break
            line = line[:start] + line[end + 2:]
        yield number, ATTRIBUTE_PREFIX.sub("", strip_comment(line))


def is_declaration(line, name):
    """A header line that declares `name` rather than calling it."""
    stripped = line.strip()
    if re.match(r"(?:return|if|for|while|else|emit|Q_EMIT|case|default)\b", stripped):
        return False
    # A call handed back (`case kind: return ns::name(x);`) is no declaration.
    if re.search(r"\breturn\b.*\b" + re.escape(name) + r"\s*\(", stripped):
        return False
    return re.search(r"(?:^|[\s\*&:~])" + re.escape(name) + r"\s*\(", stripped) is not None and \
        re.match(r"(?:virtual\s+|static\s+|explicit\s+|inline\s+|constexpr\s+|friend\s+|"
                 r"\[\[[\w:]+\]\]\s+|Q_INVOKABLE\s+)*[\w:<>,\s\*&~]*?[\w>][\s\*&]+(?:\w+::)*" + re.escape(name) + r"\s*\(",
                 stripped) is not None


class Product:
    """Every product and test line, indexed by the words on it."""

    def __init__(self):
        self.product = {}   # path -> [(number, text)]
        self.tests = {}
        for path in files_under(PRODUCT_FOLDERS):
            self.product[path] = list(code_lines(path))
        for path in files_under(TEST_FOLDERS):
            self.tests[path] = list(code_lines(path))
        self.product_words = self._index(self.product)
        self.test_words = self._index(self.tests)

    @staticmethod
    def _index(files):
        index = defaultdict(list)
        for path, lines in files.items():
            for number, text in lines:
                for word in set(WORD.findall(text)):
                    index[word].append((path, number, text))
        return index


def relative(path):
    return os.path.relpath(path, TOP)


def in_app(path):
    return relative(path).split(os.sep)[0] in SCANNED


def override_names(product):
    """Names that the app's headers declare as overrides: the framework calls them."""
    names = set()
    for path, lines in product.product.items():
        if not path.endswith(".h"):
            continue
        for _, text in lines:
            for m in re.finditer(r"\b([A-Za-z_]\w*)\s*\([^;{]*\)[^;{]*\boverride\b", text):
                names.add(m.group(1))
    return names


def unreached_functions(product):
    overrides = override_names(product)
    defined = {}  # name -> (qualified, path, line)
    for path, lines in product.product.items():
        if not in_app(path) or not path.endswith(".cpp"):
            continue
        depth = 0
        for index, (number, text) in enumerate(lines):
            if depth == 0:
                m = DEFINITION.match(text)
                if m and not text.rstrip().endswith(";"):
                    owner, name = m.group(1), m.group(2)
                    if wanted(name, owner, overrides) and not only_returns(lines, index) \
                            and not PART_GETTER.match(text):
                        defined.setdefault(name, (f"{owner}::{name}" if owner else name, path, number))
            depth = next_depth(depth, text)
    for path, lines in product.product.items():
        if not in_app(path) or not path.endswith(".h"):
            continue
        owner = None
        for number, text in lines:
            cls = re.match(r"^\s*(?:class|struct)\s+(?:\w+\s+)?(\w+)\b[^;]*$", text)
            if cls:
                owner = cls.group(1)
            m = INLINE_DEFINITION.match(text)
            if m and wanted(m.group(1), owner, overrides) and not is_call_line(text) \
                    and not ACCESSOR_BODY.search(text) and not PART_GETTER.match(text):
                name = m.group(1)
                defined.setdefault(name, (f"{owner}::{name}" if owner else name, path, number))
    found = []
    for name, (qualified, path, number) in sorted(defined.items()):
        uses = [(p, n, t) for p, n, t in product.product_words.get(name, [])
                if not _definition_or_declaration(p, t, name)]
        if uses:
            continue
        if product.test_words.get(name):
            found.append(("function", qualified, f"{relative(path)}:{number}"))
    return found


def wanted(name, owner, overrides):
    """A function worth following: not a keyword, constructor, destructor, override or type."""
    return name not in KEYWORDS and not name.startswith("~") and name != owner \
        and name not in overrides and name != "main" and not name[0].isupper()


def only_returns(lines, index):
    """Whether the function defined at lines[index] only hands out what its object holds: a
    member, or a chain of plain reads on one (`return m_lane->isChecked();`)."""
    body = []
    depth = 0
    started = False
    for _, text in lines[index:index + 12]:
        for ch in text:
            if ch == "{":
                depth += 1
                if depth == 1 and not started:
                    started = True
                    continue
            elif ch == "}":
                depth -= 1
                if started and depth == 0:
                    statement = " ".join("".join(body).split())
                    return re.fullmatch(r"return [\w\.\->:]+(?:\(\))?(?:[\.\->]+\w+(?:\(\))?)*\s*;", statement) is not None
            if started:
                body.append(ch)
        if started:
            body.append(" ")
    return False


def next_depth(depth, text):
    """Brace depth after a line, not counting namespaces: definitions inside them start at 0."""
    if re.match(r"^\s*(?:inline\s+)?namespace\b[^;]*\{", text):
        text = text.replace("{", "", 1)
    return max(depth + text.count("{") - text.count("}"), 0)


def is_call_line(text):
    return re.match(r"^\s*(?:return|if|for|while|else|emit|Q_EMIT|case)\b", text) is not None


def _definition_or_declaration(path, text, name):
    if path.endswith(".h") and INLINE_DEFINITION.match(text) and INLINE_DEFINITION.match(text).group(1) == name:
        return True
    if path.endswith(".cpp") and DEFINITION.match(text):
        m = DEFINITION.match(text)
        if m.group(2) == name and not text.rstrip().endswith(";"):
            return True
    return is_declaration(text, name) and (path.endswith(".h") or text.rstrip().endswith(";"))


def unconnected_signals(product):
    found = []
    for path, lines in product.product.items():
        if not in_app(path) or not path.endswith(".h"):
            continue
        in_signals = False
        owner = None
        for number, text in lines:
            cls = re.match(r"^\s*class\s+(?:\w+\s+)?(\w+)\b[^;]*$", text)
            if cls:
                owner = cls.group(1)
            if SIGNALS_SECTION.match(text):
                in_signals = True
                continue
            if ACCESS_SECTION.match(text) or text.strip().startswith("};"):
                in_signals = False
                continue
            if not in_signals:
                continue
            m = SIGNAL_DECL.match(text)
            if not m:
                continue
            name = m.group(1)
            listeners = [(p, n, t) for p, n, t in product.product_words.get(name, [])
                         if not (p == path and n == number)
                         and not re.search(r"\b(?:emit|Q_EMIT)\s+(?:[\w\.\->]*)" + re.escape(name) + r"\s*\(", t)
                         and not is_declaration(t, name)]
            if not listeners and product.test_words.get(name):
                found.append(("signal", f"{owner}::{name}" if owner else name, f"{relative(path)}:{number}"))
    return found


def unset_hooks(product):
    found = []
    for path, lines in product.product.items():
        if not in_app(path) or not path.endswith(".h"):
            continue
        depth = 0
        current = None
        start_depth = 0
        for number, text in lines:
            m = SERVICES_STRUCT.match(text)
            if m and current is None:
                current = m.group(1)
                start_depth = depth
                depth += text.count("{") - text.count("}")
                continue
            if current is not None and depth == start_depth + 1:
                hook = HOOK_MEMBER.match(text)
                if hook:
                    name, default = hook.group(1), (hook.group(3) or "").strip()
                    if default in ("", "nullptr", "{}", "{nullptr}"):
                        setter = re.compile(r"(?:[\.>]|^\s*)" + re.escape(name) + r"\s*=(?!=)|"
                                            r"\b" + re.escape(name) + r"\s*\{")
                        sets = [(p, n) for p, n, t in product.product_words.get(name, [])
                                if not (p == path and n == number) and setter.search(t)]
                        if not sets:
                            found.append(("hook", f"{current}::{name}", f"{relative(path)}:{number}"))
            depth += text.count("{") - text.count("}")
            if current is not None and depth <= start_depth:
                current = None
    return found


def read_kept():
    kept = {}
    if not os.path.exists(KEPT):
        return kept
    for number, line in enumerate(read_lines(KEPT), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = line.split(None, 2)
        if len(parts) < 3 or parts[0] not in ("function", "signal", "hook"):
            sys.exit(f"{relative(KEPT)}:{number}: want 'function|signal|hook NAME reason', got: {line}")
        kept[(parts[0], parts[1])] = parts[2].strip()
    return kept


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--all", action="store_true", help="list every entry found, kept or not")
    parser.add_argument("--top", help="the checkout to read (default: the one this script is in)")
    parser.add_argument("--kept", help="the list of what is kept on purpose (default: tools/reached-kept.txt, "
                                           "or tools/core-reached-kept.txt with --core)")
    parser.add_argument("--core", action="store_true", help="read the core library's functions instead of the app's")
    args = parser.parse_args()
    global TOP, KEPT, SCANNED
    if args.top:
        TOP = os.path.abspath(args.top)
    SCANNED = CORE_FOLDERS if args.core else APP_FOLDERS
    KEPT = os.path.join(TOP, "tools", "core-reached-kept.txt" if args.core else "reached-kept.txt")
    if args.kept:
        KEPT = os.path.abspath(args.kept)

    product = Product()
    found = unreached_functions(product)
    if not args.core:
        found += unconnected_signals(product) + unset_hooks(product)
    kept = read_kept()
    failed = False
    seen = set()
    for kind, name, where in found:
        seen.add((kind, name))
        if (kind, name) in kept:
            if args.all:
                print(f"kept     {kind} {name} ({where}): {kept[(kind, name)]}")
            continue
        failed = True
        print(f"{where}: {kind} {name} is reached only from tests (or never set): wire it where it is "
              f"used, or keep it in {relative(KEPT)} with its reason")
    for kind, name in sorted(set(kept) - seen):
        failed = True
        print(f"{relative(KEPT)}: {kind} {name} is kept but no longer found: take it off the list")
    if not failed:
        what = "function of the core" if args.core else "function, signal and service hook of the app"
        print(f"every {what} is reached ({len(kept)} kept on purpose)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
