"""Helpers for the host integration suite: build self-extractors with
zsfx-build, write Zip archives byte by byte where no tool would, wrap such
archives behind a built program, run the host front end and read its
transcript, and compare extracted trees."""

import calendar
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
# The format facts, for the suite's tests as well.
from zsfx_format import (CENTRAL_DISK,  # noqa: E402,F401
                         CENTRAL_HEADER_SIG, CENTRAL_HEADER_SIZE, CENTRAL_LOCAL_OFFSET, CENTRAL_NAME_LENGTH,
                         CENTRAL_UNCOMPRESSED_SIZE, DATA_DESCRIPTOR_SIG, END_DIRECTORY_OFFSET, END_ENTRIES_TOTAL,
                         END_RECORD_SIG, END_THIS_DISK, FLAG_DESCRIPTOR, LOCAL_HEADER_SIG, METHOD_DEFLATED,
                         OPT_CRC_FROM_SECTIONS, OPT_ENCRYPTED, OPT_EXE_VOLUMES, OPT_SPANNED,
                         SETTINGS_FIELDS, SETTINGS_MARKER, SPAN_SINGLE_MARKER_SIG, VERSION_DEFLATED)

REPO = os.path.dirname(os.path.dirname(HERE))
HOST = os.environ.get("ZSFX_HOST", os.path.join(REPO, "build/host/tools/hostrun/zsfx-host"))
BUILD = os.environ.get("ZSFX_BUILD", os.path.join(REPO, "build/host/tools/builder/zsfx-build"))

# File times are DOS local times; with TZ=UTC they read back unchanged.
ENV = dict(os.environ, TZ="UTC", LC_ALL="C")
os.environ["TZ"] = "UTC"  # zipfile's dates, read in this process
time.tzset()

CAPTION = "Zorbex Self-Extractor"

# 2026-03-14 10:21:36, a plain date for hand-made entries.
DEFAULT_DOS_DATE = ((2026 - 1980) << 9) | (3 << 5) | 14
DEFAULT_DOS_TIME = (10 << 11) | (21 << 5) | (36 // 2)


# ---- Zip archives written byte by byte -------------------------------------

class Entry:
    """One entry of a hand-made archive. Everything a hostile or damaged
    archive might lie about can be set: the stored CRC, the method, the
    flags, the name's bytes."""

    def __init__(self, name, data=b"", method=METHOD_DEFLATED, flags=0, crc=None, descriptor=False,
                 dos_date=DEFAULT_DOS_DATE, dos_time=DEFAULT_DOS_TIME, raw=None,
                 uncompressed_size=None):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.flags = flags | (FLAG_DESCRIPTOR if descriptor else 0)
        self.crc = zlib.crc32(data) if crc is None else crc
        self.descriptor = descriptor
        self.dos_date = dos_date
        self.dos_time = dos_time
        if raw is not None:
            self.payload = raw
        elif method == METHOD_DEFLATED:
            compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
            self.payload = compressor.compress(data) + compressor.flush()
        else:
            self.payload = data
        self.uncompressed_size = len(data) if uncompressed_size is None else uncompressed_size


def make_zip(entries, prefix=b"", with_end=True):
    """The bytes of a Zip archive: prefix, local headers with the true CRC
    and sizes (and a 16-byte descriptor behind the data when asked), the
    central directory and the end record. Offsets count from the archive's
    first byte, prefix included."""
    out = bytearray(prefix)
    central = bytearray()
    for e in entries:
        offset = len(out)
        fields = struct.pack("<HHHHHIIIHH", VERSION_DEFLATED, e.flags, e.method, e.dos_time, e.dos_date, e.crc,
                             len(e.payload), e.uncompressed_size, len(e.name), 0)
        out += LOCAL_HEADER_SIG + fields + e.name + e.payload
        if e.descriptor:
            out += DATA_DESCRIPTOR_SIG + struct.pack("<III", e.crc, len(e.payload), e.uncompressed_size)
        central += CENTRAL_HEADER_SIG + struct.pack(
            "<HHHHHHIIIHHHHHII", VERSION_DEFLATED, VERSION_DEFLATED, e.flags, e.method, e.dos_time, e.dos_date, e.crc,
            len(e.payload), e.uncompressed_size, len(e.name), 0, 0, 0, 0,
            0x10 if e.name.endswith(b"/") else 0, offset) + e.name
    central_offset = len(out)
    out += central
    if with_end:
        out += END_RECORD_SIG + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central),
                                     central_offset, 0)
    return bytes(out)


def dos_to_unix(dos_date, dos_time):
    """The POSIX time of a DOS date and time taken as UTC, with the
    extractor's clamping of out-of-range fields."""
    seconds = min(dos_time & 0x1F, 29) * 2
    minutes = min((dos_time >> 5) & 0x3F, 59)
    hours = min(dos_time >> 11, 23)
    day = max(dos_date & 0x1F, 1)
    month = min(max((dos_date >> 5) & 0x0F, 1), 12)
    year = 1980 + (dos_date >> 9)
    return calendar.timegm((year, month, day, hours, minutes, seconds))


