"""Extraction over the host front end: self-extractors built from what the
common Zip tools write extract exactly what Info-ZIP unzip extracts, and
hand-made archives show each failure in the program's own words."""

import calendar
import os
import random
import shutil
import struct
import subprocess
import unittest
import zipfile
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import zip_crypto  # noqa: E402
from zsfx_harness import (ENV, OPT_ENCRYPTED, SPAN_SINGLE_MARKER_SIG, Entry, HostTestCase, box,
                          build, dos_to_unix, fatal, make_zip, run_host, success, tree, unzip_tree)
from zsfx_format import ENCRYPTION_HEADER_SIZE, FLAG_UTF8, LOCAL_HEADER_SIG, LOCAL_HEADER_SIZE

OUT = "C:\\out"
MODULE = "C:\\setup.exe"

CANT_CREATE = "Can't create output file: %s"
NAME_TOO_LONG = ("Zip file contains filenames longer than are allowed by\nWindows. "
                 "Zorbex Self-Extractor cannot process this\nZip file.")
INVALID_HEADER = "Invalid ZIP header.  Possible cause: file transfer error."
BAD_CRC = ("ZIP damaged: file %s: Bad CRC %08x (should be %08x).  "
           "Possible cause: file transfer error.")


def source_files():
    rng = random.Random(5)
    lines = "".join("line %d of a text that compresses well\n" % i for i in range(6000))
    return {
        "readme.txt": b"Zorbex test tree\n",
        "empty.txt": b"",
        "bin/random.dat": bytes(rng.getrandbits(8) for _ in range(70000)),
        "bin/exact2048.dat": bytes(rng.getrandbits(8) for _ in range(2048)),
        "bin/exact2049.dat": bytes(rng.getrandbits(8) for _ in range(2049)),
        "docs/deep/deeper/note.txt": b"deep\n" * 100,
        "text/large.txt": lines.encode(),
    }


