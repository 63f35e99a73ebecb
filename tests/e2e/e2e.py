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
import tempfile
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import zip_crypto  # noqa: E402
from zsfx_format import (CENTRAL_HEADER_SIG, END_ENTRIES_TOTAL, END_RECORD_SIG,  # noqa: E402
                         ENCRYPTION_HEADER_SIZE, LOCAL_HEADER_SIG, LOCAL_HEADER_SIZE, LOCAL_VERSION_NEEDED,
                         ZIP_SIGNATURE_SIZE)

SKIP = 77
CAPTION = "Zorbex Self-Extractor"
DRIVER_TIMEOUT_SECONDS = 90

CASES = {}


def boxes_and_exit(lines):
    """The lines of a driver transcript that tell what the user saw and how
    the program ended."""
    return [line for line in lines if line.startswith(("box", "exit"))]


def unattended_run_past_one_box(bench, setup):
    """Runs SETUP unattended into C:\\e2e\\out, answers the one box it
    shows with OK, and gives its boxes and exit."""
    return boxes_and_exit(bench.drive(f"""
start {setup} -auto C:\\e2e\\out
wait caption="{CAPTION}"
press OK
wait-exit
"""))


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

    def builder(self):
        if not self.host_dir:
            raise Skip("no host tree given")
        path = os.path.join(self.host_dir, "tools", "builder", "zsfx-build")
        if not os.path.isfile(path):
            raise Skip(f"zsfx-build is not built in {self.host_dir}")
        return path

    def make_payload(self, name, files):
        """Writes files ({relative path: bytes or text}) under a fresh folder."""
        folder = os.path.join(self.unix_dir, "payload-" + name)
        for relative, content in files.items():
            path = os.path.join(folder, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(content if isinstance(content, bytes) else content.encode())
        return folder

    def make_sfx(self, name, files, *options):
        """Builds C:\\e2e\\NAME from files with zsfx-build; returns its Windows path."""
        payload = self.make_payload(os.path.splitext(name)[0], files)
        return self.build_sfx(name, payload, *options)

    def wrap_archive(self, name, archive):
        """Wraps a Zip archive unchecked (--as-is) as C:\\e2e\\NAME, for names and
        records the builder would refuse; returns its Windows path."""
        return self.build_sfx(name, archive, "--as-is")

    def build_sfx(self, name, source, *options):
        run = subprocess.run([self.builder(), "-q", "--stub", self.tool("zsfx.exe"),
                              "-o", os.path.join(self.unix_dir, name), *options, source],
                             stdin=subprocess.DEVNULL, capture_output=True)
        if run.returncode != 0:
            raise Failure("zsfx-build failed:\n" + run.stderr.decode("latin-1"))
        return self.win_path(name)

    def snapshot(self, name):
        """A path for a screenshot: C:\\e2e\\NAME.bmp, kept as
        BIN_DIR/screenshots/NAME.png by keep_snapshot."""
        return self.win_path(name + ".bmp")

    def keep_snapshot(self, name):
        folder = os.path.join(self.bin_dir, "screenshots")
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["convert", self.unix_path(name + ".bmp"),
                        os.path.join(folder, name + ".png")], check=True)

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


class LiveDriver:
    """uidriver.exe fed its script line by line through a pipe, so that the
    test can act between two steps (swap a disk, look at the files)."""

    def __init__(self, bench, env=None):
        environment = dict(os.environ)
        environment.update(env or {})
        self.process = subprocess.Popen(["wine", bench.tool("uidriver.exe"), "-"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        self.lines = []
        self.pending = b""  # read from the driver, not yet a whole line

    def send(self, line):
        self.process.stdin.write((line + "\n").encode("latin-1"))
        self.process.stdin.flush()

    def read_until(self, prefixes, seconds=DRIVER_TIMEOUT_SECONDS):
        """Reads transcript lines until one starts with one of prefixes;
        returns that line. The pipe is read as it comes, whole lines taken
        from what has arrived: one read may bring several lines, or part of
        one."""
        import select
        deadline = time.monotonic() + seconds
        stream = self.process.stdout.fileno()
        while True:
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                line = raw.decode("latin-1").rstrip("\r")
                if not line:
                    continue
                self.lines.append(line)
                if line.startswith("error:"):
                    raise Failure("uidriver.exe failed:\n" + "\n".join(self.lines) + self.rest())
                if line.startswith(prefixes):
                    return line
            ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(stream, 65536) if ready else b""
            if not chunk:
                break
            self.pending += chunk
        raise Failure("no line starting with %r:\n%s%s" % (prefixes, "\n".join(self.lines), self.rest()))

    def rest(self):
        self.process.kill()
        out, err = self.process.communicate()
        return "\n" + (self.pending + out).decode("latin-1") + err.decode("latin-1")

    def finish(self):
        self.process.stdin.close()
        self.process.wait(timeout=DRIVER_TIMEOUT_SECONDS)
        rest = self.pending + self.process.stdout.read()
        self.lines += [line for line in rest.decode("latin-1").splitlines() if line]
        return self.lines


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
start {probe} box 0 "Shown" "text"
wait caption=Shown quiet
timeout 2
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
def driver_waits_for_a_program_slower_than_itself(bench):
    """The driver against a program as slow as a loaded machine makes it
    (probe.exe slow): a box that answers messages but paints nothing for
    seconds is read with its icon once it has painted; the window the box
    was shown from, enabled again as the box ends, is read only once its
    program has done what it does after the box (set a text, enable a
    button), and that button is then pressed. The driver once read the icon
    as unknown here, and the button as disabled."""
    probe = bench.install(bench.tool("probe.exe"))
    lines = bench.drive(f"""
start {probe} slow
wait caption="Slow box"
press OK
wait caption=Slow
press Go
wait-exit
""")
    expect_lines(lines, [
        f"started {quote(probe + ' slow')}",
        'box caption="Slow box" text="Ready" buttons=ok default=ok icon=information',
        'pressed "OK"',
        'window caption="Slow" class=ProbeSlow',
        '  button 1 "Go"',
        '  static 2 "done"',
        'pressed "Go"',
        "exit 0",
    ])


@case
def bare_stub_reports_incomplete(bench):
    """The extractor template itself, never completed by the builder, says so
    in its own box and ends with exit code 2 (a damaged or incomplete
    self-extractor)."""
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
        "exit 2",
    ])


# ---- The MainDialog ------------------------------------------------------------

PAYLOAD = {"readme.txt": "Read me first.\r\n", "docs/guide.txt": "A guide.\r\n" * 50}
HELP_TEXT = ('To unzip all files in {} press the "Unzip" button. Files will be unzipped to the '
             'folder specified in the "Unzip To Folder" field. This folder will be created if it '
             'does not exist.\n\nYou can also unzip this file with a standard zip utility like '
             'Zorbex.')
NOTICE = "Zorbex Self-Extractor 1.0"


def box(text, buttons="ok", default="ok", icon="none"):
    return f"box caption={quote(CAPTION)} text={quote(text)} buttons={buttons} default={default} icon={icon}"


def as_printed(line):
    """A line as the driver prints it: bytes above ASCII (the ANSI code page,
    1252 in the prefix) as \\xNN."""
    return "".join(c if ord(c) < 0x80 else "\\x%02x" % ord(c) for c in line)


def main_dialog(title, introduction, folder, *, run_label=None, command_name="",
                browse=True, status="", unzip_default=True, overwrite="off"):
    """The MainDialog as the driver prints it."""
    lines = [f"window caption={quote(title)} class=#32770",
             f"  static 101 {quote(introduction)}",
             '  static 105 "Unzip to &folder: "',
             f"  edit 106 {quote(folder)}"]
    if browse:
        lines.append('  button 115 "&Browse..."')
    lines.append(f'  check 102 "&Overwrite files without prompting" {overwrite}')
    if run_label is None:
        lines.append('  check 111 "" off hidden')
    else:
        lines.append(f"  check 111 {quote(run_label)} on")
    lines += [f'  button 1 "&Unzip"' + (" default" if unzip_default else ""),
              '  button 113 "Run &Zorbex"',
              '  button 2 "&Close"' + ("" if unzip_default else " default"),
              '  button 112 "&About"',
              '  button 104 "&Help"',
              f"  static 103 {quote(command_name)}",
              f"  static 109 {quote(status)}",
              "  control 201 class=Meter hidden"]
    return lines


def introduction(name):
    return f"To unzip all files in {name} to the specified folder press the Unzip button."


def expect_tree(root, files):
    """The extracted folder holds exactly files."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as data:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = data.read()
    wanted = {k: (v if isinstance(v, bytes) else v.encode()) for k, v in files.items()}
    if found != wanted:
        raise Failure(f"{root} holds {sorted(found)}, expected {sorted(wanted)}"
                      + ("" if set(found) != set(wanted) else " (contents differ)"))


def wait_for_record(path, seconds=20):
    """Waits until the probe's log at path ends with a whole record (its
    last line, "acp=...", written out with its line end): the probe, started
    by the program, may still be writing it when the program has ended."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.isfile(path):
            with open(path, "rb") as log:
                lines = log.read().split(b"\n")
            if len(lines) > 1 and lines[-1] == b"" and lines[-2].startswith(b"acp="):
                return
        time.sleep(0.1)
    raise Failure(f"{path} holds no whole record")


