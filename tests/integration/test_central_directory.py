"""The central directory is the list of record: a single-file archive is
extracted in the directory's order from the places it lists, so what the
program extracts is what Zip tools (and scanners) list. A local header that
disagrees with its listing, or a directory that does not add up, ends the
run with message 31 before anything of that entry is written; whatever lies
between the listed entries is passed over as every other tool passes it
over."""

import os
import struct
import subprocess
import zipfile

from zsfx_harness import (CENTRAL_HEADER_SIG, DATA_DESCRIPTOR_SIG, END_RECORD_SIG, ENV, LOCAL_HEADER_SIG, Entry,
                          HostTestCase, build, fatal, run_host, success, tree)
from zsfx_format import DIGITAL_SIGNATURE_SIG, DOS_ATTRIBUTE_DIRECTORY, LOCAL_CRC, SPAN_SINGLE_MARKER_SIG

INVALID_HEADER = "Invalid ZIP header.  Possible cause: file transfer error."


def local_record(e, zero_descriptor_fields=False, descriptor_signature=True):
    crc, csize, usize = e.crc, len(e.payload), e.uncompressed_size
    if zero_descriptor_fields:
        crc = csize = usize = 0
    fields = struct.pack("<HHHHHIIIHH", 20, e.flags, e.method, e.dos_time, e.dos_date, crc, csize,
                         usize, len(e.name), 0)
    out = LOCAL_HEADER_SIG + fields + e.name + e.payload
    if e.descriptor:
        out += ((DATA_DESCRIPTOR_SIG if descriptor_signature else b"") +
                struct.pack("<III", e.crc, len(e.payload), e.uncompressed_size))
    return out


def central_record(e, place, **lie):
    """A central header for e at place; lie overrides name, crc, method,
    csize, usize, attributes (the external ones) or offset."""
    name = lie.get("name", e.name)
    return CENTRAL_HEADER_SIG + struct.pack(
        "<HHHHHHIIIHHHHHII", 20, 20, e.flags, lie.get("method", e.method), e.dos_time, e.dos_date,
        lie.get("crc", e.crc), lie.get("csize", len(e.payload)),
        lie.get("usize", e.uncompressed_size), len(name), 0, 0, 0, 0, lie.get("attributes", 0),
        lie.get("offset", place)) + name


def archive(parts, listing, count=None, **local_options):
    """parts: Entry objects (written as local entries) or raw bytes (written
    as they are). listing: (index into parts, lies) for each central header,
    in order. count: the end record's entry count, if not the true one."""
    out, offsets = bytearray(), []
    for part in parts:
        offsets.append(len(out))
        out += part if isinstance(part, bytes) else local_record(part, **local_options)
    directory = b"".join(central_record(parts[i], offsets[i], **lies) for i, lies in listing)
    start = len(out)
    n = len(listing) if count is None else count
    return bytes(out + directory + END_RECORD_SIG + struct.pack("<HHHHIIH", 0, 0, n, n, len(directory),
                                                         start, 0))