class ToolArchives(HostTestCase):
    """The extracted tree equals unzip's, byte for byte, with each file's
    time from its DOS fields."""

    def make_source(self):
        source = self.path("source")
        self.write_files(source, source_files())
        os.makedirs(os.path.join(source, "emptydir"))
        # Even seconds and distinct times, so that the DOS fields hold them.
        for i, (folder, dirs, files) in enumerate(sorted(os.walk(source))):
            for j, name in enumerate(sorted(files)):
                stamp = calendar.timegm((2024, 5, 1 + i, 8 + j, 30, 42))
                os.utime(os.path.join(folder, name), (stamp, stamp))
        return source

    def python_zip(self, source, archive, method):
        with zipfile.ZipFile(archive, "w", method) as zf:
            for folder, dirs, files in sorted(os.walk(source)):
                for name in sorted(dirs) + sorted(files):
                    path = os.path.join(folder, name)
                    zf.write(path, os.path.relpath(path, source))

    def shell(self, command, cwd):
        subprocess.run(command, shell=True, cwd=cwd, env=ENV, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_archives_of_every_tool_extract_like_unzip(self):
        source = self.make_source()
        makers = {
            "zip-stored": lambda a: self.shell("zip -q -r -0 %s ." % a, source),
            "zip-1": lambda a: self.shell("zip -q -r -1 %s ." % a, source),
            "zip-9": lambda a: self.shell("zip -q -r -9 %s ." % a, source),
            "zip-no-directories": lambda a: self.shell("zip -q -r -D %s ." % a, source),
            "zip-streamed": lambda a: self.shell("zip -q -r - . | cat > %s" % a, source),
            "python-stored": lambda a: self.python_zip(source, a, zipfile.ZIP_STORED),
            "python-deflated": lambda a: self.python_zip(source, a, zipfile.ZIP_DEFLATED),
            "7zz-deflate": lambda a: self.shell("7zz a -tzip -mx=9 %s ." % a, source),
            "7zz-copy": lambda a: self.shell("7zz a -tzip -mm=Copy %s ." % a, source),
            "bsdtar": lambda a: self.shell("bsdtar --format zip -cf %s *" % a, source),
        }
        for label, make in makers.items():
            with self.subTest(label):
                folder = self.path(label)
                os.makedirs(folder)
                archive = os.path.join(folder, "input.zip")
                make(archive)
                program = os.path.join(folder, "setup.exe")
                build(archive, program)

                run = run_host(program, "--folder", OUT)
                with zipfile.ZipFile(program) as zf:
                    infos = zf.infolist()
                files = [i for i in infos if not i.is_dir()]
                self.assertEqual(0, run.status, run)
                self.assertEqual([success(len(files))], run.boxes, run)
                self.assertEqual(["run result=0 files=%d" % len(files)], run.runs, run)

                extracted = os.path.join(folder, "out")
                expected = unzip_tree(program, os.path.join(folder, "unzip"))
                self.assertEqual(expected, tree(extracted))
                files_only = lambda t: {k: v for k, v in t.items() if v is not None}
                self.assertEqual(files_only(tree(source)), files_only(tree(extracted)))
                for info in files:
                    stamp = calendar.timegm(info.date_time)
                    self.assertEqual(stamp, os.stat(os.path.join(extracted, info.filename)).st_mtime,
                                     info.filename)


class HandMadeArchives(HostTestCase):
    """Archives no tool writes, wrapped behind a built program."""

    def extract(self, entries_or_bytes, *options, **wrap_options):
        program = self.wrapped(entries_or_bytes, **wrap_options)
        return run_host(program, "--folder", OUT, "--overwrite", "1", *options)

    def out(self, *parts):
        return self.path("out", *parts)

    def test_names_of_200_bytes_are_taken_and_201_refused(self):
        name200 = "d/" + "n" * 198
        run = self.extract([Entry(name200, b"two hundred")])
        self.assertEqual(["run result=0 files=1"], run.runs, run)
        self.assertEqual([success(1)], run.boxes, run)
        with open(self.out("d", "n" * 198), "rb") as f:
            self.assertEqual(b"two hundred", f.read())

        for entries in ([Entry("ok.txt", b"ok"), Entry("d/" + "n" * 199, b"x")],):
            run = self.extract(entries, name="long.exe")
            self.assertEqual([fatal(NAME_TOO_LONG)], run.boxes, run)
            self.assertEqual(["run result=2 files=1"], run.runs, run)
            self.assertFalse(os.path.exists(self.out("d", "n" * 199)))

    def test_directory_only_archive_creates_every_directory_and_no_file(self):
        run = self.extract([Entry("a/"), Entry("a/b/c/"), Entry("/d/"), Entry("e\\f\\")])
        self.assertEqual(["run result=0 files=0"], run.runs, run)
        self.assertEqual([success(0)], run.boxes, run)
        self.assertEqual({"a/": None, "a/b/": None, "a/b/c/": None, "d/": None, "e/": None,
                          "e/f/": None}, tree(self.out()))

    def test_directory_data_is_passed_over(self):
        # An empty deflate stream (2 bytes) under a size of 0, and three
        # stored bytes under a size of 3: neither is written, the walk goes on.
        run = self.extract([Entry("d/", b"", method=8),
                            Entry("e/", b"xyz", method=0),
                            Entry("e/after.txt", b"after")])
        self.assertEqual(["run result=0 files=1"], run.runs, run)
        self.assertEqual([success(1)], run.boxes, run)
        self.assertEqual({"d/": None, "e/": None, "e/after.txt": b"after"}, tree(self.out()))

    def test_descriptors_behind_entries_with_true_sizes_are_passed_over(self):
        data = bytes(range(256)) * 40
        run = self.extract([Entry("stored.bin", data, method=0, descriptor=True),
                            Entry("deflated.bin", data, method=8, descriptor=True),
                            Entry("dir/", descriptor=True),
                            Entry("last.txt", b"last")])
        self.assertEqual(["run result=0 files=3"], run.runs, run)
        self.assertEqual([success(3)], run.boxes, run)
        self.assertEqual({"stored.bin": data, "deflated.bin": data, "dir/": None,
                          "last.txt": b"last"}, tree(self.out()))

    def test_empty_file_is_created_counted_and_timed(self):
        run = self.extract([Entry("empty.txt", b"", method=0)])
        self.assertEqual(["run result=0 files=1"], run.runs, run)
        self.assertEqual([success(1)], run.boxes, run)
        self.assertEqual({"empty.txt": b""}, tree(self.out()))
        self.assertEqual(dos_to_unix(Entry("x").dos_date, Entry("x").dos_time),
                         os.stat(self.out("empty.txt")).st_mtime)

    def test_file_times_are_clamped_and_an_impossible_date_is_not_set(self):
        run = self.extract([Entry("clamped.txt", b"c", dos_date=0x0000, dos_time=0xFFFF),
                            Entry("feb31.txt", b"f", dos_date=(30 << 9) | (2 << 5) | 31,
                                  dos_time=0)])
        self.assertEqual(["run result=0 files=2"], run.runs, run)
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual(calendar.timegm((1980, 1, 1, 23, 59, 58)),
                         os.stat(self.out("clamped.txt")).st_mtime)
        # 31 February 2010 has no file time: the file keeps the time it was made.
        self.assertGreater(os.stat(self.out("feb31.txt")).st_mtime,
                           calendar.timegm((2020, 1, 1, 0, 0, 0)))

    def test_crc_damage_is_reported_after_the_file_is_written_whole(self):
        data = b"stored data that was altered in transit\n" * 100
        stored = zlib.crc32(data) ^ 0x00010000
        run = self.extract([Entry("good.txt", b"good"),
                            Entry("bad.txt", data, method=0, crc=stored),
                            Entry("never.txt", b"never")])
        text = BAD_CRC % ("C:\\out\\bad.txt", zlib.crc32(data), stored)
        self.assertEqual([fatal(text)], run.boxes, run)
        self.assertEqual(["run result=2 files=2"], run.runs, run)
        self.assertEqual({"good.txt": b"good", "bad.txt": data}, tree(self.out()))

    def test_an_unsupported_method_is_refused_before_its_file_or_folder_is_made(self):
        run = self.extract([Entry("ok.txt", b"ok"),
                            Entry("new/bzip2.bin", b"data", method=12, raw=b"BZh91AY&SY fake")])
        self.assertEqual([fatal("Unsupported compression method")], run.boxes, run)
        self.assertEqual(["run result=2 files=1"], run.runs, run)
        self.assertEqual({"ok.txt": b"ok"}, tree(self.out()))

    def test_an_existing_file_outlives_the_refusal_of_its_entry(self):
        # Python's zipfile writes a real bzip2 entry; the builder would
        # refuse it, so it is wrapped as it is.
        archive = self.path("bzip2.zip")
        with zipfile.ZipFile(archive, "w") as zf:
            zf.writestr("keep.txt", b"new content", compress_type=zipfile.ZIP_BZIP2)
        program = self.path("bzip2.exe")
        build(archive, program, "--as-is")
        self.write_files(self.out(), {"keep.txt": b"precious"})
        run = run_host(program, "--folder", OUT, "--overwrite", "1")
        self.assertEqual([fatal("Unsupported compression method")], run.boxes, run)
        self.assertEqual({"keep.txt": b"precious"}, tree(self.out()))

    def test_an_entry_that_decodes_past_its_declared_size_is_stopped_there(self):
        bomb = bytes(1 << 20)
        cases = {  # label: (entry, declared size)
            "deflated": (Entry("bomb.bin", bomb, uncompressed_size=1024), 1024),
            "stored": (Entry("bomb.bin", bomb[:5000], method=0, uncompressed_size=100), 100),
        }
        for label, (entry, declared) in cases.items():
            with self.subTest(label):
                run = self.extract([Entry("ok.txt", b"ok"), entry], name=label + ".exe")
                self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
                self.assertEqual(["run result=2 files=1"], run.runs, run)
                self.assertLessEqual(os.path.getsize(self.out("bomb.bin")), declared)

    def test_an_archive_cut_before_its_end_record_extracts_nothing(self):
        # Without its end record an archive has no list of what it holds:
        # nothing of it is written, wherever the cut falls.
        data = bytes(random.Random(1).getrandbits(8) for _ in range(5000))
        whole = make_zip([Entry("first.txt", b"first", method=0), Entry("second.bin", data, method=0)])
        second = whole.index(LOCAL_HEADER_SIG, 4)
        cuts = {"inside the data": second + LOCAL_HEADER_SIZE + 10 + 3000,
                "after the last data": second + LOCAL_HEADER_SIZE + 10 + 5000,
                "inside a local header": second + 20,
                "inside a file name": second + LOCAL_HEADER_SIZE + 4,
                "inside a signature": second + 2,
                "inside the end record": len(whole) - 10}
        for label, length in cuts.items():
            with self.subTest(label):
                run = self.extract(whole[:length], name="cut%d.exe" % length)
                self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
                self.assertEqual(["run result=2 files=0"], run.runs, run)
                self.assertFalse(os.path.exists(self.out("first.txt")))

    def test_a_span_marker_before_the_first_header_is_passed_over(self):
        entries = [Entry("a.txt", b"a"), Entry("b.txt", b"b")]
        run = self.extract(make_zip(entries, prefix=SPAN_SINGLE_MARKER_SIG))
        self.assertEqual(["run result=0 files=2"], run.runs, run)
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual({"a.txt": b"a", "b.txt": b"b"}, tree(self.out()))

    def test_an_entry_that_gives_less_than_its_declared_size_fails_and_keeps_the_old_file(self):
        cases = {  # the CRC is that of what the data gives, so only the size tells
            "deflated to nothing, 1,000 bytes declared": Entry("a.txt", b"", uncompressed_size=1000),
            "stored, one byte short": Entry("a.txt", b"0123456789", method=0, uncompressed_size=11),
        }
        for i, (label, entry) in enumerate(cases.items()):
            with self.subTest(label):
                self.write_files(self.out(), {"a.txt": b"old"})
                run = self.extract([entry], name="short%d.exe" % i)
                self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
                self.assertEqual("exit 4", run.lines[-1], run)
                self.assertEqual({"a.txt": b"old"}, tree(self.out()))

    def test_folder_entries_that_are_no_folders_fail_as_what_they_are(self):
        # The name '\' with data names the folder itself: no name to write
        # the data under.
        run = self.extract([Entry("first.txt", b"first"), Entry("\\", b"data", method=0)], name="root.exe")
        self.assertEqual([fatal(CANT_CREATE % "\\")], run.boxes, run)
        self.assertEqual("exit 6", run.lines[-1], run)
        # A folder whose sizes say its data runs on over the next entry.
        entries = [Entry("d/", b"xyz", method=0), Entry("after.txt", b"after")]
        zip_bytes = bytearray(make_zip(entries))
        struct.pack_into("<II", zip_bytes, 18, 1000, 1000)  # the local header's sizes
        central = zip_bytes.index(b"PK\x01\x02")
        struct.pack_into("<II", zip_bytes, central + 20, 1000, 1000)
        run = self.extract(bytes(zip_bytes), name="lying.exe")
        self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
        self.assertEqual("exit 4", run.lines[-1], run)

    def test_names_with_control_characters_are_refused_before_anything_of_them_is_written(self):
        # Windows would cut the first at its NUL and create "setup.exe".
        names = {"setup.exe\0.txt": "setup.exe?.txt", "tab\there.txt": "tab?here.txt",
                 "dir\x1f/x.txt": "dir?/x.txt", "folder\x01/": "folder?/"}
        for i, (name, shown) in enumerate(names.items()):
            with self.subTest(shown):
                program = self.wrapped([Entry("first.txt", b"first"), Entry(name, b"x"),
                                        Entry("never.txt", b"never")], name="ctl%d.exe" % i)
                run = run_host(program, "--folder", "C:\\ctl%d" % i)
                self.assertEqual([fatal(CANT_CREATE % shown)], run.boxes, run)
                self.assertEqual("exit 6", run.lines[-1], run)
                self.assertEqual({"first.txt": b"first"}, tree(self.path("ctl%d" % i)))

    def test_hostile_names_are_refused_and_nothing_lands_outside_the_folder(self):
        names = ["../x", "a/../../x", "..\\x", "C:x", "C:\\x", "\\\\server\\share\\x", "//abs",
                 "../up/", "ok/.../x", "x:stream"]
        unc = self.path("unc")
        os.makedirs(os.path.join(unc, "server", "share"))
        for i, name in enumerate(names):
            with self.subTest(name):
                before = set(tree(self.work))
                program = self.wrapped([Entry("first.txt", b"first"), Entry(name, b"hostile"),
                                        Entry("never.txt", b"never")], name="h%d.exe" % i)
                before |= {"h%d.exe" % i, "base.exe", "base-source/", "base-source/base.txt"}
                folder = "C:\\out%d" % i
                run = run_host(program, "--folder", folder, "--unc", unc)
                self.assertEqual([fatal(CANT_CREATE % name)], run.boxes, run)
                self.assertEqual(["run result=2 files=1"], run.runs, run)
                self.assertEqual({"first.txt": b"first"}, tree(self.path("out%d" % i)))
                after = {p for p in tree(self.work) if not p.startswith("out%d/" % i)}
                self.assertEqual(set(), after - before - {"out%d/" % i})

    def test_a_part_ending_in_a_dot_or_blank_is_refused_before_anything_is_written(self):
        # Windows drops a part's trailing dots and blanks when it opens a
        # folder (the host does the same), but not every call does: such a
        # part could be checked under one name and written under another.
        # "." alone names the folder it is in and is kept.
        cases = [("docs /x", b"x"), ("docs../x", b"x"), ("a/b /c/x", b"x"), ("a/b./", b""),
                 ("docs /", b""), ("last.", b"x"), ("last ", b"x"), ("sub/last. .", b"x")]
        for i, (name, data) in enumerate(cases):
            with self.subTest(name):
                program = self.wrapped([Entry("first.txt", b"first"), Entry(name, data),
                                        Entry("never.txt", b"never")], name="t%d.exe" % i)
                run = run_host(program, "--folder", "C:\\trail%d" % i)
                self.assertEqual([fatal(CANT_CREATE % name)], run.boxes, run)
                self.assertEqual(["run result=2 files=1"], run.runs, run)
                self.assertEqual({"first.txt": b"first"}, tree(self.path("trail%d" % i)))
        run = self.extract([Entry("a/./b.txt", b"b")], name="dot.exe")
        self.assertEqual([success(1)], run.boxes, run)
        self.assertEqual({"a/": None, "a/b.txt": b"b"}, tree(self.out()))

    def test_every_device_name_is_refused(self):
        # Windows opens these as devices in any folder: the superscript port
        # digits (code page 1252 and UTF-8), port 0, and the console and
        # clock devices, with any extension and trailing dots or blanks.
        names = ["COM0", "lpt\xb9.txt", "Com\xb2", "LPT\xb3 .log", "dir/COM\xc2\xb9", "CONIN$", "conout$.txt",
                 "CLOCK$", "nul. .", "aux /x"]
        for i, name in enumerate(names):
            with self.subTest(name):
                program = self.wrapped([Entry("first.txt", b"first"), Entry(name, b"device"),
                                        Entry("never.txt", b"never")], name="d%d.exe" % i)
                run = run_host(program, "--folder", "C:\\dev%d" % i)
                self.assertEqual([fatal(CANT_CREATE % name)], run.boxes, run)
                self.assertEqual(["run result=2 files=1"], run.runs, run)
                self.assertEqual({"first.txt": b"first"}, tree(self.path("dev%d" % i)))
        # A name marked UTF-8 is created under its Unicode name: U+00B9 is
        # the superscript one there.
        program = self.wrapped([Entry("first.txt", b"first"), Entry("COM\u00b9.txt".encode(), b"device", flags=FLAG_UTF8),
                                Entry("never.txt", b"never")], name="utf8.exe")
        run = run_host(program, "--folder", "C:\\devutf8")
        self.assertEqual(["run result=2 files=1"], run.runs, run)
        self.assertEqual([fatal(CANT_CREATE % "COM\u00b9.txt")], run.boxes, run)
        self.assertEqual({"first.txt": b"first"}, tree(self.path("devutf8")))

    def test_names_marked_utf8_keep_their_characters_beside_ansi_names(self):
        # The mark is read entry by entry: the unmarked names are read in the
        # code page (the host's is Latin-1), the marked one as UTF-8, and each
        # lands under its Unicode name; one that is not UTF-8 is message 28.
        run = self.extract([Entry(b"caf\xe9.txt", b"ansi"),
                            Entry("caf\u00e9/\u65e5\u672c.txt".encode(), b"utf8", flags=FLAG_UTF8),
                            Entry(b"na\xefve.txt", b"ansi again")])
        self.assertEqual([success(3)], run.boxes, run)
        self.assertEqual({"caf\u00e9.txt": b"ansi", "caf\u00e9/": None, "caf\u00e9/\u65e5\u672c.txt": b"utf8",
                          "na\u00efve.txt": b"ansi again"}, tree(self.out()))
        run = self.extract([Entry(b"bad\xe9.txt", b"x", flags=FLAG_UTF8)], name="bad.exe")
        self.assertEqual([fatal(CANT_CREATE % "bad\xe9.txt")], run.boxes, run)

    def test_one_leading_separator_is_dropped(self):
        run = self.extract([Entry("/abs.txt", b"abs"), Entry("\\sub\\b.txt", b"b")])
        self.assertEqual(["run result=0 files=2"], run.runs, run)
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual({"abs.txt": b"abs", "sub/": None, "sub/b.txt": b"b"}, tree(self.out()))

    def test_joined_paths_of_259_characters_are_taken_and_260_refused(self):
        folder = "C:\\" + "f" * 240  # 243 characters, then the separator
        for length, fits in ((15, True), (16, False)):
            with self.subTest(length):
                name = "n" * length
                program = self.wrapped([Entry(name, b"x")], name="p%d.exe" % length)
                run = run_host(program, "--folder", folder)
                if fits:
                    self.assertEqual([success(1)], run.boxes, run)
                    self.assertTrue(os.path.exists(self.path("f" * 240, name)))
                else:
                    self.assertEqual([fatal(CANT_CREATE % name)], run.boxes, run)
                    self.assertEqual(["run result=2 files=0"], run.runs, run)


class UnsupportedFormats(HostTestCase):
    """Zip64 and encryption other than the traditional one are named as what
    they are, at start-up: before any question and before anything is
    written."""

    ZIP64 = ("This Zip file uses Zip64 extensions (a file or an archive over 4 GB, or more than 65,535 "
             "entries), which this self-extractor cannot read.")
    ENCRYPTION = "This Zip file uses AES or strong encryption, which this self-extractor cannot decrypt."

    def tool_archive(self, command, name):
        source = self.path("source")
        self.write_files(source, {"a.txt": b"alpha\n" * 100})
        subprocess.run(command + [os.path.join(self.work, name), "a.txt"], cwd=source, env=ENV,
                       capture_output=True, check=True)
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_zip64_aes_and_strong_encryption_are_refused_before_any_question(self):
        cases = {  # label: (archive, flags the builder would set, message)
            "Info-ZIP zip -fz": (self.tool_archive(["zip", "-q", "-fz"], "z64.zip"), 0, self.ZIP64),
            "sizes of all ones": (make_zip([Entry("a.txt", b"a", uncompressed_size=0xFFFFFFFF)]), 0, self.ZIP64),
            "7-Zip's AES-256": (self.tool_archive(["7zz", "a", "-tzip", "-psecret", "-mem=AES256"], "aes.zip"),
                                OPT_ENCRYPTED, self.ENCRYPTION),
            "strong encryption's flag": (make_zip([Entry("a.txt", b"a", method=0, flags=0x41)]), OPT_ENCRYPTED,
                                         self.ENCRYPTION),
        }
        for i, (label, (zip_bytes, flags, message)) in enumerate(cases.items()):
            with self.subTest(label):
                program = self.wrapped(zip_bytes, name="u%d.exe" % i, set_flags=flags)
                run = run_host(program, "--folder", OUT, "--password", "secret")
                self.assertEqual([fatal(message, owner="none")], run.boxes, run)
                self.assertEqual([], run.runs, run)
                self.assertEqual("exit 4", run.lines[-1], run)
                self.assertFalse(os.path.exists(self.path("out")))


class Overwrite(HostTestCase):
    def setUp(self):
        super().setUp()
        self.program = self.wrapped([Entry("one.txt", b"new one"), Entry("two.txt", b"new two"),
                                     Entry("three.txt", b"new three"),
                                     Entry("four.txt", b"new four")])
        self.write_files(self.path("out"), {"one.txt": b"old one", "two.txt": b"old two",
                                            "three.txt": b"old three"})

    def question(self, name, answer):
        return box("File C:\\out\\%s already exists.  Overwrite file?" % name,
                   buttons="yesnocancel", icon="none", answer=answer)

    def test_yes_replaces_no_keeps_and_cancel_ends_the_run_with_code_1(self):
        run = run_host(self.program, "--folder", OUT, "--overwrite", "0",
                       "--answers", "yes,no,cancel")
        self.assertEqual([self.question("one.txt", "yes"), self.question("two.txt", "no"),
                          self.question("three.txt", "cancel")], run.boxes, run)
        self.assertEqual(["run result=1 files=1"], run.runs, run)
        self.assertEqual({"one.txt": b"new one", "two.txt": b"old two",
                          "three.txt": b"old three"}, tree(self.path("out")))

    def test_the_next_run_starts_again_from_the_first_entry(self):
        first = run_host(self.program, "--folder", OUT, "--overwrite", "0",
                         "--answers", "no,no,cancel")
        self.assertEqual(["run result=1 files=0"], first.runs, first)
        run = run_host(self.program, "--folder", OUT, "--overwrite", "0",
                       "--answers", "no,yes,yes")
        self.assertEqual([self.question("one.txt", "no"), self.question("two.txt", "yes"),
                          self.question("three.txt", "yes"), success(3)], run.boxes, run)
        self.assertEqual(["run result=0 files=3"], run.runs, run)
        self.assertEqual({"one.txt": b"old one", "two.txt": b"new two", "three.txt": b"new three",
                          "four.txt": b"new four"}, tree(self.path("out")))

    def test_a_second_press_after_success_walks_the_whole_archive_again(self):
        run = run_host(self.program, "--folder", OUT, "--overwrite", "1", "--press", "2")
        self.assertEqual(["run result=0 files=4", "run result=0 files=4"], run.runs, run)
        self.assertEqual([success(4), success(4)], run.boxes, run)

    def test_a_replacement_that_fails_leaves_the_old_file_and_no_other(self):
        data = bytes(random.Random(2).getrandbits(8) for _ in range(20000))
        cases = {  # label: (entry, options, box)
            "bad CRC": (Entry("one.txt", data, method=0, crc=zlib.crc32(data) ^ 1), [],
                        fatal(BAD_CRC % ("C:\\out\\one.txt", zlib.crc32(data),
                                         zlib.crc32(data) ^ 1))),
            "disk full": (Entry("one.txt", data, method=0), ["--write-limit", "5000"],
                          fatal("Error writing to C:\\out\\one.txt.  Possible cause: disk full.")),
        }
        for label, (entry, options, expected) in cases.items():
            with self.subTest(label):
                program = self.wrapped([entry], name=label.replace(" ", "-") + ".exe")
                run = run_host(program, "--folder", OUT, "--overwrite", "1", *options)
                self.assertEqual([expected], run.boxes, run)
                self.assertEqual({"one.txt": b"old one", "two.txt": b"old two",
                                  "three.txt": b"old three"}, tree(self.path("out")))

    def test_a_replacement_is_written_under_a_name_nobody_has(self):
        # Every name of the old counted range, names the first random values
        # give, and a link by one of them to a file outside: each is passed
        # over, none is opened, and every replacement still succeeds.
        planted = {"~zs%04x.tmp" % n: b"leftover %d" % n for n in range(64)}
        planted.update({"~zs12345678.tmp": b"someone else's", "~zs0000abcd.tmp": b"taken too"})
        self.write_files(self.path("out"), planted)
        self.write_files(self.path("outside"), {"target.txt": b"outside"})
        os.symlink(self.path("outside/target.txt"), self.path("out/~zsdeadbeef.tmp"))
        run = run_host(self.program, "--folder", OUT, "--overwrite", "1",
                       "--random", "12345678,deadbeef,0000abcd,12345678")
        self.assertEqual([success(4)], run.boxes, run)
        self.assertEqual(dict(planted, **{"one.txt": b"new one", "two.txt": b"new two",
                                          "three.txt": b"new three", "four.txt": b"new four",
                                          "~zsdeadbeef.tmp": b"outside"}),
                         tree(self.path("out")))
        self.assertEqual(self.path("outside/target.txt"), os.readlink(self.path("out/~zsdeadbeef.tmp")))
        self.assertEqual({"target.txt": b"outside"}, tree(self.path("outside")))

    def test_a_replacement_near_the_path_length_limit_takes_a_shorter_random_name(self):
        # A folder as long as a folder may be leaves room beside its file for
        # eight characters, not for "~zsXXXXXXXX.tmp": the replacement is
        # named by the random value's hex digits alone.
        folder = "d" * 240
        room = 259 - len("C:\\out\\%s\\" % folder)
        self.assertTrue(8 <= room < len("~zs12345678.tmp"), room)
        program = self.wrapped([Entry("f.txt", b"new f")], name="deep.exe")
        self.write_files(self.path("out"), {folder + "/f.txt": b"old f", folder + "/12345678": b"taken"})
        run = run_host(program, "--folder", OUT + "\\" + folder, "--overwrite", "1",
                       "--random", "12345678,9abcdef0")
        self.assertEqual([success(1)], run.boxes, run)
        self.assertEqual({"f.txt": b"new f", "12345678": b"taken"}, tree(self.path("out/" + folder)))

    def test_overwrite_without_prompt_replaces_silently(self):
        run = run_host(self.program, "--folder", OUT, "--overwrite", "1")
        self.assertEqual([success(4)], run.boxes, run)
        self.assertEqual(["run result=0 files=4"], run.runs, run)
        self.assertEqual(b"new three", tree(self.path("out"))["three.txt"])


    def test_a_file_written_earlier_in_the_run_is_replaced_only_as_an_existing_file_is(self):
        # Windows takes each pair for one name (letter case, Unicode letter
        # case, a "." part). The file on disk is counted once.
        program = self.wrapped([Entry("Readme.txt", b"one"), Entry("README.TXT", b"two"),
                                Entry("\u00c9.txt".encode(), b"E", flags=FLAG_UTF8),
                                Entry("\u00e9.txt".encode(), b"e", flags=FLAG_UTF8),
                                Entry("sub/a.txt", b"a1"), Entry("SUB/./A.txt", b"a2")], name="dup.exe")
        run = run_host(program, "--folder", "C:\\dup1", "--overwrite", "1")
        self.assertEqual([success(3)], run.boxes, run)
        self.assertEqual(["run result=0 files=3"], run.runs, run)
        self.assertEqual({"Readme.txt": b"two", "\u00c9.txt": b"e", "sub/": None, "sub/a.txt": b"a2"},
                         tree(self.path("dup1")))

        def question(name, answer):
            return box("File C:\\dup2\\%s already exists.  Overwrite file?" % name,
                       buttons="yesnocancel", icon="none", answer=answer)
        run = run_host(program, "--folder", "C:\\dup2", "--overwrite", "0", "--answers", "yes,no,yes")
        self.assertEqual([question("README.TXT", "yes"), question("\xe9.txt", "no"),
                          question("SUB\\.\\A.txt", "yes"), success(3)], run.boxes, run)
        self.assertEqual({"Readme.txt": b"two", "\u00c9.txt": b"E", "sub/": None, "sub/a.txt": b"a2"},
                         tree(self.path("dup2")))
        # Silent mode has nobody to ask: as for any existing file, exit 10.
        run = run_host(program, "--overwrite", "0", "--tail", " -silent C:\\dup3")
        self.assertEqual(10, run.status, run)
        self.assertEqual({"Readme.txt": b"one"}, tree(self.path("dup3")))


class Encryption(HostTestCase):
    """Entries encrypted by Info-ZIP zip -P, which also sets bit 3 and puts
    a descriptor behind each entry's data."""

    FILES = {"a.txt": b"hello\n", "b.txt": b"".join(b"%d\n" % i for i in range(2000))}

    def setUp(self):
        super().setUp()
        source = self.path("source")
        self.write_files(source, self.FILES)
        subprocess.run(["zip", "-q", "-P", "secret", self.path("e.zip"), "a.txt", "b.txt"],
                       cwd=source, env=ENV, check=True)
        with open(self.path("e.zip"), "rb") as f:
            self.archive = f.read()

    def test_the_right_password_extracts_every_entry(self):
        program = self.wrapped(self.archive, set_flags=OPT_ENCRYPTED)
        run = run_host(program, "--folder", OUT, "--password", "secret")
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual(self.FILES, tree(self.path("out")))

    def failing_password(self):
        return self.wrong_password(passes_check=False)

    def wrong_password(self, passes_check):
        """A wrong password that the first entry's check byte refuses (or,
        with passes_check, lets through): one wrong password in 256 passes
        that one-byte check, and the entry then ends in a CRC error."""
        flags, time_, crc, name_length, extra_length = struct.unpack_from("<2x H 2x H 2x I 8x H H",
                                                                           self.archive, 4)
        header = self.archive[LOCAL_HEADER_SIZE + name_length + extra_length:][:ENCRYPTION_HEADER_SIZE]
        return zip_crypto.wrong_password(header, zip_crypto.check_byte(flags, time_, crc), passes_check)

    def test_a_wrong_password_is_message_6(self):
        program = self.wrapped(self.archive, set_flags=OPT_ENCRYPTED)
        run = run_host(program, "--folder", OUT, "--password", self.failing_password())
        self.assertEqual([fatal("Incorrect password specified")], run.boxes, run)
        self.assertEqual(["run result=2 files=0"], run.runs, run)
        self.assertEqual({}, tree(self.path("out")))

    def test_no_password_at_all_is_message_5_before_any_folder_is_made(self):
        # Without the archive-wide flag no password is asked for first.
        program = self.wrapped(self.archive, clear_flags=OPT_ENCRYPTED)
        run = run_host(program, "--folder", "C:\\out\\new")
        self.assertEqual([fatal("No password specified")], run.boxes, run)
        self.assertEqual(["run result=2 files=0"], run.runs, run)
        self.assertFalse(os.path.exists(self.path("out")))

    def test_a_wrong_password_that_passes_the_check_byte_keeps_the_old_file(self):
        self.write_files(self.path("out"), {"a.txt": b"old a"})
        program = self.wrapped(self.archive, set_flags=OPT_ENCRYPTED)
        run = run_host(program, "--folder", OUT, "--overwrite", "1", "--password",
                       self.wrong_password(passes_check=True))
        self.assertEqual(1, len(run.boxes), run)
        self.assertTrue(run.boxes[0].startswith(('box caption="Zorbex Self-Extractor" text="ZIP damaged',
                                                 'box caption="Zorbex Self-Extractor" text="Invalid')),
                        run)
        self.assertEqual({"a.txt": b"old a"}, tree(self.path("out")))

    def test_declined_entries_are_not_tested_for_the_password(self):
        self.write_files(self.path("out"), {"a.txt": b"old a", "b.txt": b"old b"})
        program = self.wrapped(self.archive, set_flags=OPT_ENCRYPTED)
        run = run_host(program, "--folder", OUT, "--password", "wrong", "--overwrite", "0",
                       "--answers", "no,no")
        question = "File C:\\out\\%s already exists.  Overwrite file?"
        self.assertEqual([box(question % "a.txt", buttons="yesnocancel", icon="none", answer="no"),
                          box(question % "b.txt", buttons="yesnocancel", icon="none", answer="no"),
                          success(0)], run.boxes, run)
        self.assertEqual({"a.txt": b"old a", "b.txt": b"old b"}, tree(self.path("out")))


class Destinations(HostTestCase):
    def test_unc_folder_creates_below_the_share_only(self):
        unc = self.path("unc")
        os.makedirs(os.path.join(unc, "server", "share"))
        program = self.wrapped([Entry("a/b.txt", b"b")])
        run = run_host(program, "--folder", "\\\\server\\share\\dir\\sub", "--unc", unc)
        self.assertEqual(["run result=0 files=1"], run.runs, run)
        self.assertEqual([success(1)], run.boxes, run)
        self.assertEqual({"server/": None, "server/share/": None, "server/share/dir/": None,
                          "server/share/dir/sub/": None, "server/share/dir/sub/a/": None,
                          "server/share/dir/sub/a/b.txt": b"b"}, tree(unc))

    def test_missing_share_is_never_created(self):
        unc = self.path("unc")
        os.makedirs(os.path.join(unc, "server"))
        program = self.wrapped([Entry("b.txt", b"b")])
        run = run_host(program, "--folder", "\\\\server\\share\\dir", "--unc", unc)
        self.assertNotIn("run result=0 files=1", run.runs, run)
        self.assertFalse(os.path.exists(os.path.join(unc, "server", "share")))

    def test_names_already_taken_by_the_other_kind(self):
        """A file or folder of the entry is made straight away when its name
        is free; a name something else already has ends as it always did."""
        cant_make = 'Could not create "%s" - unzip operation cancelled.'
        question = box("File C:\\out\\name.txt already exists.  Overwrite file?",
                       buttons="yesnocancel", icon="none", answer="yes (default)")
        cases = {  # label: (what out/ holds, entry, the boxes)
            "a folder where the file goes": (["name.txt/"], "name.txt",
                                             [question, fatal(CANT_CREATE % "C:\\out\\name.txt")]),
            "a file where its folder goes": (["a"], "a/b.txt",
                                             [fatal(CANT_CREATE % "C:\\out\\a\\b.txt")]),
            "a file above its folder": (["a"], "a/b/c.txt", [fatal(cant_make % "C:\\out\\a\\b")]),
            "a file above a directory entry": (["a"], "a/b/",
                                               [fatal(cant_make % "C:\\out\\a\\b")]),
            "a file where a directory entry's folder goes": (["a"], "a/", [fatal(cant_make % "C:\\out\\a")]),
        }
        for i, (label, (present, entry, expected)) in enumerate(cases.items()):
            with self.subTest(label):
                out = self.path("out")
                shutil.rmtree(out, ignore_errors=True)
                for name in present:
                    if name.endswith("/"):
                        os.makedirs(os.path.join(out, name))
                    else:
                        self.write_files(out, {name: b"theirs"})
                before = tree(out)
                program = self.wrapped([Entry("first.txt", b"first"), Entry(entry, b"" if
                                        entry.endswith("/") else b"data")], name="t%d.exe" % i)
                run = run_host(program, "--folder", "C:\\out", "--overwrite", "0")
                self.assertEqual(expected, run.boxes, run)
                self.assertEqual(["run result=2 files=1"], run.runs, run)
                self.assertEqual(dict(before, **{"first.txt": b"first"}), tree(out))

    def test_folder_on_a_drive_that_does_not_exist_names_the_letter(self):
        program = self.wrapped([Entry("b.txt", b"b")])
        run = run_host(program, "--folder", "Q:\\out")
        self.assertIn(fatal("Drive Q is not a valid drive, unzip operation cancelled."),
                      run.boxes, run)


if __name__ == "__main__":
    unittest.main()