@case
def unzip_into_the_default_folder(bench):
    """TMP proposes the folder (without its trailing backslash); Help and About
    show their texts; Unzip reports the count, the files land in the folder,
    Close becomes the default button and the dialog stays until closed."""
    setup = bench.make_sfx("setup.exe", PAYLOAD)
    title = f"{CAPTION} - setup.exe"
    lines = bench.drive(f"""
env TMP=C:\\e2e\\unpacked\\
start {setup}
wait caption="{title}"
snapshot {bench.snapshot("main-dialog")}
press &Help
wait new
press OK
wait caption="{title}" quiet
press &About
wait new
press OK
wait caption="{title}" quiet
press &Unzip
wait new
press OK
wait caption="{title}"
press &Close
wait-exit
""")
    bench.keep_snapshot("main-dialog")
    folder = "C:\\e2e\\unpacked"
    success = "2 file(s) unzipped successfully"
    expect_lines(lines, [
        'env TMP="C:\\\\e2e\\\\unpacked\\\\"',
        f"started {quote(setup)}",
        *main_dialog(title, introduction("setup.exe"), folder),
        f'snapshot {quote(bench.snapshot("main-dialog"))}',
        'pressed "&Help"',
        box(HELP_TEXT.format("setup.exe")),
        'pressed "OK"',
        'pressed "&About"',
        box(NOTICE),
        'pressed "OK"',
        'pressed "&Unzip"',
        box(success),
        'pressed "OK"',
        *main_dialog(title, introduction("setup.exe"), folder, status=success, unzip_default=False),
        'pressed "&Close"',
        "exit 0",
    ])
    expect_tree(bench.unix_path("unpacked"), PAYLOAD)


@case
def names_and_titles(bench):
    """A 24-character program name is named in the introduction, a 25-character
    one is not (the title carries it whole); the caption options replace the
    title; About joins the AboutText and the notice."""
    files = {"a.txt": "a"}
    programs = [
        (bench.make_sfx("abcdefghijklmnopqrst.exe", files), "abcdefghijklmnopqrst.exe",
         f"{CAPTION} - abcdefghijklmnopqrst.exe", introduction("abcdefghijklmnopqrst.exe")),
        (bench.make_sfx("abcdefghijklmnopqrstu.exe", files), "abcdefghijklmnopqrstu.exe",
         f"{CAPTION} - abcdefghijklmnopqrstu.exe", introduction("this self-extractor file")),
        (bench.make_sfx("titled.exe", files, "--caption", "Acme Tools 2.0", "--caption-title",
                        "--about", "Acme Tools\nfor testing"),
         "titled.exe", "Acme Tools 2.0", introduction("titled.exe")),
        (bench.make_sfx("untitled.exe", files, "--caption-title"), "untitled.exe", "Setup",
         introduction("untitled.exe")),
    ]
    script = "env TMP=C:\\e2e\\out\n"
    for path, _, title, _ in programs:
        script += f'start {path}\nwait caption="{title}"\npress &About\nwait new\npress OK\n'
        script += f'wait caption="{title}" quiet\npress &Close\nwait-exit\n'
    lines = bench.drive(script)
    shown = [line for line in lines if line.startswith(("window", "  static 101", "box"))]
    expected = []
    for _, name, title, intro in programs:
        expected += [f"window caption={quote(title)} class=#32770", f"  static 101 {quote(intro)}"]
        expected.append(box("Acme Tools\nfor testing\n\n" + NOTICE + "\n" if name == "titled.exe" else NOTICE))
    expect_lines(shown, expected)


@case
def empty_folder_is_refused_and_enter_then_closes(bench):
    """An empty folder field gives message 17; Unzip was pressed, so Enter now
    presses Close and the program ends."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "a"}, "--folder", "C:\\e2e\\out")
    title = f"{CAPTION} - setup.exe"
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
type #106 ""
press #1
wait new
press OK
wait caption="{title}"
key enter
wait-exit
""")
    expect_lines(lines, [
        f"started {quote(setup)}",
        'typed #106 ""',
        'pressed "#1"',
        box("No folder specified.", icon="error"),
        'pressed "OK"',
        *main_dialog(title, introduction("setup.exe"), "", unzip_default=False),
        "key enter",
        "exit 1",  # closed without a run
    ])
    if os.path.exists(bench.unix_path("out")):
        raise Failure("something was extracted")


@case
def folder_with_a_hidden_separator_is_refused_in_code_page_932(bench):
    """Under code page 932 a folder holding a character whose trail byte is
    0x5C is refused with message 52."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "a"}, "--folder", "C:\\e2e\\out")
    title = f"{CAPTION} - setup.exe"
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
type #106 "C:\\\\e2e\\\\\x95\\\\"  # the trail byte 0x5C, escaped
press #1
wait new
press OK
wait caption="{title}" quiet
press &Close
wait-exit
""", env={"LC_ALL": "ja_JP.UTF-8"})  # Wine takes its code page from the locale
    refused = "The selected folder contains unsupported\ncharacters, please choose a different folder."
    expect_lines(boxes_and_exit(lines),
                 [box(refused, icon="error"), "exit 1"])


def sfx_over_an_existing_file(bench, files, existing):
    """setup.exe unzipping files into C:\\e2e\\out, where the file named
    existing is already there, holding "old"; returns its path and title."""
    setup = bench.make_sfx("setup.exe", files, "--folder", "C:\\e2e\\out")
    os.makedirs(bench.unix_path("out"))
    with open(bench.unix_path("out\\" + existing), "w") as old:
        old.write("old")
    return setup, f"{CAPTION} - setup.exe"


def overwrite_box(name):
    return box(f"File C:\\e2e\\out\\{name} already exists.  Overwrite file?", buttons="yes,no,cancel",
               default="yes")


@case
def overwrite_prompt_and_check_box(bench):
    """Without the check box an existing file is asked about (No keeps it); a
    second press with the box ticked replaces it without asking."""
    setup, title = sfx_over_an_existing_file(bench, {"a.txt": "new"}, "a.txt")
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
press &Unzip
wait new
press &No
wait new
press OK
wait caption="{title}" quiet
check #102 on
press &Unzip
wait new
press OK
wait caption="{title}" quiet
press &Close
wait-exit
""")
    expect_lines([line for line in lines if line.startswith(("box", "checked", "exit"))], [
        overwrite_box("a.txt"),
        box("0 file(s) unzipped successfully"),
        "checked #102 on",
        box("1 file(s) unzipped successfully"),
        "exit 0",
    ])
    expect_tree(bench.unix_path("out"), {"a.txt": "new"})


@case
def overwrite_cancel_ends_the_run(bench):
    """Cancel at the overwrite question of the third entry ends the run: the
    two files before it are written, the existing third stays as it was, and
    the dialog ends as after any run that did not reach its end."""
    setup, title = sfx_over_an_existing_file(bench, {"a.txt": "one", "b.txt": "two", "c.txt": "new"},
                                             "c.txt")
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
press &Unzip
wait new
press Cancel
wait-exit
""")
    expect_lines(boxes_and_exit(lines), [
        overwrite_box("c.txt"),
        "exit 1",  # cancelled
    ])
    expect_tree(bench.unix_path("out"), {"a.txt": "one", "b.txt": "two", "c.txt": "old"})

def large_payload():
    """Incompressible data past the size that shows the Meter at once."""
    import random
    generator = random.Random(5)
    return {f"data{i}.bin": bytes(generator.getrandbits(8) for _ in range(400000)) for i in range(3)}


