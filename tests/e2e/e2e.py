#!/usr/bin/env python3
"""End-to-end cases: the real extractor in real windows under Wine.

Each case runs inside its own Wine prefix (scripts/wine-env makes it and
removes it afterwards). A case copies the programs it needs to C:\\e2e in
that prefix, drives them with uidriver.exe from a script and compares the
driver's transcript, line for line, with what the user must see; then it
checks the files on disk.

    scripts/wine-env python3 tests/e2e/e2e.py --bin-dir build/win32 \\
        --host-dir build/host CASE
    python3 tests/e2e/e2e.py --list

A case that needs a tool that has not been built yet exits with status 77,
which CTest reports as skipped.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys

SKIP = 77
CAPTION = "Zorbex Self-Extractor"
DRIVER_TIMEOUT_SECONDS = 90

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class Failure(Exception):
    pass


class Skip(Exception):
    pass


class Bench:
    """Paths of one case: the build trees and the case's folder in the prefix."""

    def __init__(self, args, name):
        self.bin_dir = os.path.abspath(args.bin_dir)
        self.host_dir = os.path.abspath(args.host_dir) if args.host_dir else None
        prefix = os.environ.get("WINEPREFIX")
        if not prefix:
            raise Failure("WINEPREFIX is not set: run the case through scripts/wine-env")
        self.drive_c = os.path.join(prefix, "drive_c")
        self.unix_dir = os.path.join(self.drive_c, "e2e")
        self.win_dir = "C:\\e2e"
        os.makedirs(self.unix_dir, exist_ok=True)
        self.name = name

    def tool(self, name):
        path = os.path.join(self.bin_dir, name)
        if not os.path.isfile(path):
            raise Skip(f"{name} is not built in {self.bin_dir}")
        return path

    def install(self, source, name=None):
        """Copies a program into C:\\e2e; returns its Windows path."""
        name = name or os.path.basename(source)
        shutil.copyfile(source, os.path.join(self.unix_dir, name))
        return self.win_path(name)

    def win_path(self, name):
        return self.win_dir + "\\" + name

    def unix_path(self, name):
        return os.path.join(self.unix_dir, *name.split("\\"))

    def drive(self, script, env=None):
        """Runs uidriver.exe over the script; returns its transcript lines."""
        driver = self.tool("uidriver.exe")
        script_path = os.path.join(self.unix_dir, "script.txt")
        with open(script_path, "w", encoding="latin-1") as out:
            out.write(script.strip("\n") + "\n")
        environment = dict(os.environ)
        environment.update(env or {})
        try:
            run = subprocess.run(["wine", driver, self.win_path("script.txt")],
                                 stdin=subprocess.DEVNULL, capture_output=True,
                                 env=environment, timeout=DRIVER_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("uidriver.exe did not finish")
        transcript = run.stdout.decode("latin-1").replace("\r\n", "\n")
        lines = [line for line in transcript.split("\n") if line]
        if run.returncode != 0:
            raise Failure(f"uidriver.exe ended with {run.returncode}:\n" + "\n".join(lines)
                          + "\n" + run.stderr.decode("latin-1"))
        return lines


def quote(text):
    """A text as the driver prints it."""
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return '"' + escaped + '"'


def expect_lines(actual, expected):
    if actual != expected:
        diff = "\n".join(difflib.unified_diff(expected, actual, "expected", "actual", lineterm=""))
        raise Failure("transcript differs:\n" + diff)


# ---- The cases ------------------------------------------------------------------


@case
def driver_reads_and_answers_boxes(bench):
    """The driver itself: it reads a box word for word, recognises its icon
    and default button, presses by label and by key, and reports the exit
    code the program ends with."""
    probe = bench.install(bench.tool("probe.exe"))
    first = f'{probe} box 0x10 "Caption" "first line\\nsecond \\"line\\""'
    second = f'{probe} box 0x124 "Q" "Go on?"'
    lines = bench.drive(f"""
start {first}
wait caption=Caption
press OK
wait-exit
start {second}
wait text=on?
key enter
wait-exit
""")
    expect_lines(lines, [
        f"started {quote(first)}",
        'box caption="Caption" text="first line\\nsecond \\"line\\"" buttons=ok default=ok icon=error',
        'pressed "OK"',
        "exit 1",
        f"started {quote(second)}",
        'box caption="Q" text="Go on?" buttons=yes,no default=no icon=question',
        "key enter",
        "exit 7",
    ])


@case
def driver_fails_on_deadline(bench):
    """A window that never comes fails the script within its deadline and
    ends the program instead of hanging."""
    probe = bench.install(bench.tool("probe.exe"))
    try:
        bench.drive(f"""
timeout 2
start {probe} box 0 "Shown" "text"
wait caption=Absent
""")
    except Failure as failure:
        message = str(failure)
        if "ended with 2" not in message or "no such window before the deadline" not in message:
            raise Failure("unexpected failure report:\n" + message)
        if 'box caption="Shown" text="text"' not in message:
            raise Failure("the failure report does not show the windows:\n" + message)
        return
    raise Failure("the driver did not fail")


@case
def bare_stub_reports_incomplete(bench):
    """The extractor template itself, never completed by the builder, says so
    in its own box and ends with exit code 0."""
    stub = bench.install(bench.tool("zsfx.exe"))
    lines = bench.drive(f"""
start {stub}
wait caption="{CAPTION}"
press OK
wait-exit
""")
    text = "This is an incomplete self-extractor;\nplease re-create the file and try again."
    expect_lines(lines, [
        f"started {quote(stub)}",
        f"box caption={quote(CAPTION)} text={quote(text)} buttons=ok default=ok icon=error",
        'pressed "OK"',
        "exit 0",
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin-dir", default="build/win32", help="the win32 build tree")
    parser.add_argument("--host-dir", default="build/host", help="the host build tree")
    parser.add_argument("--list", action="store_true", help="print the names of the cases")
    parser.add_argument("cases", nargs="*", help="cases to run (default: all)")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    names = args.cases or list(CASES)
    status = 0
    for name in names:
        if name not in CASES:
            print(f"{name}: no such case", file=sys.stderr)
            return 2
        try:
            CASES[name](Bench(args, name))
            print(f"{name}: passed")
        except Skip as skip:
            print(f"{name}: skipped ({skip})")
            status = status or SKIP
        except Failure as failure:
            print(f"{name}: FAILED\n{failure}")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
