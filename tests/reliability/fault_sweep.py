#!/usr/bin/env python3
"""Fault-injection sweep: a small self-extractor (stored, deflated and
encrypted entries and a directory) is damaged one byte at a time (each byte
replaced by two different values) and cut at every length, and each damaged
file is run through the host front end with scripted answers. Every outcome
must be one of:

  correct    the run reported success and the files equal the originals
  renamed    the run reported success and every file holds an original's
             exact bytes, but a stored name was changed (a Zip name carries
             no checksum, so no extractor can tell); a directory entry whose
             final '/' was changed comes out as an empty file
  refused    the program showed one of its own error boxes and wrote
             nothing outside its folder

Anything else is a failure: a crash or sanitizer report, a hang past the
deadline, a file outside the folder, or success reported over a file that
differs from the original.

    python3 tests/reliability/fault_sweep.py --host build/host [--all] [--jobs 2]

Without --all, bytes of the program image are sampled (every 97th byte and
the SettingsBlock whole); the ArchiveHeader and the Zip data are swept byte
by byte, and truncations are swept in the archive part and sampled in the
image. Prints the counts per outcome; exits non-zero on any failure.
"""
import argparse
import collections
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from zsfx_format import SETTINGS_FIELDS, SETTINGS_MARKER  # noqa: E402

PASSWORD = "sweep-pw"
DEADLINE_SECONDS = 20

FILES = {
    "stored.txt": b"stored entry\n" * 10,
    "dir/deflated.txt": b"".join(b"line %04d of a deflated entry\n" % i for i in range(80)),
    "secret.txt": b"an encrypted entry: " + bytes(range(0, 256, 3)),
    "empty.txt": b"",
}


def make_archive(work):
    """A Zip made by Info-ZIP zip: one stored entry, a deflated one in a
    folder, an encrypted one, an empty file."""
    src = os.path.join(work, "src")
    for name, data in FILES.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(data)
    archive = os.path.join(work, "input.zip")
    run = lambda *args: subprocess.run(args, cwd=src, check=True, capture_output=True)
    run("zip", "-q", "-0", archive, "stored.txt", "empty.txt")
    run("zip", "-q", "-9", "-r", archive, "dir")
    run("zip", "-q", "-P", PASSWORD, archive, "secret.txt")
    return archive


def expected_tree():
    return {name: data for name, data in FILES.items()}


def tree_of(folder):
    found = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            found[os.path.relpath(path, folder).replace(os.sep, "/")] = open(path, "rb").read()
    return found


def run_one(host_tool, image, label):
    """Runs one damaged image; returns (outcome, label, detail)."""
    with tempfile.TemporaryDirectory(prefix="zsfx-sweep.") as sandbox:
        exe = os.path.join(sandbox, "setup.exe")
        open(exe, "wb").write(image)
        out = os.path.join(sandbox, "out")
        os.mkdir(out)
        before = set(os.listdir(sandbox))
        command = [host_tool, "--folder", "C:\\out", "--overwrite", "1", "--password", PASSWORD, exe]
        try:
            done = subprocess.run(command, capture_output=True, text=True, timeout=DEADLINE_SECONDS,
                                  errors="replace")
        except subprocess.TimeoutExpired:
            return "hang", label, ""
        transcript = done.stdout
        ended = transcript.rstrip("\n").rsplit("\n", 1)[-1]
        if (ended != "exit %d" % done.returncode or "ERROR: AddressSanitizer" in done.stderr
                or "runtime error" in done.stderr):
            return "crash", label, (done.stderr or transcript)[-2000:]
        if set(os.listdir(sandbox)) != before:
            return "outside", label, transcript
        success = "run result=0" in transcript
        if success != (done.returncode == 0):
            return "wrong-exit-code", label, transcript
        if success:
            found = tree_of(out)
            if found == expected_tree():
                return "correct", label, ""
            contents = sorted(data for data in found.values() if data)
            if contents == sorted(data for data in expected_tree().values() if data):
                return "renamed", label, ""
            return "wrong-success", label, transcript
        if "icon=error" in transcript or "run result=" in transcript:
            return "refused", label, ""
        return "silent", label, transcript


def sweep_points(image, everything):
    settings = image.find(SETTINGS_MARKER)
    pe_end = len(image)

    def field(name):
        return int.from_bytes(image[settings + SETTINGS_FIELDS[name]:settings + SETTINGS_FIELDS[name] + 4], "little")
    zip_data = field("zipDataOffset")
    header = field("headerOffset") or zip_data
    archive_start = min(header, zip_data)
    changes, cuts = [], []
    for offset in range(len(image)):
        in_archive = offset >= archive_start
        in_settings = settings <= offset < settings + 60
        if everything or in_archive or in_settings or offset % 97 == 0:
            changes.append(offset)
        if everything or in_archive or offset % 97 == 0:
            cuts.append(offset)
    return changes, cuts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="build/host", help="the host build tree")
    parser.add_argument("--all", action="store_true", help="every byte and every length, not a sample")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--show", type=int, default=5, help="failures to print")
    args = parser.parse_args()
    builder = os.path.abspath(os.path.join(args.host, "tools/builder/zsfx-build"))
    host_tool = os.path.abspath(os.path.join(args.host, "tools/hostrun/zsfx-host"))
    for tool in (builder, host_tool):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}")

    work = tempfile.mkdtemp(prefix="zsfx-sweep-build.")
    try:
        archive = make_archive(work)
        exe = os.path.join(work, "setup.exe")
        subprocess.run([builder, "-q", "-o", exe, archive], check=True)
        image = open(exe, "rb").read()
    finally:
        shutil.rmtree(work)

    outcome, _, detail = run_one(host_tool, image, "undamaged")
    if outcome != "correct":
        print(detail)
        sys.exit(f"the undamaged self-extractor does not extract correctly: {outcome}")

    changes, cuts = sweep_points(image, args.all)
    jobs = []
    for offset in changes:
        for value in (image[offset] ^ 0xFF, image[offset] ^ 0x01):
            damaged = image[:offset] + bytes([value]) + image[offset + 1:]
            jobs.append((damaged, f"byte {offset} = 0x{value:02x}"))
    for length in cuts:
        jobs.append((image[:length], f"cut at {length}"))

    counts = collections.Counter()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for outcome, label, detail in pool.map(lambda job: run_one(host_tool, *job), jobs):
            counts[outcome] += 1
            if outcome not in ("correct", "renamed", "refused"):
                failures.append((outcome, label, detail))

    print(f"self-extractor of {len(image)} bytes; {len(changes)} bytes changed twice, {len(cuts)} cuts")
    for outcome in ("correct", "renamed", "refused", "crash", "hang", "outside", "wrong-success", "silent"):
        print(f"  {outcome:14} {counts[outcome]}")
    for outcome, label, detail in failures[: args.show]:
        print(f"-- {outcome}: {label}\n{detail}")
    print(f"{counts['correct'] + counts['renamed'] + counts['refused']} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