@case
def click_during_a_run_asks_to_abort(bench):
    """A click on the dialog during a run asks "Abort unzip operation?"; No
    carries on (the Meter is up, and stays while the overwrite question for
    the last file waits). A key stroke asks too. A click on Close asks
    rather than closing, and Yes ends the run and the dialog. The input is
    posted right behind the press: a separate command could come after the
    end of so short a run."""
    files = large_payload()
    setup = bench.make_sfx("big.exe", files, "--folder", "C:\\e2e\\out")
    os.makedirs(bench.unix_path("out"))
    with open(bench.unix_path("out\\data2.bin"), "w") as old:
        old.write("old")
    title = f"{CAPTION} - big.exe"
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
press &Unzip and click
wait new
key enter
wait new
move 0 0
wait caption="{title}" disabled
snapshot {bench.snapshot("meter-mid-run")}
wait caption="{CAPTION}" quiet
press &Yes
wait new
press OK
wait caption="{title}" quiet
check #102 on
press &Unzip and key space
wait new
key enter
wait new
press OK
wait caption="{title}" quiet
press &Unzip and click #2
wait new
press &Yes
wait-exit
""")
    bench.keep_snapshot("meter-mid-run")
    question = box("Abort unzip operation?", buttons="yes,no", default="no", icon="question")
    shown = ("box", "exit", "  static 109", "  control")
    expect_lines([line for line in lines if line.startswith(shown)], [
        question,
        box("File C:\\e2e\\out\\data2.bin already exists.  Overwrite file?",
            buttons="yes,no,cancel", default="yes"),
        '  static 109 "" hidden',  # the Meter stands in for the status line
        "  control 201 class=Meter",
        box("3 file(s) unzipped successfully"),
        question,  # a key stroke, answered No
        box("3 file(s) unzipped successfully"),
        question,
        "exit 1",  # the last run was aborted
    ])
    # The first two runs went to their end; the third, overwriting, was
    # stopped in its first file: the file it was replacing stays whole, and
    # the new one written beside it is gone.
    expect_tree(bench.unix_path("out"), files)


def set_screen_dpi(dpi):
    """Sets the prefix's screen DPI (the LogPixels value) for the programs
    started from here on."""
    subprocess.run(["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                   stdin=subprocess.DEVNULL, capture_output=True, check=True)
    subprocess.run(["wineserver", "-w"], check=True)


def bitmap_size(path):
    with open(path, "rb") as f:
        header = f.read(26)
    return int.from_bytes(header[18:22], "little"), int.from_bytes(header[22:26], "little")


@case
def dialogs_follow_the_screen_dpi(bench):
    """At 96, 144 and 192 DPI the MainDialog and the Meter are drawn at the
    screen's scale (the program is DPI-aware): the dialog grows in step with
    the DPI. The snapshots are kept as main-dialog-DPI and meter-DPI."""
    files = large_payload()
    setup = bench.make_sfx("big.exe", files, "--folder", "C:\\e2e\\out")
    title = f"{CAPTION} - big.exe"
    sizes = {}
    for dpi in (96, 144, 192):
        set_screen_dpi(dpi)
        shutil.rmtree(bench.unix_path("out"), ignore_errors=True)
        os.makedirs(bench.unix_path("out"))
        # The question about the last file holds the run with the Meter two
        # thirds full.
        with open(bench.unix_path("out\\data2.bin"), "w") as old:
            old.write("old")
        lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
snapshot {bench.snapshot(f"main-dialog-{dpi}")}
press &Unzip
wait new
move 0 0
wait caption="{title}" disabled
snapshot {bench.snapshot(f"meter-{dpi}")}
wait caption="{CAPTION}" quiet
press Cancel
wait-exit
""")
        expect_lines(boxes_and_exit(lines), [
            box("File C:\\e2e\\out\\data2.bin already exists.  Overwrite file?",
                buttons="yes,no,cancel", default="yes"),
            "exit 1",  # cancelled
        ])
        sizes[dpi] = bitmap_size(bench.unix_path(f"main-dialog-{dpi}.bmp"))
        bench.keep_snapshot(f"main-dialog-{dpi}")
        bench.keep_snapshot(f"meter-{dpi}")
    for dpi in (144, 192):
        for axis in (0, 1):
            ratio = sizes[dpi][axis] / sizes[96][axis]
            if not 0.9 * dpi / 96 <= ratio <= 1.1 * dpi / 96:
                raise Failure(f"at {dpi} DPI the dialog is {sizes[dpi]}, at 96 DPI {sizes[96]}")


@case
def close_during_a_run_asks_to_abort(bench):
    """A request to close the dialog during a run (the SC_CLOSE that the close
    box and the taskbar send, WM_CLOSE, Alt+F4) asks "Abort unzip
    operation?" as a click does: No carries on with the dialog in view and
    the run ends with its count; Yes ends the run and the dialog, and the
    ticked command is not started."""
    probe = bench.tool("probe.exe")
    # 16 MiB that compress to almost nothing: a run of some seconds, so that
    # the close request, posted right after Unzip, comes while it runs.
    files = {"zeros.bin": bytes(16 << 20)}
    with open(probe, "rb") as data:
        files["probe.exe"] = data.read()
    setup = bench.make_sfx("big.exe", files, "--folder", "C:\\e2e\\out", "--overwrite",
                           "--run", "probe.exe")
    title = f"{CAPTION} - big.exe"
    lines = bench.drive(f"""
env ZSFX_PROBE_LOG=C:\\e2e\\probe.log
start {setup}
wait caption="{title}" quiet
check #111 off
press &Unzip and close system
wait new
press &No
wait new
press OK
wait caption="{title}" quiet
press &Unzip and close message
wait new
press &No
wait new
press OK
wait caption="{title}" quiet
check #111 on
press &Unzip and close alt-f4
wait new
press &Yes
wait-exit
""")
    question = box("Abort unzip operation?", buttons="yes,no", default="no", icon="question")
    expect_lines(boxes_and_exit(lines), [
        question, box("2 file(s) unzipped successfully"),
        question, box("2 file(s) unzipped successfully"),
        question, "exit 1",  # aborted
    ])
    if os.path.exists(bench.unix_path("probe.log")):
        raise Failure("the command started after the run was aborted")


@case
def program_at_a_drive_root_takes_the_root_as_its_folder(bench):
    """C:\\SETUP.EXE built with the folder "." and unattended, started from
    C:\\windows, extracts into C:\\ (its own folder), not into the folder that
    is current on drive C:."""
    files = {"rootcase.txt": "at the root"}
    bench.make_sfx("root.exe", files, "--folder", ".", "--unattended")
    shutil.move(bench.unix_path("root.exe"), os.path.join(bench.drive_c, "SETUP.EXE"))
    lines = bench.drive("""
cd C:\\windows
start C:\\SETUP.EXE
wait-exit
""")
    expect_lines(lines, ['cd "C:\\\\windows"', 'started "C:\\\\SETUP.EXE"', "exit 0"])
    if os.path.exists(os.path.join(bench.drive_c, "windows", "rootcase.txt")):
        raise Failure("extracted into C:\\windows")
    with open(os.path.join(bench.drive_c, "rootcase.txt")) as extracted:
        if extracted.read() != files["rootcase.txt"]:
            raise Failure("C:\\rootcase.txt holds the wrong text")


# ---- Names marked UTF-8 --------------------------------------------------------------

UTF8_NAMES = {
    "Latin/caf\u00e9-\u00fc.txt": "latin",
    "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac/\u03b1\u03b2\u03b3.txt": "greek",
    "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430/\u0444\u0430\u0439\u043b.txt": "cyrillic",
    "\u65e5\u672c\u8a9e/\u30d5\u30a9\u30eb\u30c0/\u30d5\u30a1\u30a4\u30eb.txt": "japanese",
    # Best fit would turn these into ". . /", "\\", ":" and "/": here they
    # are characters of one file's name.
    "\uff0e\uff0e\uff0fevil.txt": "fullwidth dots and solidus",
    "a\uff3c\uff0e\uff0e\uff3cb.txt": "fullwidth reverse solidus",
    "c\uff1astream.txt": "fullwidth colon",
    "\uff0e\uff0e\u2215x.txt": "division slash",
}


@case
def utf8_names_land_with_every_character(bench):
    """Names marked UTF-8 (a folder packed by zsfx-build) in Latin, Greek,
    Cyrillic and Japanese, nested in folders, land under a folder named in
    the ANSI code page with exactly those names; best-fit lookalikes of '.',
    '/', '\\' and ':' stay characters of one name inside the folder. The
    overwrite question names a Latin one readably."""
    setup = bench.make_sfx("names.exe", UTF8_NAMES)
    folder = "C:\\e2e\\\u00dcbersicht"  # "Übersicht": one ANSI byte for the Ü
    os.makedirs(bench.unix_path("\u00dcbersicht\\Latin"))
    with open(bench.unix_path("\u00dcbersicht\\Latin\\caf\u00e9-\u00fc.txt"), "w") as old:
        old.write("old")
    lines = bench.drive(f"""
start {setup} -auto "{folder}"
wait caption="{CAPTION}"
press &Yes
wait-exit
""")
    expect_lines(boxes_and_exit(lines), [
        as_printed(box(f"File {folder}\\Latin\\caf\u00e9-\u00fc.txt already exists.  Overwrite file?",
                       buttons="yes,no,cancel", default="yes")),
        "exit 0",
    ])
    expect_tree(bench.unix_path("\u00dcbersicht"), UTF8_NAMES)
    for name in ("evil.txt", "b.txt", "x.txt", "c"):
        if os.path.exists(bench.unix_path(name)) or os.path.exists(os.path.join(bench.drive_c, name)):
            raise Failure(f"{name} was written outside the folder")


def zip_with_raw_names(path, names):
    """A Zip file whose entries carry the given name bytes, marked UTF-8."""
    import zipfile
    # Placeholders of the same length, non-ASCII so that zipfile marks them.
    placeholders = [(f"\u00e9{i:02d}" + "x" * (len(name) - 4)).encode() for i, name in enumerate(names)]
    with zipfile.ZipFile(path, "w") as z:
        for placeholder in placeholders:
            z.writestr(placeholder.decode(), b"data")
    data = open(path, "rb").read()
    for placeholder, name in zip(placeholders, names):
        data = data.replace(placeholder, name)
    with open(path, "wb") as out:
        out.write(data)


@case
def malformed_utf8_name_is_message_28(bench):
    """A name marked UTF-8 that is not (an overlong '/', C0 AF) is refused
    with message 28 naming the entry; nothing of it is created."""
    archive = os.path.join(bench.unix_dir, "bad.zip")
    zip_with_raw_names(archive, [b"..\xc0\xaf..\xc0\xafevil.txt"])
    bench.wrap_archive("bad.exe", archive)
    lines = bench.drive(f"""
start {bench.win_path("bad.exe")} -auto C:\\e2e\\out
wait caption="{CAPTION}"
press OK
wait-exit
""")
    expect_lines(boxes_and_exit(lines), [
        as_printed(box("Can't create output file: ..\u00c0\u00af..\u00c0\u00afevil.txt", icon="error")),
        "exit 6",  # an entry name refused
    ])
    if os.path.exists(bench.unix_path("out")) and os.listdir(bench.unix_path("out")):
        raise Failure("the refused entry left something behind")
    if os.path.exists(os.path.join(bench.drive_c, "evil.txt")):
        raise Failure("evil.txt was written outside the folder")