# ---- Self-extractors ------------------------------------------------------

def build(input_path, output_path, *options):
    """zsfx-build; returns the completed process (stdout and stderr as text)."""
    result = subprocess.run([BUILD, *options, "-o", output_path, input_path], env=ENV,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("zsfx-build failed: %s%s" % (result.stdout, result.stderr))
    return result


class Settings:
    """The SettingsBlock of a built file, found by its marker."""

    # Six 32-bit fields, one behind the other.
    FIELDS = ("imageCrc", "zipDataOffset", "headerOffset", "eocdOffset", "totalSize", "optionFlags")

    def __init__(self, image):
        self.at = bytes(image).index(SETTINGS_MARKER)
        values = struct.unpack_from("<6I", image, self.at + SETTINGS_FIELDS["imageCrc"])
        for name, value in zip(self.FIELDS, values):
            setattr(self, name, value)

    def store(self, image):
        struct.pack_into("<6I", image, self.at + SETTINGS_FIELDS["imageCrc"],
                         *[getattr(self, name) for name in self.FIELDS])


def image_crc(image, settings):
    """The CRC that start-up recomputes over the program image."""
    block = bytearray(image[:settings.zipDataOffset])
    crc_at = settings.at + SETTINGS_FIELDS["imageCrc"]
    block[crc_at:crc_at + 4] = b"\0\0\0\0"
    start = 0
    if settings.optionFlags & OPT_CRC_FROM_SECTIONS:
        start = struct.unpack_from("<I", block, 0x3C)[0] + 248
    return zlib.crc32(bytes(block[start:]))


def wrap(program_path, zip_bytes, output_path, set_flags=0, clear_flags=0, total_size=None):
    """A self-extractor made of the program image and ArchiveHeader of a
    built file followed by zip_bytes, which may be anything at all. The
    SettingsBlock is brought in line: end record offset, total size, flags,
    and the image CRC last."""
    with open(program_path, "rb") as f:
        built = bytearray(f.read())
    settings = Settings(built)
    image = built[:settings.zipDataOffset]
    end = zip_bytes.rfind(END_RECORD_SIG)
    settings.eocdOffset = settings.zipDataOffset + end if end >= 0 else 0
    if total_size is None:
        total_size = sum(struct.unpack_from("<I", zip_bytes, i + CENTRAL_UNCOMPRESSED_SIZE)[0]
                         for i in _find_all(zip_bytes, CENTRAL_HEADER_SIG))
    settings.totalSize = total_size
    settings.optionFlags = (settings.optionFlags | set_flags) & ~clear_flags
    if settings.imageCrc != 0:
        settings.imageCrc = 0
        settings.store(image)
        settings.imageCrc = image_crc(image, settings)
    settings.store(image)
    with open(output_path, "wb") as f:
        f.write(bytes(image) + zip_bytes)


def spanned_set(program_path, zip_bytes, cuts, disks_root, exe_volumes, name="SETUP"):
    """A spanned set made by hand: zip_bytes cut at the given offsets into
    volumes on disks_root/disk1, disk2, ..., each disk labelled "PKBACK# 00N".
    ".EXE" form: disk 1 holds the program followed by the first volume.
    ".ZIP" form: disk 1 holds the program alone and NAME.ZIP, which starts
    with the spanning marker. Returns the folders of the disks."""
    with open(program_path, "rb") as f:
        built = bytearray(f.read())
    settings = Settings(built)
    image = built[:settings.zipDataOffset]
    settings.optionFlags |= OPT_SPANNED | (OPT_EXE_VOLUMES if exe_volumes else 0)
    settings.optionFlags &= ~(0 if exe_volumes else OPT_EXE_VOLUMES)
    settings.eocdOffset = 0
    settings.totalSize = sum(struct.unpack_from("<I", zip_bytes, i + CENTRAL_UNCOMPRESSED_SIZE)[0]
                             for i in _find_all(zip_bytes, CENTRAL_HEADER_SIG))
    if settings.imageCrc != 0:
        settings.imageCrc = 0
        settings.store(image)
        settings.imageCrc = image_crc(image, settings)
    settings.store(image)

    bounds = [0, *cuts, len(zip_bytes)]
    zip_bytes = _place_by_volume(zip_bytes, bounds, len(image) if exe_volumes else len(DATA_DESCRIPTOR_SIG))
    volumes = [zip_bytes[a:b] for a, b in zip(bounds, bounds[1:])]
    disks = []
    extension = ".EXE" if exe_volumes else ".ZIP"
    for number, volume in enumerate(volumes, 1):
        disk = os.path.join(disks_root, "disk%d" % number)
        os.makedirs(disk)
        with open(os.path.join(disk, ".windows-label"), "w") as f:
            f.write("PKBACK# %03d\n" % number)
        if number == 1:
            with open(os.path.join(disk, name + ".EXE"), "wb") as f:
                f.write(bytes(image) + (volume if exe_volumes else b""))
            if exe_volumes:
                disks.append(disk)
                continue
            volume = DATA_DESCRIPTOR_SIG + volume
        with open(os.path.join(disk, name + extension), "wb") as f:
            f.write(volume)
        disks.append(disk)
    return disks


def _place_by_volume(zip_bytes, bounds, first_lead):
    """zip_bytes with the central directory's places rewritten as a spanned
    set records them: each local header's disk (from 0) and its offset in
    that disk's volume file, whose first one starts with first_lead bytes
    before the Zip data; likewise the end record's disk numbers and the
    directory's offset."""
    def place(offset):
        disk = max(i for i in range(len(bounds) - 1) if bounds[i] <= offset)
        return disk, offset - bounds[disk] + (first_lead if disk == 0 else 0)

    out = bytearray(zip_bytes)
    end = out.rfind(END_RECORD_SIG)
    count, size, start = struct.unpack_from("<HII", out, end + END_ENTRIES_TOTAL)
    at = start
    for _ in range(count):
        disk, offset = place(struct.unpack_from("<I", out, at + CENTRAL_LOCAL_OFFSET)[0])
        struct.pack_into("<H", out, at + CENTRAL_DISK, disk)
        struct.pack_into("<I", out, at + CENTRAL_LOCAL_OFFSET, offset)
        at += CENTRAL_HEADER_SIZE + sum(struct.unpack_from("<HHH", out, at + CENTRAL_NAME_LENGTH))
    (last, _), (first, offset) = place(end), place(start)
    struct.pack_into("<HH", out, end + END_THIS_DISK, last, first)
    struct.pack_into("<I", out, end + END_DIRECTORY_OFFSET, offset)
    return bytes(out)


def _find_all(data, pattern):
    i = data.find(pattern)
    while i >= 0:
        yield i
        i = data.find(pattern, i + 1)


# ---- The host front end ---------------------------------------------------

class Run:
    """One run of the host front end: its exit status and transcript."""

    def __init__(self, result):
        self.status = result.returncode
        self.stderr = result.stderr
        self.lines = result.stdout.splitlines()

    @property
    def boxes(self):
        return [line for line in self.lines if line.startswith("box ")]

    @property
    def runs(self):
        return [line for line in self.lines if line.startswith("run ")]

    def __repr__(self):
        return "\n".join(self.lines) + ("\n" + self.stderr if self.stderr else "")


def run_host(program, *options):
    # The transcript carries names as the archive stores them: 8-bit text.
    result = subprocess.run([HOST, *options, program], env=ENV, capture_output=True,
                            encoding="latin-1", timeout=120)
    return Run(result)


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def box(text, buttons="ok", icon="error", owner="main", answer="ok"):
    """A transcript line of a message box captioned with the program's name."""
    return "box caption=%s text=%s buttons=%s icon=%s owner=%s -> %s" % (
        quote(CAPTION), quote(text), buttons, icon, owner, answer)


def fatal(text, owner="main"):
    return box(text, owner=owner, answer="ok (default)")


def success(files):
    """The box that closes a successful run."""
    return box("%d file(s) unzipped successfully" % files, icon="none", answer="ok (default)")


# ---- Trees ----------------------------------------------------------------

def tree(root):
    """{relative path: contents} of every file under root, and "/" marking
    each directory."""
    found = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel != ".":
            found[rel + "/"] = None
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.normpath(os.path.join(rel, name))] = f.read()
    return found


