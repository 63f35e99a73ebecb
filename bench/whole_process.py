#!/usr/bin/env python3
"""Whole-process benchmark: extraction by the extractor (through the host
front end, release build) against Info-ZIP unzip and 7-Zip's `7zz x` on the
same self-extractor, into a fresh folder on the same disk; and the builder
against `zip -r -6` on the same folder.

Two cases, made from the machine's own files: a tree of about 5,000 files
(about 100 MB), and the same bytes joined into one member. The rounds are
interleaved: each round runs every extractor once on every case, in an
order that turns by one each round, so that a busy moment of the machine
(it is shared) hits all of them; the best wall time of each counts, and the
ratios are taken between times of the same run. CPU time (user + system of
the process and its threads) is shown beside the wall time, since 7-Zip may
use more than one thread.

    python3 bench/whole_process.py --host build/release [--rounds 5] [--megabytes 100]

--zsfx NAME=PATH (repeatable) measures other builds of zsfx-host in the
same rounds, e.g. the one before a change.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

SOURCES = ["/usr/share/doc", "/usr/lib/x86_64-linux-gnu", "/usr/share/dict", "/usr/include"]


def gather_corpus(target, megabytes, max_files):
    """Copies regular files from the machine until the size or count is
    reached: documentation text, shared libraries, headers, a dictionary."""
    budget = megabytes * 1024 * 1024
    total = count = 0
    for source in SOURCES:
        for base, dirs, names in os.walk(source):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(base, name)
                if not os.path.isfile(path) or os.path.islink(path):
                    continue
                size = os.path.getsize(path)
                if size > 8 * 1024 * 1024 or len(os.path.relpath(path, "/")) > 150:
                    continue
                relative = os.path.relpath(path, "/")
                destination = os.path.join(target, relative)
                os.makedirs(os.path.dirname(destination), exist_ok=True)
                shutil.copyfile(path, destination)
                total += size
                count += 1
                if total >= budget or count >= max_files:
                    return total, count
    return total, count


def drop_case_twins(folder):
    """Windows names are case-blind: of two files whose paths differ only in
    case (index.html, Index.html) the second would meet the first and stop
    the run at the overwrite question. Keeps the first in sorted order;
    returns the files and bytes that remain."""
    seen = set()
    count = size = 0
    for base, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            key = os.path.relpath(path, folder).lower()
            if key in seen:
                os.remove(path)
                continue
            seen.add(key)
            count += 1
            size += os.path.getsize(path)
    return count, size


def join_files(tree, target):
    """The files of tree, in sorted order, as one file."""
    with open(target, "wb") as joined:
        for base, dirs, names in os.walk(tree):
            dirs.sort()
            for name in sorted(names):
                with open(os.path.join(base, name), "rb") as part:
                    shutil.copyfileobj(part, joined)


def make_cases(work, megabytes, max_files):
    """Both cases in work: the corpus as a tree (work/tree) and the same
    bytes joined into one member (work/one/corpus.bin). Returns the two
    folders, the tree's file count and its size in bytes."""
    tree = os.path.join(work, "tree")
    gather_corpus(tree, megabytes, max_files)
    count, size = drop_case_twins(tree)
    one = os.path.join(work, "one")
    os.mkdir(one)
    join_files(tree, os.path.join(one, "corpus.bin"))
    return tree, one, count, size


HUNG_SECONDS = 600