# ---- Passwords --------------------------------------------------------------------

PASSWORD_DIALOG = [
    f"window caption={quote(CAPTION + ' - Password')} class=#32770",
    '  static 401 "This self-extracting Zip file is password protected.\\n\\nPlease type the &password:"',
    "  edit 402 password length=0",
    '  button 1 "OK" default',
    '  button 2 "Cancel"',
]


@case
def password_dialog(bench):
    """Cancel abandons the press; an empty OK does nothing; a wrong password
    gives message 6 and ends the dialog; the right one extracts."""
    files = {"secret.txt": "the secret\r\n" * 20}
    setup = bench.make_sfx("locked.exe", files, "--folder", "C:\\e2e\\out", "--password", "sesame")
    title = f"{CAPTION} - locked.exe"
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
press &Unzip
wait new
snapshot {bench.snapshot("password-dialog")}
press Cancel
wait caption="{title}" quiet
print
press &Unzip
wait caption="{CAPTION} - Password" quiet
press OK
type #402 wrong
press OK
wait new
press OK
wait-exit
start {setup}
wait caption="{title}" quiet
press &Unzip
wait caption="{CAPTION} - Password" quiet
type #402 sesame
press OK
wait new
press OK
wait caption="{title}" quiet
press &Close
wait-exit
""")
    bench.keep_snapshot("password-dialog")
    expect_lines([line for line in lines if not line.startswith(("started", "snapshot", "pressed"))], [
        *PASSWORD_DIALOG,
        *main_dialog(title, introduction("locked.exe"), "C:\\e2e\\out", unzip_default=False),
        "typed #402 (password)",
        box("Incorrect password specified", icon="error"),
        "exit 3",
        "typed #402 (password)",
        box("1 file(s) unzipped successfully"),
        "exit 0",
    ])
    expect_tree(bench.unix_path("out"), files)


@case
def encrypted_entry_without_the_archive_mark(bench):
    """An archive not marked encrypted shows no PasswordDialog; its encrypted
    entry ends the run with message 5, and a failed run ends the dialog."""
    setup = bench.make_sfx("unmarked.exe", {"secret.txt": "s"}, "--folder", "C:\\e2e\\out",
                           "--password", "sesame", "--flags", "0")
    lines = bench.drive(f"""
start {setup}
wait caption="{CAPTION} - unmarked.exe" quiet
press &Unzip
wait new
press OK
wait-exit
""")
    expect_lines([line for line in lines if line.startswith(("box", "window", "exit"))],
                 [box("No password specified", icon="error"), "exit 3"])


@case
def browse_offers_the_folder_picker(bench):
    """Browse opens the shell's folder picker titled "Unzip to Folder:";
    cancelling it leaves the folder field as it was."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "a"}, "--folder", "C:\\e2e\\out")
    title = f"{CAPTION} - setup.exe"
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
press &Browse...
wait new
press Cancel
wait caption="{title}"
press &Close
wait-exit
""")
    picker = [line for line in lines if "Unzip to Folder:" in line]
    if len(picker) != 1:
        raise Failure("the picker does not show its title:\n" + "\n".join(lines))
    expect_lines([line for line in lines if line.startswith(("  edit 106", "exit"))],
                 ['  edit 106 "C:\\\\e2e\\\\out"', "exit 1"])


# ---- Unattended mode and the command after extraction ------------------------------


@case
def unattended_runs_the_command_in_the_folder(bench):
    """OPT_UNATTENDED: the run starts by itself, no success box, the command
    starts in the UnzipFolder with its arguments and the program ends."""
    probe = bench.tool("probe.exe")
    with open(probe, "rb") as data:
        files = {"probe.exe": data.read(), "readme.txt": "hello"}
    setup = bench.make_sfx("auto.exe", files, "--folder", "C:\\e2e\\out", "--unattended",
                           "--run", "probe.exe", "--args", "first \"second arg\"")
    log = bench.unix_path("probe.log")
    lines = bench.drive(f"""
env ZSFX_PROBE_LOG=C:\\e2e\\probe.log
start {setup}
wait-exit
""")
    expect_lines(lines[1:], [f"started {quote(setup)}", "exit 0"])
    wait_for_record(log)
    with open(log) as recorded:
        record = recorded.read().splitlines()
    # The shell quotes the program's name.
    expect_lines(record[:2], ['cmdline="probe.exe" first "second arg"', "cwd=C:\\e2e\\out"])
    expect_tree(bench.unix_path("out"), files)


@case
def command_line_words_switch_unattended_mode(bench):
    """-auto with a folder runs unattended into that folder; /noauto keeps the
    dialog of an unattended archive waiting for the user."""
    files = {"a.txt": "a"}
    plain = bench.make_sfx("plain.exe", files)
    auto = bench.make_sfx("auto.exe", files, "--unattended", "--folder", "C:\\e2e\\never")
    lines = bench.drive(f"""
start {plain} -auto "C:\\e2e\\from command line"
wait-exit
start {auto} /noauto
wait caption="{CAPTION} - auto.exe"
press &Close
wait-exit
""")
    expect_lines([line for line in lines if line.startswith(("window", "  edit", "box", "exit"))], [
        "exit 0",
        f"window caption={quote(CAPTION + ' - auto.exe')} class=#32770",
        '  edit 106 "C:\\\\e2e\\\\never"',
        "exit 1",
    ])
    expect_tree(bench.unix_path("from command line"), files)
    if os.path.exists(bench.unix_path("never")):
        raise Failure("/noauto still extracted")


@case
def command_check_box_label_and_unassociated_file(bench):
    """A CommandFile of 10 characters joins the check-box label, one of 11
    stands below it; a command file of a type nothing opens gives message 46
    after the success box, and the dialog ends."""
    files = {"readme.txt": "r", "install.exe": "not really", "data.xyz": "x"}
    short = bench.make_sfx("short.exe", files, "--folder", "C:\\e2e\\a", "--run", "readme.txt")
    long = bench.make_sfx("long.exe", files, "--folder", "C:\\e2e\\b", "--run", "install.exe")
    odd = bench.make_sfx("odd.exe", files, "--folder", "C:\\e2e\\c", "--run", "data.xyz")
    lines = bench.drive(f"""
start {short}
wait caption="{CAPTION} - short.exe"
press &Close
wait-exit
start {long}
wait caption="{CAPTION} - long.exe"
press &Close
wait-exit
start {odd}
wait caption="{CAPTION} - odd.exe" quiet
press &Unzip
wait new
press OK
wait new
press OK
wait-exit
""")
    expect_lines([line for line in lines if line.startswith(("  check 111", "  static 103", "box", "exit"))], [
        '  check 111 "When &done unzipping open: readme.txt" on',
        '  static 103 ""',
        "exit 1",
        '  check 111 "When &done unzipping open: " on',
        '  static 103 "install.exe"',
        "exit 1",
        box("3 file(s) unzipped successfully"),
        box("Cannot use command file data.xyz\nWindows does not have a program associated to run "
            "with it.", icon="error"),
        "exit 7",  # the command could not be started
    ])


# ---- The archive manager -----------------------------------------------------------


@case
def archive_manager_button(bench):
    """Without a registered archive manager the button shows the not-found
    notice and the dialog stays; with one, Shift held still gives the notice,
    and without Shift it is started with the quoted path of the
    self-extractor and the dialog ends."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "a"}, "--folder", "C:\\e2e\\out")
    probe = bench.install(bench.tool("probe.exe"))
    title = f"{CAPTION} - setup.exe"
    not_found = ("Zorbex was not found on this system.\n\nZorbex is an archive manager: it opens, "
                 "creates and extracts Zip files.")
    lines = bench.drive(f"""
env ZSFX_PROBE_LOG=C:\\e2e\\probe.log
start {setup}
wait caption="{title}" quiet
press "Run &Zorbex"
wait new
press OK
wait caption="{title}" quiet
press &Close
wait-exit
""")
    expect_lines(boxes_and_exit(lines),
                 [box(not_found), "exit 1"])
    subprocess.run(["wine", "reg", "add", "HKCR\\zorbex\\shell\\open\\command", "/ve", "/d",
                    f'{probe} "%1"', "/f"], check=True, capture_output=True)
    lines = bench.drive(f"""
env ZSFX_PROBE_LOG=C:\\e2e\\probe.log
start {setup}
wait caption="{title}" quiet
hold shift
press "Run &Zorbex"
wait new
press OK
wait caption="{title}" quiet
release shift
press "Run &Zorbex"
wait-exit
""")
    # Shift held: the notice, even though one is registered.
    expect_lines(boxes_and_exit(lines),
                 [box(not_found), "exit 1"])
    log = bench.unix_path("probe.log")
    wait_for_record(log)
    with open(log) as recorded:
        first = recorded.readline().rstrip("\n")
    expect_lines([first], [f'cmdline={probe} "{setup}"'])


