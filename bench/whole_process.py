#!/usr/bin/env python3
"""Whole-process benchmark: extraction of one archive of about 100 MB in
about 5,000 files by the extractor (through the host front end, release
build) against Info-ZIP unzip and 7-Zip on the same archive into the same
kind of folder; and the builder against `zip -r -6` on the same folder.
Each command runs --runs times; the best time counts. Prints a Markdown
table of times and ratios.

    python3 bench/whole_process.py --host build/release [--runs 3] [--megabytes 100]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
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


def best_time(command, runs, before=None, cwd=None):
    best = None
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="build/release")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--files", type=int, default=5000)
    args = parser.parse_args()
    builder = os.path.abspath(os.path.join(args.host, "tools/builder/zsfx-build"))
    host_tool = os.path.abspath(os.path.join(args.host, "tools/hostrun/zsfx-host"))
    work = tempfile.mkdtemp(prefix="zsfx-bench.")
    try:
        corpus = os.path.join(work, "corpus")
        gather_corpus(corpus, args.megabytes, args.files)
        count, size = drop_case_twins(corpus)
        archive = os.path.join(work, "corpus.zip")
        sfx = os.path.join(work, "corpus.exe")
        out = os.path.join(work, "out")

        def fresh_out():
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        def no_archive():
            for path in (archive, sfx):
                if os.path.exists(path):
                    os.remove(path)

        zip_time = best_time(["zip", "-q", "-r", "-6", archive, "."], args.runs, before=no_archive, cwd=corpus)
        build_time = best_time([builder, "-q", "-o", sfx, corpus], args.runs,
                               before=lambda: os.path.exists(sfx) and os.remove(sfx))
        subprocess.run(["zip", "-q", "-r", "-6", archive, "."], cwd=corpus, check=True)
        ours = best_time([host_tool, "--folder", "C:\\out", "--overwrite", "1", sfx], args.runs, before=fresh_out)
        unzip = best_time(["unzip", "-o", "-q", sfx, "-d", out], args.runs, before=fresh_out)
        seven = best_time(["7zz", "x", "-tzip", "-y", "-o" + out, sfx], args.runs, before=fresh_out)
        stub = os.path.getsize(os.path.join(args.host, "..", "win32", "zsfx.exe")) \
            if os.path.exists(os.path.join(args.host, "..", "win32", "zsfx.exe")) else None

        print(f"Corpus: {count} files, {size / 1e6:.1f} MB; self-extractor {os.path.getsize(sfx) / 1e6:.1f} MB; "
              f"best of {args.runs} runs.\n")
        print("| task | command | seconds | its time / zsfx's |")
        print("|---|---|---:|---:|")
        print(f"| extract | zsfx (host front end) | {ours:.2f} | 1.00 |")
        print(f"| extract | unzip -o -q | {unzip:.2f} | {unzip / ours:.2f} |")
        print(f"| extract | 7zz x -tzip -y | {seven:.2f} | {seven / ours:.2f} |")
        print(f"| build | zsfx-build | {build_time:.2f} | 1.00 |")
        print(f"| build | zip -r -6 | {zip_time:.2f} | {zip_time / build_time:.2f} |")
        if stub:
            print(f"\nStub: {stub} bytes ({stub / 1024:.1f} KiB; goal 32 KiB).")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
