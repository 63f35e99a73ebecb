#!/usr/bin/env python3
"""zsfx-build against input archives made to stall it: entries that share
their data, entries that decode to far more than they declare, and
directories that declare more than the extractor counts. Each is refused
with its reason, before the work it asks for is done; the test's own time
limit is what a stall would run into.

The archives are written here, record by record, since no Zip tool makes
them.

    python3 tests/integration/builder/hostile_test.py build/host/tools/builder/zsfx-build
"""
import bz2
import os
import shutil
import struct
import sys
import tempfile
import subprocess
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import builderlib as lib  # noqa: E402

BUILDER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/host/tools/builder/zsfx-build"

MiB = 1 << 20
GiB = 1 << 30


def zeros_deflated(mebibytes):
    """A raw deflate stream of mebibytes MiB of zeros, made in an instant: one
    MiB compressed and fully flushed (which resets the compressor, so every
    further MiB is the same bytes), repeated, then the final block."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    one = compressor.compress(bytes(MiB)) + compressor.flush(zlib.Z_FULL_FLUSH)
    return one * mebibytes + compressor.flush()


def local_header(name, method, crc, csize, usize):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x5A21, crc, csize, usize,
                       len(name), 0) + name


def central_header(name, method, crc, csize, usize, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x5A21, crc, csize, usize,
                       len(name), 0, 0, 0, 0, 0, offset) + name


def archive(locals_, centrals):
    """The bytes of locals_ (already laid out), then the central headers, then
    the end record."""
    directory = b"".join(centrals)
    return (locals_ + directory +
            struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(centrals), len(centrals), len(directory),
                        len(locals_), 0))


def one_entry(name, method, data, usize, crc=0):
    head = local_header(name, method, crc, len(data), usize)
    return archive(head + data, [central_header(name, method, crc, len(data), usize, 0)])


class Hostile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="builder-hostile.")
        self.stub = os.path.join(self.dir, "stub.exe")
        with open(self.stub, "wb") as f:
            f.write(lib.fake_stub())

    def tearDown(self):
        shutil.rmtree(self.dir)

    def refused(self, data, message):
        """Builds from data and expects exactly message, with IN standing for
        the input's path."""
        source = os.path.join(self.dir, "hostile.zip")
        with open(source, "wb") as f:
            f.write(data)
        out = os.path.join(self.dir, "out.exe")
        result = lib.run([BUILDER, "-q", "--stub", self.stub, "-o", out, source], timeout=300)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr.strip(), "zsfx-build: error: " + message.replace("IN", source))
        self.assertFalse(os.path.exists(out))

    def test_entries_sharing_one_stream_are_refused_before_any_is_decoded(self):
        # 2,000 entries over one stream that inflates to 1 GiB: checked one
        # by one, 2 TiB of inflating.
        # Each entry is sound on its own (true CRC and sizes).
        stream = zeros_deflated(1024)
        crc = 0
        for _ in range(1024):
            crc = zlib.crc32(bytes(MiB), crc)
        head = local_header(b"zeros", 8, crc, len(stream), GiB)
        centrals = [central_header(b"f%04d" % i, 8, crc, len(stream), GiB, 0) for i in range(2000)]
        data = archive(head + stream, centrals)
        self.assertLess(len(data), 1200 * 1000)
        self.refused(data, 'IN: entries "f0000" and "f0001" overlap in the file (each entry must have bytes of its own)')

    def test_an_entry_whose_data_holds_the_next_entry_is_refused(self):
        # Entry "b" lies inside the stored data of entry "a".
        inner = local_header(b"b", 0, zlib.crc32(b"bbbb"), 4, 4) + b"bbbb"
        outer = local_header(b"a", 0, zlib.crc32(inner), len(inner), len(inner))
        centrals = [central_header(b"a", 0, zlib.crc32(inner), len(inner), len(inner), 0),
                    central_header(b"b", 0, zlib.crc32(b"bbbb"), 4, 4, len(outer))]
        self.refused(archive(outer + inner, centrals),
                     'IN: entries "a" and "b" overlap in the file (each entry must have bytes of its own)')

    def test_an_entry_that_runs_into_the_directory_is_refused(self):
        # It declares 40 bytes; 10 follow before the directory.
        head = local_header(b"a", 0, 0, 40, 40)
        self.refused(archive(head + b"a" * 10, [central_header(b"a", 0, 0, 40, 40, 0)]),
                     'IN: entry "a" runs into the central directory')

    def test_entries_that_decode_past_their_declared_size_stop_there(self):
        # Each declares 1,000 bytes and decodes to 64 MiB or more: decoding
        # ends at the first byte past the declared size, whatever the method.
        bomb = bz2.compress(bytes(64 * MiB), 9)
        self.assertLess(len(bomb), 1000)
        for method, data in ((12, bomb), (8, zeros_deflated(64))):
            with self.subTest(method=method):
                self.refused(one_entry(b"bomb", method, data, 1000),
                             'entry "bomb": decodes to more than its declared 1000 bytes (damaged entry)')

    def test_a_directory_declaring_more_than_the_extractor_counts_is_refused_before_decoding(self):
        stream = zeros_deflated(1)
        layout, centrals = b"", []
        for i in range(5):
            name = b"part%d" % i
            centrals.append(central_header(name, 8, 0, len(stream), GiB, len(layout)))
            layout += local_header(name, 8, 0, len(stream), GiB) + stream
        self.refused(archive(layout, centrals), "the entries declare over 4 GiB in all; the extractor counts at most 4 GiB")


    def test_a_large_entry_in_another_method_is_recompressed_in_bounded_memory(self):
        # An honest bzip2 entry of 128 MiB: decoded and deflated again a
        # block at a time, never held whole.
        size = 128 * MiB
        data = bz2.compress(bytes(size), 9)
        crc = 0
        for _ in range(size // MiB):
            crc = zlib.crc32(bytes(MiB), crc)
        source = os.path.join(self.dir, "big.zip")
        with open(source, "wb") as f:
            f.write(one_entry(b"big", 12, data, size, crc))
        out = os.path.join(self.dir, "big.exe")
        # The peak memory of the builder alone, read in a process of its own.
        measure = ("import resource, subprocess, sys; r = subprocess.run(sys.argv[1:]); "
                   "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        result = subprocess.run([sys.executable, "-c", measure, BUILDER, "-q", "--stub", self.stub, "-o", out, source],
                                capture_output=True, text=True, timeout=300)
        status, peak_kib = map(int, result.stdout.split())
        self.assertEqual(status, 0, result.stderr)
        self.assertLess(peak_kib, size // 2 // 1024, "the builder held the decoded entry")
        with zipfile.ZipFile(out) as z, z.open("big") as entry:
            self.assertEqual(z.getinfo("big").compress_type, zipfile.ZIP_DEFLATED)
            total = 0
            while True:
                block = entry.read(MiB)
                if not block:
                    break
                self.assertEqual(block, bytes(len(block)))
                total += len(block)
        self.assertEqual(total, size)

if __name__ == "__main__":
    unittest.main(verbosity=2)