@case
def archive_manager_gets_the_zip_name_of_a_spanned_set(bench):
    """For a spanned set whose volumes are .ZIP files the archive manager is
    given the .zip name; with .EXE volumes the program's own name."""
    probe = bench.install(bench.tool("probe.exe"))
    subprocess.run(["wine", "reg", "add", "HKCR\\zorbex\\shell\\open\\command", "/ve", "/d",
                    f'{probe} "%1"', "/f"], check=True, capture_output=True)
    data = {"r.bin": bytes(range(256)) * 1200}
    dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    recorded = []
    for name, options in (("zipvol.exe", []), ("exevol.exe", ["--exe-volumes"])):
        disks = bench.unix_path("disks-" + name)
        bench.make_sfx(name, data, "--span", "100k", "--disks", disks, *options)
        drive = os.path.join(dosdevices, "a:")
        if os.path.lexists(drive):
            os.remove(drive)
        os.symlink(os.path.join(disks, "disk1"), drive)  # disk 1 in drive A:
        stem = os.path.splitext(name)[0]
        bench.drive(f"""
env ZSFX_PROBE_LOG=C:\\e2e\\probe.log
start A:\\{stem}.EXE
wait caption="{CAPTION} - {stem}.EXE" quiet
press "Run &Zorbex"
wait-exit
""")
        log = bench.unix_path("probe.log")
        wait_for_record(log)
        with open(log) as lines:
            recorded.append(lines.readline().rstrip("\n"))
        os.remove(log)
    expect_lines(recorded, [f'cmdline={probe} "A:\\zipvol.zip"', f'cmdline={probe} "A:\\exevol.EXE"'])


# ---- The default folder ------------------------------------------------------------


@case
def default_folder_chain(bench):
    """TMP first, then TEMP when TMP is unset or empty, then the Windows
    folder's TEMP, which is created when it is missing; a folder of "." from
    the archive is the folder that holds the program."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "a"})
    title = f"{CAPTION} - setup.exe"
    windows_temp = os.path.join(bench.drive_c, "windows", "temp")
    shutil.rmtree(windows_temp, ignore_errors=True)
    script = ""
    for settings in (["TMP=C:\\e2e\\tmp\\", "TEMP=C:\\e2e\\temp"], ["TMP", "TEMP=C:\\e2e\\temp\\"],
                     ["TMP=", "TEMP=D:\\"], ["TMP", "TEMP"]):
        script += "".join(f"env {setting}\n" for setting in settings)
        script += f'start {setup}\nwait caption="{title}"\npress &Close\nwait-exit\n'
    here = bench.make_sfx("here.exe", {"a.txt": "a"}, "--folder", ".")
    script += f'start {here}\nwait caption="{CAPTION} - here.exe"\npress &Close\nwait-exit\n'
    lines = bench.drive(script)
    expect_lines([line for line in lines if line.startswith("  edit")], [
        '  edit 106 "C:\\\\e2e\\\\tmp"',
        '  edit 106 "C:\\\\e2e\\\\temp"',
        '  edit 106 "D:\\\\"',
        '  edit 106 "C:\\\\windows\\\\TEMP"',
        '  edit 106 "C:\\\\e2e"',  # "." stands for the program's folder
    ])
    if not os.path.isdir(os.path.join(bench.drive_c, "windows", "TEMP")):
        raise Failure("C:\\windows\\TEMP was not created")


# ---- Refusals at start-up, disk sets, a full disk -------------------------------

HEADER_CORRUPT = "Zorbex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")


@case
def start_up_refusals_show_their_own_boxes(bench):
    """A changed byte in the program image gives the header-corrupt box; a
    file cut short before its end record gives message 39; "-info" shows the
    information text without an icon. The refusals end the program with exit
    code 2, the information with 0."""
    good = bench.make_sfx("good.exe", {"a.txt": "alpha\r\n" * 200}, "--info", "Built for the e2e suite.")
    with open(bench.unix_path("good.exe"), "rb") as built:
        image = bytearray(built.read())
    altered = bytearray(image)
    altered[0x480] ^= 0x01  # inside the program's code, covered by the image CRC
    with open(bench.unix_path("altered.exe"), "wb") as out:
        out.write(altered)
    with open(bench.unix_path("cut.exe"), "wb") as out:
        out.write(image[:-30])  # the end record is gone
    lines = bench.drive(f"""
start {bench.win_path("altered.exe")}
wait caption="{CAPTION}"
press OK
wait-exit
start {bench.win_path("cut.exe")}
wait caption="{CAPTION}"
press OK
wait-exit
start {good} -info
wait caption="{CAPTION}"
press OK
wait-exit
""")
    expect_lines([line for line in lines if not line.startswith(("started", "pressed"))], [
        box(HEADER_CORRUPT, icon="error"), "exit 2",
        box(DAMAGED, icon="error"), "exit 2",
        box("Built for the e2e suite."), "exit 0",
    ])


def sign(bench, name, signed_name):
    """Signs C:\\e2e\\NAME with osslsigncode and a self-signed code-signing
    certificate made here; checks the signature and returns the signed
    file's Windows path."""
    keys = tempfile.mkdtemp(prefix="zsfx-keys.")
    try:
        key, cert = os.path.join(keys, "key.pem"), os.path.join(keys, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=zsfx e2e signer", "-addext", "extendedKeyUsage=codeSigning",
                        "-keyout", key, "-out", cert], capture_output=True, check=True)
        signed = bench.unix_path(signed_name)
        for command in (["sign", "-certs", cert, "-key", key, "-h", "sha256",
                         "-in", bench.unix_path(name), "-out", signed],
                        ["verify", "-CAfile", cert, "-in", signed]):
            run = subprocess.run(["osslsigncode", *command], capture_output=True, text=True)
            if run.returncode != 0:
                raise Failure(f"osslsigncode {command[0]} failed:\n{run.stdout}{run.stderr}")
    finally:
        shutil.rmtree(keys, True)
    return bench.win_path(signed_name)


@case
def signed_self_extractor_runs_and_refuses_a_changed_byte(bench):
    """A default build signed with osslsigncode starts and extracts
    unattended; a byte of its program changed after signing still gives the
    header-corrupt box."""
    files = {"a.txt": "alpha\r\n" * 200, "sub/b.txt": "beta\r\n"}
    bench.make_sfx("setup.exe", files)
    signed = sign(bench, "setup.exe", "signed.exe")
    with open(bench.unix_path("signed.exe"), "rb") as data:
        altered = bytearray(data.read())
    altered[0x480] ^= 0x01  # inside the program's code, covered by the image CRC
    with open(bench.unix_path("altered.exe"), "wb") as out:
        out.write(altered)
    lines = bench.drive(f"""
start {signed} -auto C:\\e2e\\out
wait-exit
start {bench.win_path("altered.exe")} -auto C:\\e2e\\never
wait caption="{CAPTION}"
press OK
wait-exit
""")
    shown = boxes_and_exit(lines)
    if shown[:2] != ["exit 0", box(HEADER_CORRUPT, icon="error")] or len(shown) != 3:
        raise Failure("unexpected transcript:\n" + "\n".join(lines))
    expect_tree(bench.unix_path("out"), files)
    if os.path.exists(bench.unix_path("never")):
        raise Failure("the altered file extracted")


@case
def signed_self_extractor_refuses_archive_bytes_changed_after_signing(bench):
    """A stored entry's data changed after signing, with its CRC fixed up
    in both headers: nothing but the signature tells. Windows' check of the
    file's own signature refuses it at start-up with message 39 (exit 2,
    nothing written); the same change with the signature taken off extracts,
    so the signature is what refused it. The signed file itself extracts."""
    import struct
    import zlib
    files = {"a.txt": b"alpha\r\n" * 200, "b.txt": b"beta\r\n"}
    source = os.path.join(bench.unix_dir, "stored.zip")
    with zipfile.ZipFile(source, "w", zipfile.ZIP_STORED) as zf:
        for name, data in files.items():
            zf.writestr(name, data)
    bench.build_sfx("setup.exe", source)
    signed = sign(bench, "setup.exe", "signed.exe")
    with open(bench.unix_path("signed.exe"), "rb") as data:
        altered = bytearray(data.read())
    with zipfile.ZipFile(bench.unix_path("signed.exe")) as zf:
        info = zf.getinfo("a.txt")
    data_at = info.header_offset + LOCAL_HEADER_SIZE + len(info.filename) + len(info.extra)
    changed = bytearray(files["a.txt"])
    changed[3] = ord("X")
    if bytes(altered[data_at:data_at + len(changed)]) != files["a.txt"]:
        raise Failure("a.txt's data is not where its local header says")
    altered[data_at:data_at + len(changed)] = changed
    old_crc, new_crc = struct.pack("<I", info.CRC), struct.pack("<I", zlib.crc32(changed))
    if altered.count(old_crc) != 2:
        raise Failure("a.txt's CRC is not in exactly its two headers")
    altered = bytearray(bytes(altered).replace(old_crc, new_crc))
    with open(bench.unix_path("altered.exe"), "wb") as out:
        out.write(altered)
    # The same bytes without the signature: the certificate table's
    # directory entry cleared and the table cut off.
    pe = struct.unpack_from("<I", altered, 0x3C)[0]
    table_at, table_size = struct.unpack_from("<II", altered, pe + 152)
    if table_size == 0 or table_at + table_size != len(altered):
        raise Failure("the signed file has no certificate table at its end")
    stripped = altered[:table_at]
    struct.pack_into("<II", stripped, pe + 152, 0, 0)
    with open(bench.unix_path("stripped.exe"), "wb") as out:
        out.write(stripped)
    tested = subprocess.run(["unzip", "-tq", bench.unix_path("altered.exe")], capture_output=True, text=True)
    if tested.returncode != 0:
        raise Failure("unzip -t finds fault with the altered file:\n" + tested.stdout + tested.stderr)

    lines = bench.drive(f"""
start {signed} -auto C:\\e2e\\out
wait-exit
start {bench.win_path("altered.exe")} -auto C:\\e2e\\never
wait caption="{CAPTION}"
press OK
wait-exit
start {bench.win_path("stripped.exe")} -auto C:\\e2e\\stripped
wait-exit
""")
    shown = boxes_and_exit(lines)
    if shown != ["exit 0", box(DAMAGED, icon="error"), "exit 2", "exit 0"]:
        raise Failure("unexpected transcript:\n" + "\n".join(lines))
    expect_tree(bench.unix_path("out"), files)
    if os.path.exists(bench.unix_path("never")):
        raise Failure("the altered file wrote something")
    expect_tree(bench.unix_path("stripped"), dict(files, **{"a.txt": bytes(changed)}))


