#!/usr/bin/env python3
"""Whole-process timings of the command line against their floors, medians of several runs.

  start-up:  `kestrova --help` and `kestrova-full --help`  vs  `python3 -c pass` and `/bin/true`
  roundtrip: `kestrova set roundtrip SET`   vs  `zcat SET | gzip -6` (the zlib floor)
  build:     `kestrova build DOWNLOAD`      vs  copying its stems and `kestrova cues detect` of its
             guide (copy + analysis), for the 20-second sample and a five-minute one

Every command runs alternately with its floor, so a busy machine slows both alike. Prints the
medians (wall and CPU), the ratios, and page faults and shared libraries of the start-up.

usage: tools/process-bench.py [--kestrova build/bin/kestrova] [--set FILE.als] [--runs 15]
       [--only startup|roundtrip|build] [--seconds 20 300]
"""
import argparse
import os
import pathlib
import resource
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE.parent.parent / "shared" / "corpus"


def largest_set():
    sets = [p for p in CORPUS.rglob("*.als") if p.is_file()] if CORPUS.is_dir() else []
    return max(sets, key=lambda p: p.stat().st_size) if sets else None


def timed(command, shell=False, env=None):
    """Wall seconds, CPU seconds (user + system of the children) and page faults of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, shell=shell, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    faults = after.ru_minflt - before.ru_minflt
    return wall, cpu, faults


def compare(named_commands, runs, env=None):
    """Runs each command `runs` times, interleaved; returns {name: (wall, cpu, faults) medians}."""
    samples = {name: [] for name, _, _ in named_commands}
    for _ in range(runs):
        for name, command, shell in named_commands:
            samples[name].append(timed(command, shell, env))
    return {name: tuple(statistics.median(s[i] for s in runs_) for i in range(3)) for name, runs_ in samples.items()}


def report(title, results, subject, floor):
    print(f"\n{title}")
    for name, (wall, cpu, faults) in results.items():
        print(f"  {name:<34} wall {wall * 1000:9.1f} ms   cpu {cpu * 1000:9.1f} ms   page faults {faults:8.0f}")
    s, f = results[subject], results[floor]
    print(f"  {subject} / {floor}: wall {s[0] / f[0]:.2f}x, cpu {s[1] / f[1]:.2f}x")


def shared_libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if "=>" in line or line.strip().startswith("/"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kestrova", default=str(HERE.parent / "build" / "bin" / "kestrova"))
    parser.add_argument("--set", help="the set to round-trip (default: the largest set in the corpus)")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--only", choices=["startup", "roundtrip", "build"])
    parser.add_argument("--seconds", type=float, nargs="+", default=[20, 300],
                        help="lengths of the songs the build rows generate (default: 20 300)")
    args = parser.parse_args()
    kestrova = os.path.abspath(args.kestrova)
    if not os.access(kestrova, os.X_OK):
        sys.exit(f"no kestrova at {kestrova}: build it first (scripts/build)")

    if args.only in (None, "startup"):
        # kestrova-full, beside kestrova, runs the commands that drive Qt; its start must stay as
        # quick, the PDF and encoder libraries opening only for the commands that use them.
        full = os.path.join(os.path.dirname(kestrova), "kestrova-full")
        has_full = os.access(full, os.X_OK)
        rows = [("kestrova --help", [kestrova, "--help"], False)]
        if has_full:
            rows.append(("kestrova-full --help", [full, "--help"], False))
        rows += [("python3 -c pass", ["python3", "-c", "pass"], False), ("/bin/true", ["/bin/true"], False)]
        results = compare(rows, args.runs)
        libraries = f"{shared_libraries(kestrova)} shared libraries"
        if has_full:
            libraries += f", kestrova-full {shared_libraries(full)}"
        report(f"start-up ({args.runs} runs, {libraries})", results, "kestrova --help", "python3 -c pass")
        if has_full:
            full_wall = results["kestrova-full --help"][0]
            print(f"  kestrova-full --help / kestrova --help: wall {full_wall / results['kestrova --help'][0]:.2f}x"
                  f"   ({'within' if full_wall <= 0.030 else 'OVER'} the 30 ms budget)")

    if args.only in (None, "roundtrip"):
        set_file = pathlib.Path(args.set) if args.set else largest_set()
        if not set_file or not set_file.is_file():
            print("\nroundtrip: no set (pass --set, or provide the corpus)")
            return
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out.als")
            floor = f"zcat {shlex.quote(str(set_file))} | gzip -6 > {shlex.quote(os.path.join(tmp, 'floor.gz'))}"
            runs = max(3, args.runs // 3)
            results = compare([("kestrova set roundtrip", [kestrova, "set", "roundtrip", str(set_file), out], False),
                               ("zcat | gzip -6", floor, True)], runs)
        report(f"roundtrip of {set_file.name} ({set_file.stat().st_size} bytes, {runs} runs)", results,
               "kestrova set roundtrip", "zcat | gzip -6")

    if args.only in (None, "build"):
        build_rows(kestrova, args.seconds, max(3, args.runs // 3))


def build_rows(kestrova, lengths, runs):
    """`kestrova build` of generated sample downloads against copying their stems and detecting
    the cues of their guide stem, the least any build must do."""
    bindir = os.path.dirname(kestrova)
    sample = os.path.join(bindir, "kestrova-sample-download")
    if not os.access(sample, os.X_OK):
        print(f"\nbuild: no {sample} (build the kestrova-sample-download target)")
        return
    env = dict(os.environ)
    resources = pathlib.Path(bindir).parent / "share" / "kestrova" / "SelvyCore"
    if resources.is_dir():
        env.setdefault("SELVYCORE_RESOURCES", str(resources))
    with tempfile.TemporaryDirectory() as tmp:
        user = os.path.join(tmp, "User Library")
        os.makedirs(user)
        subprocess.run([kestrova, "packs", "install", "--user-library", user], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for seconds in lengths:
            parent = os.path.join(tmp, f"download-{seconds:g}")
            download = subprocess.run([sample, "--seconds", f"{seconds:g}", parent], check=True, env=env,
                                      capture_output=True, text=True).stdout.strip()
            stems = os.path.join(download, "MultiTracks")
            library = os.path.join(tmp, "Library")
            copy = os.path.join(tmp, "Copy")
            q = shlex.quote
            build = (f"rm -rf {q(library)} && {q(kestrova)} build {q(download)} --library {q(library)}"
                     f" --user-library {q(user)} --artist 'Harbor Choir'")
            floor = (f"rm -rf {q(copy)} && cp -r {q(stems)} {q(copy)} && {q(kestrova)} cues detect"
                     f" {q(os.path.join(copy, 'Guide.wav'))} --user-library {q(user)}")
            results = compare([("kestrova build", build, True), ("copy + cues detect", floor, True)], runs, env)
            report(f"build of the {seconds:g}-second sample ({runs} runs)", results, "kestrova build", "copy + cues detect")


if __name__ == "__main__":
    main()