def timed(command, cwd=None):
    """Wall seconds and CPU seconds (user + system of the process tree, all
    threads; under Wine the wineserver's share is not included). A program
    that has not ended after ten minutes is taken for hung.

    The end is taken by a blocking wait for the child: a wait with a
    timeout (subprocess.run's) polls at up to 50 ms intervals, which would
    add up to 50 ms to every time measured."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    watchdog = threading.Timer(HUNG_SECONDS, process.kill)
    watchdog.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        watchdog.cancel()
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command)
    return wall, usage.ru_utime + usage.ru_stime


def best_time(command, runs, before=None, cwd=None):
    best = None
    for _ in range(runs):
        if before:
            before()
        wall, _ = timed(command, cwd)
        best = wall if best is None else min(best, wall)
    return best


def same_tree(left, right):
    return subprocess.run(["diff", "-rq", left, right], stdout=subprocess.DEVNULL).returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="build/release")
    parser.add_argument("--zsfx", action="append", default=[], metavar="NAME=PATH",
                        help="another zsfx-host to measure in the same rounds")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--runs", type=int, default=3, help="runs of each build command")
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--files", type=int, default=5000)
    parser.add_argument("--work", default=None, help="folder for the corpus and output (default: the temporary folder)")
    parser.add_argument("--no-build", action="store_true", help="skip the builder against zip")
    args = parser.parse_args()
    builder = os.path.abspath(os.path.join(args.host, "tools/builder/zsfx-build"))
    extractors = [("zsfx", os.path.abspath(os.path.join(args.host, "tools/hostrun/zsfx-host")))]
    for given in args.zsfx:
        name, _, path = given.partition("=")
        extractors.append((name, os.path.abspath(path)))

    work = tempfile.mkdtemp(prefix="zsfx-bench.", dir=args.work)
    try:
        tree, one, count, size = make_cases(work, args.megabytes, args.files)
        out = os.path.join(work, "out")

        def fresh_out():
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)
            os.sync()  # the last run's writing is not left to the next one

        build_time = zip_time = None
        if not args.no_build:
            archive = os.path.join(work, "corpus.zip")
            made = os.path.join(work, "made.exe")
            zip_time = best_time(["zip", "-q", "-r", "-6", archive, "."], args.runs, cwd=tree,
                                 before=lambda: os.path.exists(archive) and os.remove(archive))
            build_time = best_time([builder, "-q", "-o", made, tree], args.runs,
                                   before=lambda: os.path.exists(made) and os.remove(made))

        cases = []
        for case, folder in (("tree", tree), ("one member", one)):
            sfx = os.path.join(work, case.replace(" ", "-") + ".exe")
            subprocess.run([builder, "-q", "-o", sfx, folder], check=True)
            cases.append((case, folder, sfx))

        def commands(sfx):
            listed = [(name, [tool, "--folder", "C:\\out", "--overwrite", "1", sfx], work)
                      for name, tool in extractors]
            return listed + [("unzip", ["unzip", "-o", "-q", sfx, "-d", out], None),
                             ("7zz", ["7zz", "x", "-tzip", "-y", "-o" + out, sfx], None)]

        runs = [(case, folder, name, command, cwd)
                for case, folder, sfx in cases for name, command, cwd in commands(sfx)]
        walls = {(r[0], r[2]): [] for r in runs}
        cpus = {(r[0], r[2]): [] for r in runs}
        load = [os.getloadavg()[0]]
        for round_number in range(args.rounds):
            turned = runs[round_number % len(runs):] + runs[:round_number % len(runs)]
            for case, folder, name, command, cwd in turned:
                fresh_out()
                wall, cpu = timed(command, cwd)
                walls[(case, name)].append(wall)
                cpus[(case, name)].append(cpu)
                if round_number == 0 and not same_tree(folder, out):
                    raise SystemExit(f"{name} on the {case}: the extracted files differ from their source")
            load.append(os.getloadavg()[0])
        shutil.rmtree(out, ignore_errors=True)

        best = {key: min(values) for key, values in walls.items()}
        print(f"Tree: {count} files, {size / 1e6:.1f} MB; one member: the same {size / 1e6:.1f} MB; "
              f"self-extractors {os.path.getsize(cases[0][2]) / 1e6:.1f} and "
              f"{os.path.getsize(cases[1][2]) / 1e6:.1f} MB; {args.rounds} interleaved rounds; "
              f"load average {min(load):.1f} to {max(load):.1f}.\n")
        print("| case | extractor | best wall s | median wall s | median CPU s | zsfx / this (best wall) |")
        print("|---|---|---:|---:|---:|---:|")
        for case, _, _ in cases:
            for name in [e[0] for e in extractors] + ["unzip", "7zz"]:
                key = (case, name)
                print(f"| {case} | {name} | {best[key]:.2f} | {statistics.median(walls[key]):.2f} | "
                      f"{statistics.median(cpus[key]):.2f} | {best[(case, 'zsfx')] / best[key]:.2f} |")
        print("\n| case | zsfx / 7zz | zsfx / unzip |")
        print("|---|---:|---:|")
        for case, _, _ in cases:
            ours = best[(case, "zsfx")]
            print(f"| {case} | **{ours / best[(case, '7zz')]:.2f}** | {ours / best[(case, 'unzip')]:.2f} |")
        if build_time is not None:
            print(f"\n| build (best of {args.runs}) | seconds | its time / zsfx-build's |")
            print("|---|---:|---:|")
            print(f"| zsfx-build | {build_time:.2f} | 1.00 |")
            print(f"| zip -r -6 | {zip_time:.2f} | {zip_time / build_time:.2f} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