@case
def replacements_succeed_with_every_counted_temporary_name_taken(bench):
    """Files replaced without a question in a folder that already holds
    every "~zsNNNN.tmp" name of the old counted range and a few random-looking
    ones: each replacement is written under a random name nobody has, the
    run ends in success, and the names found there are left as they were."""
    files = {"a.txt": "new a\r\n", "b.txt": "new b\r\n"}
    setup = bench.make_sfx("setup.exe", files, "--folder", "C:\\e2e\\out", "--overwrite")
    planted = {"~zs%04x.tmp" % n: "leftover %d" % n for n in range(64)}
    planted.update({"~zs%08x.tmp" % n: "taken" for n in (0, 1, 0x12345678, 0xFFFFFFFF)})
    os.makedirs(bench.unix_path("out"))
    for name, content in dict(planted, **{"a.txt": "old", "b.txt": "old"}).items():
        with open(os.path.join(bench.unix_path("out"), name), "w") as out:
            out.write(content)
    lines = bench.drive(f"""
start {setup} -auto
wait-exit
""")
    if boxes_and_exit(lines) != ["exit 0"]:
        raise Failure("unexpected transcript:\n" + "\n".join(lines))
    expect_tree(bench.unix_path("out"), dict(planted, **files))


def link_drive(letter, folder):
    """Points the prefix's drive letter at a host folder (a disk in the drive)."""
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter.lower() + ":")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(folder, link)


@case
def spanned_set_extracts_across_disks_swapped_at_the_prompts(bench):
    """A set spanned over three unlabelled disks in drive A:. Every disk
    prompt is message 4 (Abort, Retry, Ignore); the test puts the disk asked
    for into the drive (the drive's link) and answers Ignore, which takes it
    as that disk. The whole set extracts, unattended, with no other box.
    (Wine reads a drive's label once per session, so labels that change
    between prompts are covered by the host suite, not here.)"""
    import random
    generator = random.Random(7)
    files = {f"part{i}.bin": bytes(generator.getrandbits(8) for _ in range(90000)) for i in range(3)}
    files["readme.txt"] = "A set on several disks.\r\n"
    payload = bench.make_payload("set", files)
    disks = os.path.join(bench.unix_dir, "disks")
    run = subprocess.run([bench.builder(), "-q", "--stub", bench.tool("zsfx.exe"), "--folder", "C:\\e2e\\out",
                          "--span", "120k",
                          "--exe-volumes", "--disks", disks, "-o", os.path.join(bench.unix_dir, "SET.EXE"),
                          payload], stdin=subprocess.DEVNULL, capture_output=True)
    if run.returncode != 0:
        raise Failure("zsfx-build failed:\n" + run.stderr.decode("latin-1"))
    count = len([name for name in os.listdir(disks) if name.startswith("disk")])
    if count < 3:
        raise Failure(f"expected a set of at least three disks, got {count}")
    for number in range(1, count + 1):
        label = os.path.join(disks, f"disk{number}", ".windows-label")
        if os.path.exists(label):
            os.remove(label)
    link_drive("a", os.path.join(disks, "disk1"))

    driver = LiveDriver(bench)
    driver.send("timeout 30")
    driver.send("start A:\\SET.EXE -auto C:\\e2e\\out")
    # Disk 1 at start-up, again for the settings, again as the run starts;
    # then each further disk once. Each prompt is waited for by its whole
    # text, the disk it asks for included: a prompt for another disk fails
    # the wait, with the windows shown.
    for number in [1, 1, 1] + list(range(2, count + 1)):
        text = ("The disk in the drive appears to be\nmissing or has an incorrect label.\n"
                f"Insert disk number {number}.")
        driver.send(f"wait text={quote(text)} new")
        line = driver.read_until(("box ",))
        if line != box(text, buttons="abort,retry,ignore", default="abort", icon="question"):
            raise Failure("unexpected disk prompt: " + line)
        link_drive("a", os.path.join(disks, f"disk{number}"))
        driver.send("press Ignore")
        driver.read_until(("pressed",))
    driver.send("wait-exit")
    driver.read_until(("exit",), seconds=60)
    lines = driver.finish()
    if lines[-1] != "exit 0" or any(line.startswith("box") and "Insert disk" not in line for line in lines):
        raise Failure("unexpected transcript:\n" + "\n".join(lines))
    expect_tree(bench.unix_path("out"), files)


@case
def a_folder_link_in_the_unzip_folder_is_refused(bench):
    """A link planted in the unzip folder (out\\docs leading to another
    folder) is refused by name before anything is written through it; the
    unzip folder itself may be a link."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "a", "docs/evil.txt": "evil"})
    elsewhere = bench.unix_path("elsewhere")
    os.makedirs(elsewhere)
    os.makedirs(bench.unix_path("out"))
    os.symlink(elsewhere, bench.unix_path("out\\docs"))
    os.symlink(elsewhere, bench.unix_path("linked"))
    lines = bench.drive(f"""