class CentralDirectory(HostTestCase):
    def extract(self, zip_bytes, name="setup.exe"):
        program = self.wrapped(zip_bytes, name=name)
        return run_host(program, "--folder", "C:\\out", "--overwrite", "1")

    def out_tree(self):
        return tree(self.path("out")) if os.path.exists(self.path("out")) else {}

    def clear_out(self):
        if os.path.exists(self.path("out")):
            for name in os.listdir(self.path("out")):
                os.remove(self.path("out", name))

    def test_every_disagreement_with_the_directory_is_message_31(self):
        decoy, hidden = Entry("readme.txt", b"harmless"), Entry("evil.txt", b"evil payload")
        cases = {  # label: (archive, files extracted before the refusal)
            "an entry listed under another name":
                (archive([decoy, hidden], [(0, {}), (1, {"name": b"other.txt"})]), 1),
            "an entry listed with another CRC":
                (archive([decoy, hidden], [(0, {}), (1, {"crc": 0x1234})]), 1),
            "an entry listed with another size":
                (archive([decoy, hidden], [(0, {}), (1, {"usize": 5})]), 1),
            "an entry listed with another method":
                (archive([decoy, hidden], [(0, {}), (1, {"method": 0})]), 1),
            "a listing whose place holds no local header":
                (archive([decoy, b"padding!", hidden], [(0, {}), (2, {"offset": len(local_record(decoy))})]), 1),
            "two listings of one place": (archive([decoy, hidden], [(0, {}), (0, {"name": b"twin.txt"})]), 0),
            "a listing whose place lies inside the directory": (archive([decoy], [(0, {}), (0, {"offset": 60})]), 0),
            "an end record that counts one entry more":
                (archive([decoy, hidden], [(0, {}), (1, {})], count=3), 0),
            "an end record that counts one entry less":
                (archive([decoy, hidden], [(0, {}), (1, {})], count=1), 0),
        }
        for i, (label, (zip_bytes, files)) in enumerate(cases.items()):
            with self.subTest(label):
                run = self.extract(zip_bytes, name="c%d.exe" % i)
                self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
                self.assertEqual(["run result=2 files=%d" % files], run.runs, run)
                self.assertNotIn("evil.txt", self.out_tree())
                self.assertNotIn("twin.txt", self.out_tree())
                self.clear_out()

    def test_entries_that_share_data_are_refused(self):
        # Both local headers are true, but the second lies inside the first
        # entry's data: bytes read twice, the way overlap bombs make a small
        # file decode to gigabytes.
        second = Entry("second.bin", b"B" * 100, method=0)
        first = Entry("first.bin", local_record(second) + b"A" * 500, method=0)
        inner_offset = 30 + len(first.name)
        zip_bytes = archive([first], [(0, {})])
        directory = central_record(first, 0) + central_record(second, inner_offset)
        entries_end = len(local_record(first))
        zip_bytes = zip_bytes[:entries_end] + directory + END_RECORD_SIG + struct.pack(
            "<HHHHIIH", 0, 0, 2, 2, len(directory), entries_end, 0)
        run = self.extract(zip_bytes)
        self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
        self.assertEqual(["run result=2 files=0"], run.runs, run)
        self.assertEqual({}, self.out_tree())

    def test_only_what_the_directory_lists_is_extracted_in_its_order(self):
        decoy, hidden, late = Entry("readme.txt", b"harmless"), Entry("evil.txt", b"evil"), Entry("late.txt", b"late")
        cases = {  # label: (archive, what is extracted)
            "an entry it does not list": (archive([decoy, hidden], [(0, {})]), {"readme.txt": b"harmless"}),
            "a digital signature record between two entries":
                (archive([decoy, DIGITAL_SIGNATURE_SIG + bytes(18), late], [(0, {}), (2, {})]),
                 {"readme.txt": b"harmless", "late.txt": b"late"}),
            "a span marker in the middle and an entry it does not list":
                (archive([decoy, SPAN_SINGLE_MARKER_SIG, hidden], [(0, {})]), {"readme.txt": b"harmless"}),
            "the directory in another order than the entries":
                (archive([decoy, late], [(1, {}), (0, {})]), {"readme.txt": b"harmless", "late.txt": b"late"}),
        }
        for i, (label, (zip_bytes, files)) in enumerate(cases.items()):
            with self.subTest(label):
                program = self.wrapped(zip_bytes, name="o%d.exe" % i)
                listed = subprocess.run(["unzip", "-Z1", program], env=ENV, capture_output=True, text=True)
                self.assertEqual(sorted(files), sorted(listed.stdout.split()))
                run = run_host(program, "--folder", "C:\\out", "--overwrite", "1")
                self.assertEqual([success(len(files))], run.boxes, run)
                self.assertEqual(files, self.out_tree())
                self.clear_out()

    def test_bytes_between_records_and_descriptors_of_either_form_are_passed_over(self):
        data = b"streamed data " * 300
        a, b = Entry("a.txt", b"alpha\n" * 50), Entry("b.txt", b"beta\n")
        streamed = [Entry("stored.bin", data, method=0, descriptor=True),
                    Entry("deflated.bin", data, method=8, descriptor=True)]
        cases = {  # label: (archive, what is extracted)
            "padding before, between and after the entries":
                (archive([b"\0" * 7, a, b"\0" * 13, b, b"\0" * 100], [(1, {}), (3, {})]),
                 {"a.txt": a.data, "b.txt": b.data}),
            "a data descriptor's signature in front of the first entry":
                (archive([DATA_DESCRIPTOR_SIG, a], [(1, {})]), {"a.txt": a.data}),
            "descriptors without their signature":
                (archive(streamed, [(0, {}), (1, {})], descriptor_signature=False),
                 {"stored.bin": data, "deflated.bin": data}),
            "descriptors without their signature, zeros in the local headers":
                (archive(streamed, [(0, {}), (1, {})], descriptor_signature=False, zero_descriptor_fields=True),
                 {"stored.bin": data, "deflated.bin": data}),
        }
        for i, (label, (zip_bytes, files)) in enumerate(cases.items()):
            with self.subTest(label):
                program = self.wrapped(zip_bytes, name="g%d.exe" % i)
                # Info-ZIP's unzip finds the same entries whole (with a
                # warning for the bytes it passes over).
                tested = subprocess.run(["unzip", "-t", program], env=ENV, capture_output=True, text=True)
                self.assertIn("No errors detected", tested.stdout, tested.stdout)
                run = run_host(program, "--folder", "C:\\out", "--overwrite", "1")
                self.assertEqual([success(len(files))], run.boxes, run)
                self.assertEqual(files, self.out_tree())
                self.clear_out()

    def test_a_folder_marked_only_by_its_attribute_is_made_a_folder(self):
        folder, inside = Entry("docs", method=0), Entry("docs/a.txt", b"a")
        zip_bytes = archive([folder, inside, Entry("empty", method=0)],
                            [(0, {"attributes": DOS_ATTRIBUTE_DIRECTORY}), (1, {}), (2, {})])
        run = self.extract(zip_bytes)
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual({"docs/": None, "docs/a.txt": b"a", "empty": b""}, self.out_tree())

    def test_descriptor_entries_take_zero_sizes_and_crc_from_their_listing(self):
        data = b"streamed data " * 300
        entries = [Entry("stored.bin", data, method=0, descriptor=True),
                   Entry("deflated.bin", data, method=8, descriptor=True)]
        run = self.extract(archive(entries, [(0, {}), (1, {})], zero_descriptor_fields=True))
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual({"stored.bin": data, "deflated.bin": data}, self.out_tree())

    def test_an_archive_zip_wrote_to_a_pipe_extracts_as_it_is(self):
        # Info-ZIP zip writing to a pipe cannot go back: every local header
        # holds zeros where the CRC and sizes would be, and a descriptor
        # follows each entry's data.
        source = self.path("source")
        files = {"a.txt": b"alpha\n" * 500, "b.txt": b"beta\n"}
        self.write_files(source, files)
        zipped = subprocess.run("zip -q - a.txt b.txt | cat", shell=True, cwd=source, env=ENV,
                                capture_output=True, check=True).stdout
        self.assertEqual(0, struct.unpack_from("<I", zipped, LOCAL_CRC)[0], "zip wrote a true CRC")
        with open(self.path("streamed.zip"), "wb") as f:
            f.write(zipped)
        program = self.path("streamed.exe")
        build(self.path("streamed.zip"), program, "--as-is")
        run = run_host(program, "--folder", "C:\\out")
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual(files, self.out_tree())

    def test_offsets_counted_from_the_archive_or_the_file_both_hold(self):
        entries = [Entry("a.txt", b"a"), Entry("d/"), Entry("d/b.txt", b"b")]
        relative = archive(entries, [(0, {}), (1, {}), (2, {})])
        run = self.extract(relative, name="relative.exe")
        self.assertEqual([success(2)], run.boxes, run)
        # The builder's own files count from the start of the file.
        source = self.path("source")
        self.write_files(source, {"a.txt": b"a", "d/b.txt": b"b"})
        program = self.path("built.exe")
        build(source, program)
        run = run_host(program, "--folder", "C:\\built")
        self.assertEqual([success(2)], run.boxes, run)

    def test_a_python_zipfile_archive_with_a_gap_before_its_directory_extracts(self):
        # zipfile in append mode over a file with trailing bytes leaves them
        # between the entries and the directory.
        path = self.path("gap.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("a.txt", b"alpha " * 100)
        with open(path, "rb") as f:
            original = f.read()
        entries_end = struct.unpack_from("<I", original, len(original) - 6)[0]
        gapped = original[:entries_end] + b"\xAA" * 32 + original[entries_end:]
        fixed = bytearray(gapped)
        struct.pack_into("<I", fixed, len(fixed) - 6, entries_end + 32)
        run = self.extract(bytes(fixed))
        self.assertEqual([success(1)], run.boxes, run)
        self.assertEqual({"a.txt": b"alpha " * 100}, self.out_tree())



def with_unicode_path(name, unicode_name, data, crc_of=None):
    """A zipfile archive of one entry named name whose Unicode Path extra
    field names unicode_name, made for the name crc_of (name itself unless
    given)."""
    import io
    import zlib
    buffer = io.BytesIO()
    info = zipfile.ZipInfo(name)
    made_for = (name if crc_of is None else crc_of).encode("latin-1")
    payload = b"\x01" + struct.pack("<I", zlib.crc32(made_for)) + unicode_name.encode()
    info.extra = struct.pack("<HH", 0x7075, len(payload)) + payload
    with zipfile.ZipFile(buffer, "w") as z:
        z.writestr(info, data)
    return buffer.getvalue()


class WhatOtherToolsSee(HostTestCase):
    """Whatever other tools would list in place of the archive the program
    reads is refused at start-up, before any question and before anything
    is written; a Unicode Path field is honoured as they honour it."""

    def refused(self, program):
        folder = os.path.splitext(os.path.basename(program))[0] + "-out"
        run = run_host(program, "--folder", "C:\\" + folder, "--overwrite", "1")
        self.assertEqual([fatal(INVALID_HEADER, owner="none")], run.boxes, run)
        self.assertEqual([], run.runs, run)
        self.assertEqual("exit 4", run.lines[-1], run)
        self.assertFalse(os.path.exists(self.path(folder)))

    def decoy_zip(self):
        import io
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as z:
            z.writestr("decoy.txt", b"nothing to see")
        return buffer.getvalue()

    def test_a_decoy_other_tools_would_list_is_refused(self):
        # Made after the build, as an attacker would: the program and its
        # settings unchanged, the end record's comment now holding a second
        # archive, which other tools find first searching from the end.
        with open(self.wrapped(archive([Entry("payload.exe", b"MZ payload")], [(0, {})]), name="real.exe"),
                  "rb") as f:
            in_comment = bytearray(f.read())
        decoy = self.decoy_zip()
        struct.pack_into("<H", in_comment, len(in_comment) - 2, len(decoy))
        in_comment += decoy
        commented = self.path("decoy-in-comment.exe")
        with open(commented, "wb") as f:
            f.write(in_comment)
        # The last listing's comment ends in a Zip64 locator right before
        # the end record, which Python's zipfile and 7-Zip follow.
        entry = Entry("payload.exe", b"MZ payload")
        locator = b"PK\x06\x07" + struct.pack("<IQI", 0, 0, 1)
        listing = central_record(entry, 0)
        listing = listing[:32] + struct.pack("<H", len(locator)) + listing[34:] + locator
        local = local_record(entry)
        with_locator = local + listing + END_RECORD_SIG + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(listing),
                                                                        len(local), 0)
        cases = {
            "a second archive in the end record's comment": commented,
            "a Zip64 locator in the last comment": self.wrapped(with_locator, name="locator.exe"),
        }
        for label, program in cases.items():
            with self.subTest(label):
                self.refused(program)
        listed = subprocess.run(["unzip", "-Z1", commented], env=ENV, capture_output=True, text=True)
        self.assertEqual(["decoy.txt"], listed.stdout.split())

    def test_only_a_certificate_table_may_follow_the_end_record(self):
        program = self.wrapped(archive([Entry("a.txt", b"a")], [(0, {})]))
        with open(program, "rb") as f:
            image = bytearray(f.read())
        pe = struct.unpack_from("<I", image, 0x3C)[0]

        def variant(name, tail, table_at=None, table_size=None):
            data = bytearray(image) + tail
            if table_at is not None:
                struct.pack_into("<II", data, pe + 152, table_at, table_size)
            path = self.path(name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        padding = (-len(image)) % 8
        table = struct.pack("<IHH", 8 + 32, 0x0200, 0x0002) + b"\x30" * 32
        with self.subTest("a certificate table, aligned"):
            path = variant("signed.exe", b"\0" * padding + table, len(image) + padding, len(table))
            run = run_host(path, "--folder", "C:\\signed")
            self.assertEqual([success(1)], run.boxes, run)
        decoy = self.decoy_zip()
        cases = {
            "bytes behind the end record": variant("appended.exe", b"\0" * 64),
            "a table that does not reach the end": variant("short.exe", b"\0" * padding + table + b"\0" * 8,
                                                           len(image) + padding, len(table)),
            "a decoy archive inside the table": variant("decoy.exe", b"\0" * padding + table + decoy,
                                                        len(image) + padding, len(table) + len(decoy)),
        }
        for label, path in cases.items():
            with self.subTest(label):
                self.refused(path)

    def test_a_unicode_path_field_names_the_entry_as_other_tools_name_it(self):
        cases = {  # label: (archive, what is extracted)
            "a field made for the header's name": (with_unicode_path("a.txt", "b\u00e9.txt", b"data"),
                                                   {"b\u00e9.txt": b"data"}),
            "a field made for another name": (with_unicode_path("a.txt", "b.txt", b"data", crc_of="x.txt"),
                                              {"a.txt": b"data"}),
        }
        for i, (label, (zip_bytes, files)) in enumerate(cases.items()):
            with self.subTest(label):
                program = self.wrapped(zip_bytes, name="u%d.exe" % i)
                unzipped = self.path("unzipped%d" % i)
                subprocess.run(["unzip", "-qq", program, "-d", unzipped], env=dict(ENV, LC_ALL="C.UTF-8"),
                               capture_output=True)
                self.assertEqual(files, tree(unzipped))
                run = run_host(program, "--folder", "C:\\u%d" % i)
                self.assertEqual([success(1)], run.boxes, run)
                self.assertEqual(files, tree(self.path("u%d" % i)))
        # Every check of a name holds for the name taken from the field.
        program = self.wrapped(with_unicode_path("a.txt", "../evil.txt", b"evil"), name="climb.exe")
        run = run_host(program, "--folder", "C:\\climb")
        self.assertEqual([fatal("Can't create output file: ../evil.txt")], run.boxes, run)
        self.assertFalse(os.path.exists(self.path("evil.txt")))


if __name__ == "__main__":
    import unittest
    unittest.main()
