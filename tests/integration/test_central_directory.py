"""The central directory is the list of record: what the program extracts
is what Zip tools (and scanners) list. An entry the directory does not list,
or lists differently, a record the walk does not know between entries, or a
directory that does not add up, ends the run with message 31 before anything
of that entry is written."""

import os
import struct
import subprocess
import zlib

from zsfx_harness import (CENTRAL_HEADER_SIG, DATA_DESCRIPTOR_SIG, END_RECORD_SIG, ENV, LOCAL_HEADER_SIG, Entry,
                          HostTestCase, build, fatal, run_host, success, tree)
from zsfx_format import DIGITAL_SIGNATURE_SIG, LOCAL_CRC, SPAN_SINGLE_MARKER_SIG

INVALID_HEADER = "Invalid ZIP header.  Possible cause: file transfer error."


def local_record(e, zero_descriptor_fields=False):
    crc, csize, usize = e.crc, len(e.payload), e.uncompressed_size
    if zero_descriptor_fields:
        crc = csize = usize = 0
    fields = struct.pack("<HHHHHIIIHH", 20, e.flags, e.method, e.dos_time, e.dos_date, crc, csize,
                         usize, len(e.name), 0)
    out = LOCAL_HEADER_SIG + fields + e.name + e.payload
    if e.descriptor:
        out += DATA_DESCRIPTOR_SIG + struct.pack("<III", e.crc, len(e.payload), e.uncompressed_size)
    return out


def central_record(e, offset, **lie):
    """A central header for e at offset; lie overrides name, crc, method,
    csize or usize."""
    name = lie.get("name", e.name)
    return CENTRAL_HEADER_SIG + struct.pack(
        "<HHHHHHIIIHHHHHII", 20, 20, e.flags, lie.get("method", e.method), e.dos_time, e.dos_date,
        lie.get("crc", e.crc), lie.get("csize", len(e.payload)),
        lie.get("usize", e.uncompressed_size), len(name), 0, 0, 0, 0, 0, offset) + name


def archive(parts, listing, count=None, zero_descriptor_fields=False):
    """parts: Entry objects (written as local entries) or raw bytes (written
    as they are). listing: (index into parts, lies) for each central header,
    in order. count: the end record's entry count, if not the true one."""
    out, offsets = bytearray(), []
    for part in parts:
        offsets.append(len(out))
        out += part if isinstance(part, bytes) else local_record(part, zero_descriptor_fields)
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

    def test_every_disagreement_with_the_directory_is_message_31(self):
        decoy, hidden = Entry("readme.txt", b"harmless"), Entry("evil.txt", b"evil payload")
        late = Entry("late.txt", b"late")
        cases = {  # label: (archive, files extracted before the refusal)
            "an entry it does not list": (archive([decoy, hidden], [(0, {})]), 1),
            "an entry listed under another name":
                (archive([decoy, hidden], [(0, {}), (1, {"name": b"other.txt"})]), 1),
            "an entry listed with another CRC":
                (archive([decoy, hidden], [(0, {}), (1, {"crc": 0x1234})]), 1),
            "an entry listed with another size":
                (archive([decoy, hidden], [(0, {}), (1, {"usize": 5})]), 1),
            "an entry listed with another method":
                (archive([decoy, hidden], [(0, {}), (1, {"method": 0})]), 1),
            "a listing at another place": (archive([decoy, hidden], [(0, {}), (0, {})]), 1),
            "a digital signature record between two entries":
                (archive([decoy, DIGITAL_SIGNATURE_SIG + bytes(18), late], [(0, {}), (2, {})]), 1),
            "a span marker in the middle, the directory listing one entry less":
                (archive([decoy, SPAN_SINGLE_MARKER_SIG, hidden], [(0, {})]), 1),
            "a listed entry the walk never meets":
                (archive([decoy], [(0, {}), (0, {"name": b"twin.txt"})]), 1),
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
                self.assertNotIn("late.txt", self.out_tree())
                if os.path.exists(self.path("out")):
                    for name in os.listdir(self.path("out")):
                        os.remove(self.path("out", name))

    def test_what_unzip_lists_is_what_is_extracted(self):
        decoy, hidden = Entry("readme.txt", b"harmless"), Entry("evil.txt", b"evil payload")
        program = self.wrapped(archive([decoy, hidden], [(0, {})]))
        listed = subprocess.run(["unzip", "-Z1", program], env=ENV, capture_output=True, text=True)
        self.assertEqual(["readme.txt"], listed.stdout.split())
        run = run_host(program, "--folder", "C:\\out", "--overwrite", "1")
        self.assertEqual([fatal(INVALID_HEADER)], run.boxes, run)
        self.assertEqual({"readme.txt": b"harmless"}, self.out_tree())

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


if __name__ == "__main__":
    import unittest
    unittest.main()