start {setup} -auto C:\\e2e\\out
wait caption="{CAPTION}"
press OK
wait-exit
start {setup} -auto C:\\e2e\\linked
wait-exit
""")
    expect_lines(boxes_and_exit(lines), [
        box("Can't create output file: docs/", icon="error"),
        "exit 6",  # the entry's path was refused
        "exit 0",
    ])
    expect_tree(elsewhere, {"a.txt": "a", "docs/evil.txt": "evil"})
    if os.path.exists(os.path.join(elsewhere, "evil.txt")):
        raise Failure("evil.txt was written through the link")


@case
def device_names_are_refused(bench):
    """Entries named for devices that Windows opens in any folder (port 0,
    the console's input and output) are refused by name with message 28;
    the entry before them is extracted, nothing after them."""
    import zipfile
    for i, name in enumerate(("COM0.log", "CONIN$", "conout$.txt")):
        source = bench.unix_path(f"devices{i}.zip")
        with zipfile.ZipFile(source, "w") as z:
            z.writestr("a.txt", "a")
            z.writestr(name, "device")
            z.writestr("never.txt", "never")
        # The builder refuses such names: wrap the archive unchecked.
        bench.wrap_archive(f"devices{i}.exe", source)
    script = "".join(f"""
start {bench.win_path(f"devices{i}.exe")} -auto C:\\e2e\\out{i}
wait caption="{CAPTION}"
press OK
wait-exit
""" for i in range(3))
    lines = bench.drive(script)
    expect_lines([line for line in lines if line.startswith("box")], [
        box("Can't create output file: COM0.log", icon="error"),
        box("Can't create output file: CONIN$", icon="error"),
        box("Can't create output file: conout$.txt", icon="error"),
    ])
    for i in range(3):
        expect_tree(bench.unix_path(f"out{i}"), {"a.txt": "a"})


@case
def leading_and_doubled_separators_under_existing_folders(bench):
    """Names with a leading separator ("/docs/", "/docs/a.txt") or a doubled
    one ("a//b.txt", "sub//deeper//e.txt") land in the folders they name.
    Extracted a second time into the same folder, where every folder now
    exists, each file is asked about and no folder is reported as one that
    cannot be created."""
    source = bench.unix_path("separators.zip")
    with zipfile.ZipFile(source, "w") as z:
        z.writestr("/docs/", "")
        z.writestr("/docs/a.txt", "a")
        z.writestr("a//b.txt", "b")
        z.writestr("sub//deeper/", "")
        z.writestr("sub//deeper//e.txt", "e")
    # The builder drops a leading separator: wrap the archive unchanged.
    bench.wrap_archive("separators.exe", source)
    setup = bench.win_path("separators.exe")
    lines = bench.drive(f"""
start {setup} -auto C:\\e2e\\out
wait-exit
start {setup} -auto C:\\e2e\\out
wait caption="{CAPTION}" new
press &No
wait caption="{CAPTION}" new
press &No
wait caption="{CAPTION}" new
press &No
wait-exit
""")
    expect_lines(boxes_and_exit(lines), [
        "exit 0",
        overwrite_box("docs\\a.txt"),
        overwrite_box("a\\\\b.txt"),
        overwrite_box("sub\\\\deeper\\\\e.txt"),
        "exit 0",
    ])
    expect_tree(bench.unix_path("out"), {"docs/a.txt": "a", "a/b.txt": "b", "sub/deeper/e.txt": "e"})


@case
def file_links_in_the_unzip_folder_are_never_written_through(bench):
    """Wine reports no reparse point for a host symlink to a file, and lists
    no dangling one; still nothing is written through either. A link to an
    existing file is replaced by the new file (renamed over the link, not
    written into its target); a dangling link is a name that is taken, so
    the file is not created through it (message 28 with the full path)."""
    setup = bench.make_sfx("setup.exe", {"a.txt": "new a", "b.txt": "new b"}, "--overwrite")
    elsewhere = bench.unix_path("elsewhere")
    os.makedirs(elsewhere)
    with open(os.path.join(elsewhere, "a.txt"), "w") as theirs:
        theirs.write("theirs")
    os.makedirs(bench.unix_path("out"))
    os.symlink(os.path.join(elsewhere, "a.txt"), bench.unix_path("out\\a.txt"))
    os.symlink(os.path.join(elsewhere, "b.txt"), bench.unix_path("out\\b.txt"))
    expect_lines(unattended_run_past_one_box(bench, setup), [
        box("Can't create output file: C:\\e2e\\out\\b.txt", icon="error"),
        "exit 5",  # the file could not be created
    ])
    expect_tree(elsewhere, {"a.txt": "theirs"})
    if os.path.islink(bench.unix_path("out\\a.txt")):
        raise Failure("out\\a.txt is still the link")


@case
def a_folder_named_in_the_other_encoding_is_checked_for_a_link(bench):
    """The bytes C3 A9 are one folder in a name marked UTF-8 and another,
    in the ANSI code page, in an unmarked name: a link planted under the
    second is found, though the first was checked a moment before, and
    nothing is written through it (message 28, exit 6)."""
    import zipfile
    source = bench.unix_path("encodings.zip")
    with zipfile.ZipFile(source, "w") as z:
        z.writestr("a.txt", "a")
        z.writestr("\u00e9/a.txt", "a")  # marked UTF-8
        z.writestr("XX/evil.txt", "evil")
    with open(source, "rb") as f:
        data = f.read()
    # The unmarked name takes the UTF-8 bytes of the first folder.
    with open(source, "wb") as f:
        f.write(data.replace(b"XX/evil.txt", b"\xc3\xa9/evil.txt"))
    setup = bench.wrap_archive("encodings.exe", source)
    elsewhere = bench.unix_path("elsewhere")
    os.makedirs(elsewhere)
    os.makedirs(bench.unix_path("out"))
    os.symlink(elsewhere, bench.unix_path("out\\\u00c3\u00a9"))  # what Windows opens
    expect_lines(unattended_run_past_one_box(bench, setup), [
        as_printed(box("Can't create output file: \xc3\xa9/evil.txt", icon="error")),
        "exit 6",
    ])
    expect_tree(elsewhere, {})
    expect_tree(bench.unix_path("out\\\u00e9"), {"a.txt": "a"})


@case
def a_folder_part_ending_in_a_blank_or_dot_is_refused(bench):
    """Windows makes and checks "docs " as "docs", but may create a file
    under "docs " itself: a link planted under that name would carry the
    file elsewhere. Every such name is refused before anything of the
    entry is written (message 28, exit 6), the entry before it extracted."""
    import zipfile
    cases = [("docs ", "docs /evil.txt"), ("docs.", "docs./evil.txt"), ("a\\b ", "a/b /c/evil.txt")]
    script = ""
    for i, (link, name) in enumerate(cases):
        source = bench.unix_path(f"trailing{i}.zip")
        with zipfile.ZipFile(source, "w") as z:
            z.writestr("a.txt", "a")
            z.writestr(name, "evil")
        # The builder refuses such names: wrap the archive unchecked.
        bench.wrap_archive(f"trailing{i}.exe", source)
        elsewhere = bench.unix_path(f"elsewhere{i}")
        os.makedirs(elsewhere)
        os.makedirs(os.path.dirname(bench.unix_path(f"out{i}\\{link}")))
        os.symlink(elsewhere, bench.unix_path(f"out{i}\\{link}"))
        script += f"""
start {bench.win_path(f"trailing{i}.exe")} -auto C:\\e2e\\out{i}
wait caption="{CAPTION}"
press OK
wait-exit
"""
    expect_lines(boxes_and_exit(bench.drive(script)), [
        line for _, name in cases
        for line in (box(f"Can't create output file: {name}", icon="error"), "exit 6")])
    for i in range(len(cases)):
        expect_tree(bench.unix_path(f"elsewhere{i}"), {})
        if not os.path.isfile(bench.unix_path(f"out{i}\\a.txt")):
            raise Failure(f"out{i}\\a.txt was not extracted")


@case
def only_what_the_central_directory_lists_is_extracted(bench):
    """An archive whose central directory lists only a decoy (what unzip,
    7-Zip and scanners see) while a second local entry hides behind it, and
    with bytes between the entries and the directory: the decoy alone is
    extracted, as every other tool extracts it, and the run ends in
    success."""
    import struct
    import zipfile
    archive = bench.unix_path("hidden.zip")
    with zipfile.ZipFile(archive, "w") as zf:
        zf.writestr("readme.txt", "harmless")
        zf.writestr("evil.txt", "evil payload")
    with open(archive, "rb") as f:
        data = f.read()
    end = data.rindex(END_RECORD_SIG)
    count, size, start = struct.unpack_from("<HIIH", data, end + END_ENTRIES_TOTAL)[:3]
    second = data.index(CENTRAL_HEADER_SIG, start + ZIP_SIGNATURE_SIZE)
    central = data[start:second]  # the decoy's listing only
    gap = b"\0" * 64
    data = (data[:start] + gap + central + END_RECORD_SIG +
            struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), start + len(gap), 0))
    with open(archive, "wb") as f:
        f.write(data)
    setup = bench.win_path("hidden.exe")
    bench.wrap_archive("hidden.exe", archive)
    lines = bench.drive(f"""
start {setup} -auto C:\\e2e\\out
wait-exit
""")
    expect_lines(boxes_and_exit(lines), ["exit 0"])  # unattended: no success box
    expect_tree(bench.unix_path("out"), {"readme.txt": "harmless"})


@case
def a_decoy_archive_behind_the_end_record_is_refused(bench):
    """A second archive put into the end record's comment after the build,
    which unzip, 7-Zip and Python's zipfile list in place of the real one:
    the program refuses the file at start-up with message 31 and exit code 4,
    before any question and with nothing written."""
    import io
    import struct
    import zipfile
    bench.make_sfx("real.exe", {"payload.exe": "MZ payload"}, "--folder", "C:\\e2e\\out")
    with open(bench.unix_path("real.exe"), "rb") as built:
        image = bytearray(built.read())
    decoy = io.BytesIO()
    with zipfile.ZipFile(decoy, "w") as z:
        z.writestr("decoy.txt", "nothing to see")
    struct.pack_into("<H", image, len(image) - 2, len(decoy.getvalue()))
    with open(bench.unix_path("decoy.exe"), "wb") as out:
        out.write(image + decoy.getvalue())
    lines = bench.drive(f"""
start {bench.win_path("decoy.exe")}
wait caption="{CAPTION}"
press OK
wait-exit
""")
    expect_lines(boxes_and_exit(lines), [
        box("Invalid ZIP header.  Possible cause: file transfer error.", icon="error"),
        "exit 4",  # a damaged archive
    ])
    if os.path.exists(bench.unix_path("out")):
        raise Failure("the refused file left something behind")


def wrong_password_passing_the_check(program):
    """A password other than the right one whose decryption of the first
    entry's header still gives the check byte (one in 256 does)."""
    import struct
    with open(program, "rb") as f:
        data = f.read()
    at = data.index(LOCAL_HEADER_SIG)
    flags, time_, crc, name_length, extra_length = struct.unpack_from("<2x H 2x H 2x I 8x H H", data,
                                                                       at + LOCAL_VERSION_NEEDED)
    header = data[at + LOCAL_HEADER_SIZE + name_length + extra_length:][:ENCRYPTION_HEADER_SIZE]
    return zip_crypto.wrong_password(header, zip_crypto.check_byte(flags, time_, crc), passes_check=True)


@case
def a_failed_replacement_keeps_the_existing_file(bench):
    """A wrong password that passes the one-byte check decodes garbage: the
    run ends with an error box, and the existing file it would have replaced
    is still there as it was, with nothing left beside it."""
    files = {"a.txt": "the new content\r\n" * 200}
    setup = bench.make_sfx("setup.exe", files, "--folder", "C:\\e2e\\out", "--password", "sesame",
                           "--overwrite")
    title = f"{CAPTION} - setup.exe"
    os.makedirs(bench.unix_path("out"))
    with open(bench.unix_path("out\\a.txt"), "w") as old:
        old.write("old")
    password = wrong_password_passing_the_check(bench.unix_path("setup.exe"))
    lines = bench.drive(f"""
start {setup}
wait caption="{title}" quiet
press &Unzip
wait caption="{CAPTION} - Password" quiet
type #402 {password}
press OK
wait new
press OK
wait-exit
""")
    boxes = [line for line in lines if line.startswith("box")]
    if len(boxes) != 1 or not ("ZIP damaged" in boxes[0] or "Invalid ZIP header" in boxes[0]):
        raise Failure("expected one damage box, got:\n" + "\n".join(lines))
    expect_tree(bench.unix_path("out"), {"a.txt": "old"})


@case
def full_disk_stops_the_run_with_message_35(bench):
    """Extraction onto a small tmpfs reached through drive Z: stops at the
    file that does not fit: message 35 names its full path, the run ends as
    aborted, the partly written file stays, the files before it are intact."""
    full = tempfile.mkdtemp(prefix="zsfx-full.")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", full], capture_output=True)
    if mounted.returncode != 0:
        os.rmdir(full)
        raise Skip("cannot mount a tmpfs here (needs root)")
    try:
        import random
        generator = random.Random(3)
        big = bytes(generator.getrandbits(8) for _ in range(300000))
        files = {"a.txt": "alpha\r\n" * 100, "b.bin": big, "c.txt": "gamma\r\n"}
        setup = bench.make_sfx("setup.exe", files)
        out = "Z:" + full.replace("/", "\\") + "\\out"
        lines = bench.drive(f"""
start {setup} -auto {out}
wait caption="{CAPTION}"
press OK
wait-exit
""")
        expect_lines(boxes_and_exit(lines), [
            box(f"Error writing to {out}\\b.bin.  Possible cause: disk full.", icon="error"),
            "exit 5",  # a write error or full disk
        ])
        with open(os.path.join(full, "out", "a.txt"), "rb") as first:
            if first.read() != files["a.txt"].encode():
                raise Failure("a.txt was not kept intact")
        with open(os.path.join(full, "out", "b.bin"), "rb") as partial:
            written = partial.read()
        if not (0 < len(written) < len(big)) or written != big[:len(written)]:
            raise Failure(f"b.bin should hold the first bytes written, got {len(written)} bytes")
        if os.path.exists(os.path.join(full, "out", "c.txt")):
            raise Failure("c.txt was written after the failure")
    finally:
        subprocess.run(["wineserver", "-w"], capture_output=True)
        subprocess.run(["umount", full], capture_output=True)
        os.rmdir(full)


# ---- Silent mode --------------------------------------------------------------------


@case
def silent_mode_never_shows_a_window(bench):
    """-silent extracts without a window or a box: into the folder given,
    keeping or replacing existing files as its words say, and ending with
    the exit code of a wrong password, a damaged archive or a full disk
    instead of a box. The driver fails the script if any window appears."""
    files = {"a.txt": "new a", "d/b.txt": "new b"}
    setup = bench.make_sfx("setup.exe", files)
    locked = bench.make_sfx("locked.exe", files, "--password", "sesame")
    bench.make_sfx("damaged.exe", {"r.bin": os.urandom(20000)})
    with open(bench.unix_path("damaged.exe"), "r+b") as damaged:
        damaged.seek(-1000, os.SEEK_END)  # inside r.bin's data: a bad CRC
        byte = damaged.read(1)
        damaged.seek(-1000, os.SEEK_END)
        damaged.write(bytes([byte[0] ^ 0xFF]))
    for folder in ("kept", "replaced"):
        os.makedirs(bench.unix_path(folder))
        with open(bench.unix_path(folder + "\\a.txt"), "w") as old:
            old.write("old a")
    full = tempfile.mkdtemp(prefix="zsfx-full.")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], capture_output=True)
    big = bench.make_sfx("big.exe", {"big.bin": os.urandom(200000)}) if mounted.returncode == 0 else None
    runs = [(f"{setup} -silent C:\\e2e\\out", 0),
            (f"{setup} -silent -skip C:\\e2e\\kept", 0),
            (f"{setup} /SILENT /overwrite C:\\e2e\\replaced", 0),
            (f"{locked} -silent -password wrong C:\\e2e\\locked", 3),
            (f"{locked} -silent -password sesame C:\\e2e\\unlocked", 0),
            (f"{bench.win_path('damaged.exe')} -silent C:\\e2e\\damaged", 4)]
    if big:
        runs.append((f"{big} -silent Z:" + full.replace("/", "\\") + "\\out", 5))
    try:
        lines = bench.drive("".join(f"start {command}\nwait-exit unseen\n" for command, _ in runs))
    finally:
        if mounted.returncode == 0:
            subprocess.run(["wineserver", "-w"], capture_output=True)
            subprocess.run(["umount", full], capture_output=True)
        os.rmdir(full)
    expect_lines([line for line in lines if line.startswith("exit")], [f"exit {code}" for _, code in runs])
    expect_tree(bench.unix_path("out"), files)
    expect_tree(bench.unix_path("kept"), dict(files, **{"a.txt": "old a"}))
    expect_tree(bench.unix_path("replaced"), files)
    expect_tree(bench.unix_path("unlocked"), files)
    # The driver does see a window: the same program without -silent.
    try:
        bench.drive(f"start {setup} C:\\e2e\\shown\nwait-exit unseen\n")
    except Failure as failure:
        if "the program showed a window" not in str(failure):
            raise
    else:
        raise Failure("the driver did not notice the MainDialog")


