#!/usr/bin/env python3
"""zsfx-build end to end, single-file self-extractors: archives from real
tools in, files that other Zip readers accept and that carry exactly what the
extractor reads out.

    python3 tests/integration/builder/single_file_test.py build/host/tools/builder/zsfx-build
"""
import os
import pty
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import builderlib as lib  # noqa: E402

BUILDER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/host/tools/builder/zsfx-build"


def make_tree(root):
    """A small folder with the shapes that matter: nested folders, an empty
    folder, an empty file, text that deflates, bytes that do not."""
    rng = random.Random(7)
    files = {
        "readme.txt": b"Zorbex test tree\r\n" * 40,
        "docs/guide.txt": "".join("line %d of the guide\n" % i for i in range(3000)).encode(),
        "docs/deep/er/noise.bin": bytes(rng.getrandbits(8) for _ in range(5000)),
        "empty.dat": b"",
    }
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "void"))
    return files


class Builder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="builder-test.")
        self.stub = os.path.join(self.dir, "stub.exe")
        with open(self.stub, "wb") as f:
            f.write(lib.fake_stub())
        self.tree = os.path.join(self.dir, "tree")
        os.makedirs(self.tree)
        self.files = make_tree(self.tree)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def build(self, *args, source=None, out="out.exe", ok=True, env=None):
        out = self.path(out)
        if os.path.exists(out):
            os.unlink(out)
        command = [BUILDER, "--stub", self.stub, "-o", out, *args, source or self.tree]
        result = lib.run(command, env=env)
        if ok:
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as f:
                return f.read()
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(out), "a refused build left a file behind")
        return result.stderr.strip()

    def zip_with(self, command, cwd=None, name="in.zip"):
        """Runs a real Zip tool that writes self.path(name) from the tree."""
        target = self.path(name)
        subprocess.run(command(target), cwd=cwd or self.tree, check=True, capture_output=True)
        return target

    def check_readable(self, data, password=None, expected=None):
        """The file as the extractor reads it: records in file order from
        zipDataOffset, true values in every local header, and the data."""
        settings = lib.read_settings(data)
        entries, end = lib.walk_records(data, settings["zipDataOffset"])
        self.assertEqual(end, settings["eocdOffset"])
        self.assertEqual(data[end:end + 4], lib.END_RECORD_SIG)
        total = 0
        contents = {}
        for entry in entries:
            if entry["name"].endswith(b"/"):
                self.assertEqual((entry["csize"], entry["usize"], entry["crc"]), (0, 0, 0), entry["name"])
                continue
            if not entry["flags"] & 1:
                self.assertFalse(entry["flags"] & 8, "descriptor on an unencrypted entry")
            self.assertIn(entry["method"], (0, 8))
            contents[entry["name"].decode()] = lib.plain_data(entry, password)
            total += entry["usize"]
        self.assertEqual(settings["totalSize"], total)
        if expected is not None:
            self.assert_same_files(contents, expected)
        return settings, entries

    def assert_same_files(self, got, expected):
        # Names first, then each file's bytes (no diff of whole trees).
        self.assertEqual(sorted(got), sorted(expected))
        for name in expected:
            self.assertTrue(got[name] == expected[name], "%s differs" % name)

    def check_other_readers(self, out, password=None):
        unzip = lib.run(["unzip", "-t"] + (["-P", password] if password else []) + [out])
        self.assertEqual(unzip.returncode, 0, unzip.stdout + unzip.stderr)
        self.assertNotIn("extra bytes", unzip.stdout + unzip.stderr)
        seven = lib.run(["7zz", "t", "-tzip"] + (["-p" + password] if password else []) + [out])
        self.assertEqual(seven.returncode, 0, seven.stdout)
        self.assertIn("Everything is Ok", seven.stdout)
        self.assertEqual(lib.run(["bsdtar", "-tf", out]).returncode, 0)

    def test_folder_becomes_a_zip_every_reader_accepts(self):
        data = self.build()
        out = self.path("out.exe")
        self.check_other_readers(out)
        settings, entries = self.check_readable(data, expected=self.files)
        names = [e["name"].decode() for e in entries]
        self.assertEqual(names, sorted(names))
        self.assertIn("void/", names)
        extracted = self.path("x")
        subprocess.run(["unzip", "-q", out, "-d", extracted], check=True)
        for name, content in self.files.items():
            with open(os.path.join(extracted, name), "rb") as f:
                self.assertEqual(f.read(), content, name)
        self.assertTrue(os.path.isdir(os.path.join(extracted, "void")))

    def test_settings_block_carries_the_layout_and_the_image_crc(self):
        stub_size = len(lib.fake_stub())
        for args, from_sections, crc_present in (([], True, True), (["--crc-from-sections"], True, True),
                                                 (["--crc-from-start"], False, True),
                                                 (["--no-image-crc"], False, False)):
            data = self.build("--folder", "C:\\Target", *args)
            s = lib.read_settings(data)
            self.assertEqual(s["headerOffset"], stub_size)
            self.assertGreater(s["zipDataOffset"], stub_size)
            self.assertEqual(data[s["zipDataOffset"]:s["zipDataOffset"] + 4], lib.LOCAL_HEADER_SIG)
            self.assertEqual(data[s["eocdOffset"]:s["eocdOffset"] + 4], lib.END_RECORD_SIG)
            self.assertEqual(s["eocdOffset"], len(data) - 22)
            self.assertEqual(s["totalSize"], sum(len(v) for v in self.files.values()))
            self.assertEqual(s["entryPoint"], lib.FAKE_ENTRY_POINT)
            self.assertEqual(s["completeMarker"], 0xFFFF)
            self.assertEqual(s["reserved44"], 8)
            self.assertEqual(s["reservedZero"], bytes(18))
            self.assertEqual(bool(s["optionFlags"] & lib.OPT_CRC_FROM_SECTIONS), from_sections)
            expected = lib.image_crc(data, s, from_sections) if crc_present else 0
            self.assertEqual(s["imageCrc"], expected, args)
        # No texts: no header; the Zip data follows the template directly.
        s = lib.read_settings(self.build())
        self.assertEqual((s["headerOffset"], s["zipDataOffset"]), (0, stub_size))

    def test_options_give_the_flags_and_header_fields(self):
        empty = [b""] * 8
        cases = [
            ([], 0, None),
            (["--overwrite"], lib.OPT_OVERWRITE, None),
            (["--unattended"], lib.OPT_UNATTENDED, None),
            (["--caption", "Acme"], lib.OPT_HEADER_CAPTION, {5: b"Acme"}),
            (["--caption-title"], lib.OPT_CAPTION_TITLE, None),
            (["--run", "setup.exe", "--args", "/q", "--install-verb"], lib.OPT_INSTALL_VERB,
             {1: b"setup.exe", 2: b"/q"}),
            (["--message", "Go?", "--buttons", "ok"], 0, {4: b"Go?"}),
            (["--message", "Go?", "--buttons", "yesno"], lib.OPT_STARTUP_BUTTONS, {4: b"Go?"}),
            (["--message", "Go?", "--buttons", "okcancel"], lib.OPT_STARTUP_BUTTONS | lib.OPT_STARTUP_OKCANCEL,
             {4: b"Go?"}),
            (["--folder", "C:\\Acme", "--about", "About\nit", "--info", "v1"], 0,
             {0: b"C:\\Acme", 6: b"About\nit", 7: b"v1"}),
        ]
        for args, flags, fields in cases:
            data = self.build(*args)
            s = lib.read_settings(data)
            self.assertEqual(s["optionFlags"], flags | lib.OPT_CRC_FROM_SECTIONS, args)
            header = lib.header_fields(data, s)
            if fields is None:
                self.assertIsNone(header, args)
            else:
                want = list(empty)
                for i, v in fields.items():
                    want[i] = v
                self.assertEqual(header, want, args)

    def test_flags_option_sets_the_word_exactly(self):
        result = lib.run([BUILDER, "--stub", self.stub, "-o", self.path("f.exe"), "--flags", "0x190802",
                          "--overwrite", "--password", "pw", self.tree])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("--flags sets the option flags exactly", result.stderr)
        with open(self.path("f.exe"), "rb") as f:
            s = lib.read_settings(f.read())
        # Exactly as given: no OPT_ENCRYPTED although every entry is encrypted.
        self.assertEqual(s["optionFlags"], 0x190802)
        self.assertEqual(s["imageCrc"], lib.image_crc(open(self.path("f.exe"), "rb").read(), s, True))

    def test_archives_from_real_tools_are_rewritten_readable(self):
        tools = {
            "zip stored": lambda t: ["zip", "-q", "-r", "-0", t, "."],
            "zip -9": lambda t: ["zip", "-q", "-r", "-9", t, "."],
            "7zz": lambda t: ["7zz", "a", "-tzip", t, "."],
            "bsdtar": lambda t: ["bsdtar", "--format", "zip", "-cf", t, "readme.txt", "docs", "empty.dat", "void"],
            "python zipfile": lambda t: [sys.executable, "-c", PYTHON_ZIP, t, "."],
            "python zipfile, unseekable": lambda t: ["sh", "-c", '"$0" -c "$1" - . > "$2"', sys.executable,
                                                     PYTHON_ZIP, t],
            "zip streamed": lambda t: ["sh", "-c", 'find . -type f | sort | zip -q -@ - > "$0"', t],
        }
        for tool, command in tools.items():
            with self.subTest(tool=tool):
                source = self.zip_with(command)
                data = self.build(source=source)
                self.check_other_readers(self.path("out.exe"))
                self.check_readable(data, expected={k: v for k, v in self.files.items()})

    def test_zip64_records_of_a_streamed_archive_are_dropped(self):
        # Info-ZIP writes standard input with Zip64 sizes in the local header.
        text = b"".join(b"%d\n" % i for i in range(5000))
        source = self.path("stdin.zip")
        with open(source, "wb") as out:
            subprocess.run(["zip", "-q", "-", "-"], input=text, stdout=out, check=True)
        with open(source, "rb") as f:
            header = f.read(lib.LOCAL_HEADER_SIZE)
            self.assertEqual(struct.unpack_from("<I", header, lib.LOCAL_COMPRESSED_SIZE)[0], lib.ZIP32_LIMIT)
        data = self.build(source=source)
        settings, entries = self.check_readable(data, expected={"-": text})
        extra_length_at = entries[0]["at"] + lib.LOCAL_EXTRA_LENGTH
        self.assertEqual(data[extra_length_at:extra_length_at + 2], b"\0\0", "extra field left")
        self.check_other_readers(self.path("out.exe"))

    def test_other_methods_are_recompressed(self):
        source = self.zip_with(lambda t: ["zip", "-q", "-r", "-Z", "bzip2", t, "."])
        self.assertTrue(any(i.compress_type == 12 for i in zipfile.ZipFile(source).infolist()))
        data = self.build(source=source)
        self.check_readable(data, expected=self.files)
        self.check_other_readers(self.path("out.exe"))

    def test_highly_compressible_files_of_any_size_pass_the_deflate_check(self):
        # Zeros just past 64 KiB (a disk image, a log of one repeated line)
        # leave output in the decoder after its last input byte: the check
        # reads it out, from libzip's streams (a folder) and Info-ZIP's.
        files = {"zeros%d.bin" % size: bytes(size) for size in (65535, 65536, 65537, 131073, 196609, 1048577)}
        files["app.log"] = b"2024-05-01 12:00:00 INFO request served in 3 ms\n" * 6000
        tree = self.path("compressible")
        os.makedirs(tree)
        for name, content in files.items():
            with open(os.path.join(tree, name), "wb") as f:
                f.write(content)
        zipped = self.zip_with(lambda t: ["zip", "-q", "-r", "-9", t, "."], cwd=tree)
        for source in (tree, zipped):
            with self.subTest(source=source):
                self.check_readable(self.build(source=source), expected=files)
                self.check_other_readers(self.path("out.exe"))

    def test_encrypted_inputs_keep_their_password_check(self):
        # Info-ZIP sets flag bit 3 (check byte from the time), 7-Zip does not
        # (check byte from the CRC): both must still open with the password.
        for tool, command, bit3 in (
                ("zip -P", lambda t: ["zip", "-q", "-r", "-P", "pw", t, "."], True),
                ("7zz ZipCrypto", lambda t: ["7zz", "a", "-tzip", "-mem=ZipCrypto", "-ppw", t, "."], False)):
            with self.subTest(tool=tool):
                data = self.build(source=self.zip_with(command))
                s, entries = self.check_readable(data, password=b"pw", expected=self.files)
                self.assertTrue(s["optionFlags"] & lib.OPT_ENCRYPTED)
                files = [e for e in entries if not e["name"].endswith(b"/")]
                self.assertTrue(all(e["flags"] & 1 for e in files))
                self.assertTrue(all(bool(e["flags"] & 8) == bit3 for e in files))
                self.check_other_readers(self.path("out.exe"), password="pw")

    def test_password_encrypts_every_file_of_a_folder(self):
        for option in (["--password", "s3cret"], ["--password-file", "pwfile"]):
            with open(self.path("pwfile"), "w") as f:
                f.write("s3cret\n")
            if option[0] == "--password-file":
                option = [option[0], self.path("pwfile")]
            data = self.build(*option)
            s, entries = self.check_readable(data, password=b"s3cret", expected=self.files)
            self.assertTrue(s["optionFlags"] & lib.OPT_ENCRYPTED)
            for e in entries:
                self.assertEqual(bool(e["flags"] & 1), not e["name"].endswith(b"/"), e["name"])
            self.check_other_readers(self.path("out.exe"), password="s3cret")
        # Without a password nothing is marked encrypted.
        self.assertFalse(lib.read_settings(self.build())["optionFlags"] & lib.OPT_ENCRYPTED)

    def hostile_zip(self, name, data=b"x", **kwargs):
        target = self.path("hostile%d.zip" % len(os.listdir(self.dir)))
        with zipfile.ZipFile(target, "w", **kwargs) as z:
            z.writestr(zipfile.ZipInfo(name), data)
        return target

    def test_refuses_what_the_extractor_cannot_read(self):
        long_name = "n" * 201
        cases = [
            (self.hostile_zip("../x"), [], 'entry "../x": name climbs out of the folder (\'..\')'),
            (self.hostile_zip("a/../../x"), [], 'entry "a/../../x": name climbs out of the folder (\'..\')'),
            (self.hostile_zip("C:x"), [], 'entry "C:x": name contains \':\' (a drive or stream name)'),
            (self.hostile_zip("\\\\server\\share\\x"), [],
             'entry "\\\\server\\share\\x": absolute name (starts with a separator)'),
            (self.hostile_zip(long_name), [], 'entry "%s": name of 201 bytes; the extractor reads at most 200'
             % long_name),
            (self.path("tree/readme.txt"), [], "not a Zip archive (no end-of-central-directory record)"),
            (self.tree, ["--folder", "F" * 261], "--folder: 261 characters; the extractor holds at most 260"),
            (self.tree, ["--caption", "C" * 65], "--caption: 65 characters; the extractor holds at most 64"),
            (self.tree, ["--password", "p" * 255], "--password: the extractor takes passwords of at most 254 "
             "characters"),
            (self.hostile_zip("ok.txt"), ["--password", "pw"],
             "--password encrypts a folder input; a Zip input keeps its own encryption"),
            (self.path("missing"), [], "no such file or folder"),
            (self.tree, ["--password", ""], "--password: empty password"),
            (self.tree, ["--span", "99999999999999", "--disks", self.path("d")], "--span: too large"),
        ]
        for source, args, message in cases:
            with self.subTest(message=message):
                error = self.build(*args, source=source, ok=False)
                self.assertTrue(error.startswith("zsfx-build: error: "), error)
                self.assertIn(message, error)

    def test_refuses_names_windows_cannot_create_or_folds_together(self):
        cases = [
            (["COM0"], 'entry "COM0": name uses a reserved device name (COM0)'),
            (["docs/lpt\u00b9.txt"], 'entry "docs/lpt\u00b9.txt": name uses a reserved device name (lpt\u00b9.txt)'),
            (["CONIN$.log"], 'entry "CONIN$.log": name uses a reserved device name (CONIN$.log)'),
            (["why?.txt"], 'entry "why?.txt": name contains \'?\', which Windows does not allow in file names'),
            (["a\x01b"], 'entry "a\x01b": name contains the control character 0x01, which Windows does not allow'),
            (["x", "x."], 'entry "x.": name has a part ending in a dot or blank ("x."), which Windows drops'),
            (["dir /x"], 'entry "dir /x": name has a part ending in a dot or blank ("dir "), which Windows drops'),
            (["README", "docs/a", "readme"],
             'entries "README" and "readme" are the same file on Windows (which ignores letter case)'),
            (["docs", "Docs/a"], 'entry "Docs/a" needs a folder where entry "docs" is a file'),
        ]
        for names, message in cases:
            with self.subTest(names=names):
                source = self.path("names.zip")
                with zipfile.ZipFile(source, "w") as z:
                    for name in names:
                        z.writestr(zipfile.ZipInfo(name), b"x")
                self.assertIn(message, self.build(source=source, ok=False))
        # A folder made on a file system that tells letter case apart.
        for name in ("README.TXT", "readme.txt"):
            with open(os.path.join(self.tree, name), "wb") as f:
                f.write(name.encode())
        self.assertEqual(self.build(ok=False), 'zsfx-build: error: entries "README.TXT" and "readme.txt" are the '
                         'same file on Windows (which ignores letter case)')
        # Names marked UTF-8 fold beyond ASCII too (the extractor creates them
        # under their Unicode names).
        for name in ("README.TXT", "readme.txt"):
            os.unlink(os.path.join(self.tree, name))
        for name in ("\u00c9t\u00e9.txt", "\u00e9t\u00e9.txt"):
            with open(os.path.join(self.tree, name), "wb") as f:
                f.write(name.encode())
        self.assertEqual(self.build(ok=False), 'zsfx-build: error: entries "\u00c9t\u00e9.txt" and "\u00e9t\u00e9.txt" are '
                         'the same file on Windows (which ignores letter case)')

    def test_refuses_encryption_and_damage_it_cannot_carry(self):
        aes = self.zip_with(lambda t: ["7zz", "a", "-tzip", "-mem=AES256", "-ppw", t, "readme.txt"])
        self.assertIn('entry "readme.txt": strong or AES encryption', self.build(source=aes, ok=False))
        bz = self.zip_with(lambda t: ["zip", "-q", "-Z", "bzip2", "-P", "pw", t, "readme.txt"])
        self.assertIn('entry "readme.txt": encrypted with compression method 12', self.build(source=bz, ok=False))
        stored = self.zip_with(lambda t: ["zip", "-q", "-0", t, "readme.txt"])
        with open(stored, "r+b") as f:
            header = f.read(lib.LOCAL_HEADER_SIZE)
            name_length, extra_length = struct.unpack_from("<HH", header, lib.LOCAL_NAME_LENGTH)
            f.seek(lib.LOCAL_HEADER_SIZE + name_length + extra_length + 5)
            f.write(b"#")
        self.assertEqual(self.build(source=stored, ok=False),
                         'zsfx-build: error: entry "readme.txt": CRC mismatch (damaged entry)')
        bad_stub = self.path("bad.exe")
        with open(bad_stub, "wb") as f:
            f.write(b"MZ" + bytes(200))
        result = lib.run([BUILDER, "--stub", bad_stub, "-o", self.path("o.exe"), self.tree])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.strip(), "zsfx-build: error: stub %s: PE headers lie outside the file" % bad_stub)

    def test_links_to_files_are_packed_and_other_special_files_refused(self):
        os.symlink("readme.txt", os.path.join(self.tree, "link.txt"))
        data = self.build()
        self.check_readable(data, expected=dict(self.files, **{"link.txt": self.files["readme.txt"]}))
        for make, name in ((lambda p: os.symlink("docs", p), "dirlink"), (os.mkfifo, "pipe")):
            path = os.path.join(self.tree, name)
            make(path)
            self.assertEqual(self.build(ok=False), "zsfx-build: error: %s: not a regular file or folder" % path)
            os.unlink(path)

    def test_utf8_names_are_kept_marked_and_malformed_ones_refused(self):
        with open(os.path.join(self.tree, "caf\u00e9.txt"), "wb") as f:
            f.write(b"coffee")
        result = lib.run([BUILDER, "--stub", self.stub, "-o", self.path("u.exe"), self.tree])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        with zipfile.ZipFile(self.path("u.exe")) as z:
            self.assertEqual(z.read("caf\u00e9.txt"), b"coffee")
            self.assertTrue(z.getinfo("caf\u00e9.txt").flag_bits & lib.FLAG_UTF8)
        # A name marked UTF-8 that is not: an overlong '/' (C0 AF).
        bad = self.path("bad.zip")
        with zipfile.ZipFile(bad, "w") as z:
            z.writestr("x\u00e9\u00e9.txt", b"data")
        raw = open(bad, "rb").read().replace("x\u00e9\u00e9".encode(), b"x\xc0\xafyy")
        open(bad, "wb").write(raw)
        refused = subprocess.run([BUILDER, "--stub", self.stub, "-o", self.path("b.exe"), bad], capture_output=True)
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(refused.stderr, b'zsfx-build: error: entry "x\xc0\xafyy.txt": '
                         b"marked UTF-8, but the name is not well-formed UTF-8\n")

    def test_more_entries_than_a_zip32_directory_holds_are_refused(self):
        # Python writes Zip64 end records for 65,536 entries and more: the
        # builder reads them, and refuses what would need them in its output.
        for count, ok in ((65535, True), (65537, False)):
            source = self.path("many%d.zip" % count)
            with zipfile.ZipFile(source, "w") as z:
                for i in range(count):
                    z.writestr("f%d" % i, b"")
            if ok:
                s = lib.read_settings(self.build(source=source))
                self.assertEqual(s["totalSize"], 0)
            else:
                self.assertEqual(self.build(source=source, ok=False),
                                 "zsfx-build: error: more than 65,535 entries would need Zip64")
        # Writers without Zip64 let the 16-bit count wrap (65,537 entries
        # counted as 1): the directory is read to its end all the same, and
        # the archive refused for the same reason, never cut to one entry.
        with open(source, "rb") as f:
            data = f.read()
        end = len(data) - lib.END_RECORD_SIZE
        self.assertEqual(data[end - lib.ZIP64_LOCATOR_SIZE:end - lib.ZIP64_LOCATOR_SIZE + 4], lib.ZIP64_LOCATOR_SIG)
        zip64_at = end - lib.ZIP64_LOCATOR_SIZE - lib.ZIP64_END_RECORD_SIZE
        directory_size, directory_at = struct.unpack_from("<QQ", data, zip64_at + lib.ZIP64_END_DIRECTORY_SIZE)
        wrapped = self.path("wrapped.zip")
        with open(wrapped, "wb") as f:
            f.write(data[:zip64_at] + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 65537 & 0xFFFF, 65537 & 0xFFFF,
                                                  directory_size, directory_at, 0))
        self.assertEqual(self.build(source=wrapped, ok=False),
                         "zsfx-build: error: more than 65,535 entries would need Zip64")

    def test_an_end_record_that_miscounts_the_directory_is_refused(self):
        # The directory's size and offset say where it ends; an end record
        # that counts fewer (or more) entries than it holds is damage, not a
        # shorter archive.
        source = self.path("three.zip")
        with zipfile.ZipFile(source, "w") as z:
            for name in ("a.txt", "b.txt", "c.txt"):
                z.writestr(name, name.encode())
        with open(source, "rb") as f:
            data = bytearray(f.read())
        end = len(data) - lib.END_RECORD_SIZE
        for count, entries in ((2, "2 entries"), (1, "1 entry"), (4, "4 entries")):
            with self.subTest(count=count):
                struct.pack_into("<HH", data, end + lib.END_ENTRIES_HERE, count, count)
                miscounted = self.path("miscounted.zip")
                with open(miscounted, "wb") as f:
                    f.write(data)
                self.assertEqual(self.build(source=miscounted, ok=False), "zsfx-build: error: %s: the end record "
                                 "counts %s; the central directory holds 3" % (miscounted, entries))

    def test_locator_signatures_in_entry_bytes_are_data(self):
        # "PK 06 07" twenty bytes before the end record, where a Zip64
        # locator would stand, in the last entry's comment or extra field:
        # no Zip64 end record goes with it, and the archive is read as it is.
        def comment(info):
            info.comment = b"build 7 PK\x06\x07" + bytes(16)

        def extra(info):
            info.extra = struct.pack("<HH", 0xCAFE, 20) + b"PK\x06\x07" + bytes(16)

        for place in (comment, extra):
            with self.subTest(place=place.__name__):
                source = self.path("stray.zip")
                with zipfile.ZipFile(source, "w") as z:
                    z.writestr("readme.txt", self.files["readme.txt"])
                    info = zipfile.ZipInfo("docs/guide.txt")
                    place(info)
                    z.writestr(info, self.files["docs/guide.txt"], zipfile.ZIP_DEFLATED)
                with open(source, "rb") as f:
                    data = f.read()
                end = len(data) - lib.END_RECORD_SIZE
                self.assertEqual(data[end - lib.ZIP64_LOCATOR_SIZE:end - lib.ZIP64_LOCATOR_SIZE + 4],
                                 lib.ZIP64_LOCATOR_SIG)
                built = self.build(source=source)
                self.check_readable(built, expected={k: self.files[k] for k in ("readme.txt", "docs/guide.txt")})
                self.check_other_readers(self.path("out.exe"))

    def test_one_leading_separator_is_dropped_and_backslashes_become_slashes(self):
        for stored, written in (("/abs/x.txt", b"abs/x.txt"), ("win\\dir\\y.txt", b"win/dir/y.txt")):
            data = self.build(source=self.hostile_zip(stored))
            entries, _ = lib.walk_records(data, lib.read_settings(data)["zipDataOffset"])
            self.assertEqual([e["name"] for e in entries], [written])
            unzip = lib.run(["unzip", "-t", self.path("out.exe")])
            self.assertEqual(unzip.returncode, 0, unzip.stdout)

    def test_as_is_wraps_an_archive_unchecked_with_its_offsets_moved(self):
        source = self.hostile_zip("../escape.txt", b"outside", compression=zipfile.ZIP_DEFLATED)
        data = self.build("--as-is", source=source)
        s = lib.read_settings(data)
        with open(source, "rb") as f:
            expected = bytearray(f.read())
        # Only the two offsets move: the central header's local header offset
        # and the end record's directory offset.
        end = len(expected) - lib.END_RECORD_SIZE
        central = struct.unpack_from("<I", expected, end + lib.END_DIRECTORY_OFFSET)[0]
        struct.pack_into("<I", expected, end + lib.END_DIRECTORY_OFFSET, central + s["zipDataOffset"])
        struct.pack_into("<I", expected, central + lib.CENTRAL_LOCAL_OFFSET, s["zipDataOffset"])
        self.assertEqual(data[s["zipDataOffset"]:], bytes(expected))
        with zipfile.ZipFile(self.path("out.exe")) as z:
            (info,) = z.infolist()
            self.assertEqual(info.filename, "../escape.txt")
            self.assertEqual(info.header_offset, s["zipDataOffset"])
            self.assertEqual(z.read(info), b"outside")
        self.assertEqual(data[s["eocdOffset"]:s["eocdOffset"] + 4], lib.END_RECORD_SIG)
        self.assertEqual(s["totalSize"], 7)

    def test_progress_shows_only_on_a_terminal_for_large_inputs(self):
        big = os.path.join(self.tree, "big.bin")
        with open(big, "wb") as f:
            f.write(random.Random(1).randbytes(9 << 20))
        command = [BUILDER, "--stub", self.stub, "-o", self.path("big.exe"), self.tree]
        master, slave = pty.openpty()
        process = subprocess.Popen(command, stderr=slave, stdout=subprocess.DEVNULL)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal closed with the builder
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        self.assertEqual(process.wait(), 0, shown)
        self.assertIn(b"\rzsfx-build: writing 100%", shown)
        self.assertIn(b"zsfx-build: checking", shown)
        # Not on a terminal, or quiet, or small: nothing.
        self.assertEqual(lib.run(command).stderr, "")
        master, slave = pty.openpty()
        quiet = subprocess.run(command + ["-q"], stderr=slave, stdout=subprocess.DEVNULL)
        os.close(slave)
        os.set_blocking(master, False)
        try:
            self.assertEqual(os.read(master, 4096), b"")
        except (BlockingIOError, OSError):
            pass
        os.close(master)
        self.assertEqual(quiet.returncode, 0)

    def test_template_is_found_through_the_environment(self):
        env = dict(os.environ, ZSFX_STUB=self.stub)
        result = lib.run([BUILDER, "-o", self.path("env.exe"), self.tree], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(lib.read_settings(open(self.path("env.exe"), "rb").read())["entryPoint"], lib.FAKE_ENTRY_POINT)

    def test_real_template(self):
        stub = os.path.join(os.path.dirname(BUILDER), "..", "..", "..", "win32", "zsfx.exe")
        if not os.path.exists(stub):
            self.skipTest("no win32 tree beside the host tree")
        out = self.path("real.exe")
        result = lib.run([BUILDER, "-o", out, "--folder", "C:\\t", self.tree])
        self.assertEqual(result.returncode, 0, result.stderr)
        data = open(out, "rb").read()
        s = lib.read_settings(data)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.assertEqual(s["entryPoint"], struct.unpack_from("<I", data, pe + 40)[0])
        self.assertEqual(s["imageCrc"], lib.image_crc(data, s, True))
        self.assertEqual(s["headerOffset"], os.path.getsize(stub))
        self.check_readable(data, expected=self.files)
        self.check_other_readers(out)
        # With a real PE program in front, 7-Zip finds the archive unprompted.
        seven = lib.run(["7zz", "t", out])
        self.assertEqual(seven.returncode, 0, seven.stdout)
        self.assertIn("Type = zip", seven.stdout)


# Python's zipfile over a folder: deflated text, stored noise; to a file or,
# with "-", to an unseekable standard output (data descriptors).
PYTHON_ZIP = r"""
import os, sys, zipfile
target, root = sys.argv[1], sys.argv[2]
out = sys.stdout.buffer if target == "-" else open(target, "wb")
with zipfile.ZipFile(out, "w") as z:
    for folder, dirs, files in sorted(os.walk(root)):
        dirs.sort()
        rel = os.path.relpath(folder, root)
        if rel != ".":
            z.write(folder, rel + "/")
        for name in sorted(files):
            path = os.path.join(folder, name)
            kind = zipfile.ZIP_STORED if name.endswith(".bin") else zipfile.ZIP_DEFLATED
            z.write(path, os.path.relpath(path, root), compress_type=kind)
"""

if __name__ == "__main__":
    unittest.main(verbosity=2)