def unzip_tree(archive, destination):
    """What Info-ZIP unzip extracts from archive."""
    subprocess.run(["unzip", "-qq", "-o", archive, "-d", destination], env=ENV, check=False,
                   capture_output=True)
    return tree(destination)


class HostTestCase(unittest.TestCase):
    """A scratch folder per test, mapped as drive C: by the front end's
    default (the program's own folder)."""

    maxDiff = None

    def setUp(self):
        if not (os.access(HOST, os.X_OK) and os.access(BUILD, os.X_OK)):
            self.skipTest("zsfx-host or zsfx-build not built")
        self.work = tempfile.mkdtemp(prefix="zsfx-it-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def write_files(self, root, files):
        for name, data in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def base_program(self, *options):
        """A built self-extractor of one small file: its program image and
        ArchiveHeader carry hand-made archives through wrap()."""
        source = self.path("base-source")
        self.write_files(source, {"base.txt": b"base\n"})
        program = self.path("base.exe")
        build(source, program, *options)
        return program

    def wrapped(self, entries_or_bytes, name="setup.exe", **wrap_options):
        zip_bytes = (entries_or_bytes if isinstance(entries_or_bytes, (bytes, bytearray))
                     else make_zip(entries_or_bytes))
        program = self.path(name)
        wrap(self.base_program(), zip_bytes, program, **wrap_options)
        return program