@case
def silent_mode_stops_at_an_existing_file_unless_a_word_says(bench):
    """-silent into a folder that holds an older copy of the command file,
    with neither -overwrite nor -skip nor the archive's overwrite flag: the
    run stops at that entry with exit code 10, the entry before it written,
    the old file untouched, the one behind it not written and the command
    not started. -skip keeps the old file and starts it, -overwrite replaces
    it. Built with --wait, the command's own 10 comes back as 1010."""
    with open(bench.tool("probe.exe"), "rb") as data:
        probe = data.read()
    files = {"a.txt": "new a", "probe.exe": probe, "z.txt": "new z"}
    setup = bench.make_sfx("setup.exe", files, "--run", "probe.exe", "--args", "exit 10", "--wait")
    old = probe + b"an older copy"
    runs = [("stopped", "", 10), ("skipped", "-skip ", 1010), ("replaced", "-overwrite ", 1010)]
    for folder, _, _ in runs:
        os.makedirs(bench.unix_path(folder))
        with open(bench.unix_path(folder + "\\probe.exe"), "wb") as out:
            out.write(old)
    lines = bench.drive("env ZSFX_PROBE_LOG=C:\\e2e\\probe.log\n" +
                        "".join(f"start {setup} -silent {words}C:\\e2e\\{folder}\nwait-exit unseen\n"
                                for folder, words, _ in runs))
    expect_lines([line for line in lines if line.startswith("exit")], [f"exit {code}" for _, _, code in runs])
    expect_tree(bench.unix_path("stopped"), {"a.txt": "new a", "probe.exe": old})
    expect_tree(bench.unix_path("skipped"), dict(files, **{"probe.exe": old}))
    expect_tree(bench.unix_path("replaced"), files)
    # Waited for, the command has written its lines before its run's exit.
    with open(bench.unix_path("probe.log")) as log:
        started = [line for line in log.read().splitlines() if line.startswith("cwd=")]
    expect_lines(started, ["cwd=C:\\e2e\\skipped", "cwd=C:\\e2e\\replaced"])


@case
def info_inside_a_folder_name_is_no_request(bench):
    """-auto into C:\\e2e\\sales-info, or into a quoted folder holding the word
    -info, extracts there and ends with 0: "-info" asks for the information
    text only as a word of its own."""
    files = {"a.txt": "alpha"}
    setup = bench.make_sfx("setup.exe", files, "--info", "Built for the e2e suite.")
    lines = bench.drive(f"""
start {setup} -auto C:\\e2e\\sales-info
wait-exit
start {setup} -auto "C:\\e2e\\quoted -info"
wait-exit
""")
    expect_lines(boxes_and_exit(lines), ["exit 0", "exit 0"])
    expect_tree(bench.unix_path("sales-info"), files)
    expect_tree(bench.unix_path("quoted -info"), files)


@case
def wait_for_the_command_and_pass_on_its_exit_code(bench):
    """Built with --wait, the self-extractor waits for its command (a
    program that takes half a second) and ends with its exit code: 0 and
    3010 unchanged, 5 as 1005 (1 to 10 are the self-extractor's own), in
    silent mode and unattended with the MainDialog alike."""
    probe = bench.tool("probe.exe")
    with open(probe, "rb") as data:
        files = {"probe.exe": data.read()}
    runs = []
    for code in (0, 5, 3010):
        setup = bench.make_sfx(f"wait{code}.exe", files, "--run", "probe.exe", "--args", f"exit {code}",
                               "--wait")
        runs += [(f"{setup} -silent C:\\e2e\\s{code}", code), (f"{setup} -auto C:\\e2e\\a{code}", code)]
    lines = bench.drive("env ZSFX_PROBE_LOG=C:\\e2e\\probe.log\n" +
                        "".join(f"start {command}\nwait-exit\n" for command, _ in runs))
    expected = [f"exit {1000 + code if 1 <= code <= 10 else code}" for _, code in runs]
    expect_lines([line for line in lines if line.startswith("exit")], expected)
    with open(bench.unix_path("probe.log")) as log:
        started = [line for line in log.read().splitlines() if line.startswith("cmdline=")]
    if len(started) != len(runs):
        raise Failure(f"the command ran {len(started)} times, not {len(runs)}")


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
