#!/usr/bin/env python3
"""zsfx-build --span: spanned sets in both volume forms, read back volume by
volume the way the extractor reads them, and their central directories
checked against the volumes.

    python3 tests/integration/builder/spanned_test.py build/host/tools/builder/zsfx-build
"""
import os
import random
import shutil
import struct
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import builderlib as lib  # noqa: E402

BUILDER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/host/tools/builder/zsfx-build"
INPUT_BLOCK = 2048  # the extractor's input refill


class Volumes:
    """The volume files of a set read in order, as the extractor opens them
    one after the other."""

    def __init__(self, volumes, start):
        self.volumes = volumes
        self.index = 0
        self.pos = start

    def read(self, count):
        data = self.volumes[self.index][self.pos:self.pos + count]
        self.pos += len(data)
        return data

    def left(self):
        return len(self.volumes[self.index]) - self.pos

    def next_volume(self):
        self.index += 1
        assert self.index < len(self.volumes), "asked for a disk beyond the set"
        self.pos = 0


def extract_like_the_extractor(volumes, start, password):
    """Walks the set as the extractor's walker does and returns
    {name: bytes}. A record signature or a 26-byte local header cut short is
    read again from the next volume's start; names, extra fields, encryption
    headers and data descriptors must be whole on the current volume; entry
    data continues across volumes. The walk ends at the first central header."""
    reader = Volumes(volumes, start)
    files = {}
    while True:
        sig = reader.read(lib.ZIP_SIGNATURE_SIZE)
        if len(sig) < lib.ZIP_SIGNATURE_SIZE:
            reader.next_volume()
            sig = reader.read(lib.ZIP_SIGNATURE_SIZE)
            assert len(sig) == lib.ZIP_SIGNATURE_SIZE, "read error 8"
        if sig == lib.CENTRAL_HEADER_SIG:
            return files
        if sig in (lib.DATA_DESCRIPTOR_SIG, lib.SPAN_SINGLE_MARKER_SIG):
            continue
        assert sig == lib.LOCAL_HEADER_SIG, "bytes %r where a record should start" % sig
        fixed = lib.LOCAL_HEADER_SIZE - lib.ZIP_SIGNATURE_SIZE
        record = reader.read(fixed)
        if len(record) < fixed:
            reader.next_volume()
            record = reader.read(fixed)
            assert len(record) == fixed, "read error 3"
        (_, flags, method, time, _, crc, csize, usize, nlen, elen) = struct.unpack("<HHHHHIIIHH", record)
        name = reader.read(nlen)
        assert len(name) == nlen, "a name split across volumes"
        assert len(reader.read(elen)) == elen, "an extra field split across volumes"
        left = csize
        raw = b""
        if flags & lib.FLAG_ENCRYPTED:
            header = reader.read(lib.ENCRYPTION_HEADER_SIZE)
            assert len(header) == lib.ENCRYPTION_HEADER_SIZE, "an encryption header split across volumes"
            raw, left = header, left - lib.ENCRYPTION_HEADER_SIZE
        while left:
            block = reader.read(min(INPUT_BLOCK, left))
            if not block:
                reader.next_volume()
                continue
            raw += block
            left -= len(block)
        if flags & lib.FLAG_DESCRIPTOR:
            assert reader.left() >= lib.DATA_DESCRIPTOR_SIZE, "a data descriptor split from its data"
            assert reader.read(lib.ZIP_SIGNATURE_SIZE) == lib.DATA_DESCRIPTOR_SIG
            reader.read(lib.DATA_DESCRIPTOR_SIZE - lib.ZIP_SIGNATURE_SIZE)
        entry = {"name": name, "flags": flags, "method": method, "time": time, "crc": crc, "data": raw}
        if name.endswith(b"/"):
            assert csize == 0 and usize == 0
            files[name.decode()] = None
        else:
            files[name.decode()] = lib.plain_data(entry, password)


def central_directory(volumes):
    """The end record of the last volume and the central headers it points
    to, read across volumes (no header is split)."""
    last = volumes[-1]
    end = last.rfind(lib.END_RECORD_SIG)
    fields = struct.unpack_from("<HHHHIIH", last, end + lib.END_THIS_DISK)
    (this_disk, central_disk, here, total, size, offset, comment) = fields
    assert this_disk == len(volumes) - 1
    headers = []
    disk, pos, read = central_disk, offset, 0
    while len(headers) < total:
        if pos >= len(volumes[disk]) or (disk == len(volumes) - 1 and pos == end):
            disk, pos = disk + 1, 0
        data = volumes[disk]
        assert data[pos:pos + lib.ZIP_SIGNATURE_SIZE] == lib.CENTRAL_HEADER_SIG
        nlen, elen, clen, start_disk = struct.unpack_from("<HHHH", data, pos + lib.CENTRAL_NAME_LENGTH)
        local = struct.unpack_from("<I", data, pos + lib.CENTRAL_LOCAL_OFFSET)[0]
        name_at = pos + lib.CENTRAL_HEADER_SIZE
        headers.append((data[name_at:name_at + nlen], start_disk, local, disk))
        pos += lib.CENTRAL_HEADER_SIZE + nlen + elen + clen
        read += lib.CENTRAL_HEADER_SIZE + nlen + elen + clen
    assert read == size
    assert here == sum(1 for h in headers if h[3] == len(volumes) - 1)
    return headers


class SpannedSets(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="builder-span.")
        self.stub = os.path.join(self.dir, "stub.exe")
        with open(self.stub, "wb") as f:
            f.write(lib.fake_stub())
        rng = random.Random(3)
        self.files = {
            "a.bin": bytes(rng.getrandbits(8) for _ in range(3000)),
            "dir/b.txt": b"".join(b"text %d\n" % i for i in range(600)),
            "dir/empty": b"",
            "c.bin": bytes(rng.getrandbits(8) for _ in range(1500)),
            "d.txt": b"small",
        }
        self.source = os.path.join(self.dir, "source")
        for name, data in self.files.items():
            path = os.path.join(self.source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def build_set(self, size, exe_volumes, *options):
        disks = os.path.join(self.dir, "disks-%d-%d" % (size, exe_volumes))
        command = [BUILDER, "--stub", self.stub, "-o", os.path.join(self.dir, "Setup.exe"),
                   "--span", str(size), "--disks", disks, *options, self.source]
        if exe_volumes:
            command.insert(-1, "--exe-volumes")
        result = lib.run(command)
        self.assertEqual(result.returncode, 0, result.stderr)
        return disks

    events = {"header moved": 0, "byte held back": 0}

    def check_set(self, disks, size, exe_volumes, password=None):
        count = len(os.listdir(disks))
        volume_name = "Setup.EXE" if exe_volumes else "Setup.ZIP"
        volumes = []
        for n in range(1, count + 1):
            folder = os.path.join(disks, "disk%d" % n)
            with open(os.path.join(folder, ".windows-label")) as f:
                self.assertEqual(f.read(), "PKBACK# %03d" % n)
            names = sorted(os.listdir(folder))
            expected = [".windows-label", volume_name]
            if n == 1 and not exe_volumes:
                expected = [".windows-label", "Setup.EXE", "Setup.ZIP"]
            self.assertEqual(names, expected)
            used = sum(os.path.getsize(os.path.join(folder, name)) for name in names if name != ".windows-label")
            self.assertLessEqual(used, size, "disk %d over the span size" % n)
            with open(os.path.join(folder, volume_name), "rb") as f:
                volumes.append(f.read())
        with open(os.path.join(disks, "disk1", "Setup.EXE"), "rb") as f:
            program = f.read()
        s = lib.read_settings(program)
        flags = lib.OPT_SPANNED | (lib.OPT_EXE_VOLUMES if exe_volumes else 0) | lib.OPT_CRC_FROM_SECTIONS
        self.assertEqual(s["optionFlags"] & ~lib.OPT_ENCRYPTED, flags)
        self.assertEqual(bool(s["optionFlags"] & lib.OPT_ENCRYPTED), password is not None)
        self.assertEqual(s["eocdOffset"], 0)
        self.assertEqual(s["totalSize"], sum(len(v) for v in self.files.values()))
        self.assertEqual(s["imageCrc"], lib.image_crc(program, s, True))
        if exe_volumes:
            start = s["zipDataOffset"]
            self.assertEqual(volumes[0][:start], program[:start])
        else:
            self.assertEqual(s["zipDataOffset"], len(program))
            self.assertEqual(volumes[0][:4], lib.DATA_DESCRIPTOR_SIG if count > 1 else lib.SPAN_SINGLE_MARKER_SIG)
            start = 0
        got = extract_like_the_extractor(volumes, start, password)
        self.assertEqual(got, dict(self.files, **{"dir/": None}))
        # The central directory names each local header's disk and offset.
        headers = central_directory(volumes)
        self.assertEqual(sorted(h[0].decode() for h in headers), sorted(got))
        for name, disk, offset, _ in headers:
            volume = volumes[disk]
            self.assertEqual(volume[offset:offset + 4], lib.LOCAL_HEADER_SIG, name)
            nlen = struct.unpack_from("<H", volume, offset + lib.LOCAL_NAME_LENGTH)[0]
            name_at = offset + lib.LOCAL_HEADER_SIZE
            self.assertEqual(volume[name_at:name_at + nlen], name)
        # What the volume ends met: a header moved whole to the next volume
        # (the volume before it ended short), or a last data byte held back
        # to travel with its descriptor.
        room = [size - (0 if exe_volumes else len(program))] + [size] * (count - 1)
        self.events["header moved"] += sum(1 for i in range(1, count) if volumes[i][:4] == lib.LOCAL_HEADER_SIG
                                           and len(volumes[i - 1]) < room[i - 1])
        self.events["byte held back"] += sum(1 for i in range(1, count) if volumes[i][1:5] == lib.DATA_DESCRIPTOR_SIG)
        return count

    def test_both_forms_at_every_alignment(self):
        # Consecutive disk sizes move every volume end across headers, data
        # and descriptors; each set must still read whole.
        program = len(lib.fake_stub())
        for exe_volumes in (False, True):
            for password in (None, b"pw"):
                counts = set()
                self.events = {"header moved": 0, "byte held back": 0}
                for size in range(program + 745, program + 785, 2):
                    with self.subTest(exe_volumes=exe_volumes, password=password, size=size):
                        options = ["--password", password.decode()] if password else []
                        disks = self.build_set(size, exe_volumes, *options)
                        counts.add(self.check_set(disks, size, exe_volumes, password))
                        shutil.rmtree(disks)
                self.assertGreater(min(counts), 3)
                self.assertGreater(self.events["header moved"], 0)
                if password:
                    self.assertGreater(self.events["byte held back"], 0, "no size met a descriptor")

    def test_a_set_that_fits_one_disk(self):
        for exe_volumes in (False, True):
            disks = self.build_set(1 << 20, exe_volumes)
            self.assertEqual(self.check_set(disks, 1 << 20, exe_volumes), 1)

    def test_disk_one_without_room_for_data_leaves_it_to_disk_two(self):
        program = len(lib.fake_stub())
        for exe_volumes in (False, True):
            disks = self.build_set(program + 20, exe_volumes)
            self.assertGreater(self.check_set(disks, program + 20, exe_volumes), 2)
            volume = "Setup.EXE" if exe_volumes else "Setup.ZIP"
            self.assertEqual(os.path.getsize(os.path.join(disks, "disk1", volume)), program if exe_volumes else 4)

    def test_zip_volumes_form_a_standard_split_archive(self):
        # Renamed NAME.z01, NAME.z02, ..., NAME.zip, the volumes of the ".ZIP"
        # form are a split archive that Info-ZIP joins and 7-Zip reads.
        program = len(lib.fake_stub())
        for password in (None, "pw"):
            disks = self.build_set(program + 1000, False, *(["--password", password] if password else []))
            count = len(os.listdir(disks))
            self.assertGreaterEqual(count, 3)
            split = os.path.join(self.dir, "split")
            os.makedirs(split)
            for n in range(1, count + 1):
                name = "Setup.zip" if n == count else "Setup.z%02d" % n
                shutil.copy(os.path.join(disks, "disk%d" % n, "Setup.ZIP"), os.path.join(split, name))
            joined = lib.run(["zip", "-s", "0", "Setup.zip", "--out", "joined.zip"], cwd=split)
            self.assertEqual(joined.returncode, 0, joined.stdout + joined.stderr)
            test = lib.run(["unzip", "-t"] + (["-P", password] if password else []) + ["joined.zip"], cwd=split)
            self.assertEqual(test.returncode, 0, test.stdout)
            seven = lib.run(["7zz", "t"] + (["-p" + password] if password else []) + ["Setup.zip"], cwd=split)
            self.assertIn("Everything is Ok", seven.stdout)
            shutil.rmtree(split)
            shutil.rmtree(disks)

    def test_disks_left_from_a_longer_set_are_reported_not_deleted(self):
        program = len(lib.fake_stub())
        disks = self.build_set(program + 2000, False)
        longer = len(os.listdir(disks))
        result = lib.run([BUILDER, "--stub", self.stub, "-o", os.path.join(self.dir, "Setup.exe"), "--span",
                          str(1 << 20), "--disks", disks, self.source])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("disk2 is left over from an earlier set", result.stderr)
        self.assertEqual(len(os.listdir(disks)), longer)
        with open(os.path.join(disks, "disk1", "Setup.ZIP"), "rb") as f:
            self.assertEqual(f.read(4), lib.SPAN_SINGLE_MARKER_SIG)

    def test_a_set_that_cannot_be_finished_leaves_nothing_behind(self):
        # An entry whose header (with a large extra field) outgrows a whole
        # disk is found only after the entries before it were written.
        source = os.path.join(self.dir, "wide.zip")
        with zipfile.ZipFile(source, "w") as z:
            z.writestr("a.bin", random.Random(5).randbytes(3000))
            wide = zipfile.ZipInfo("wide.txt")
            wide.extra = struct.pack("<HH", 0x9999, 2000) + bytes(2000)
            z.writestr(wide, b"w")
        size = len(lib.fake_stub()) + 64
        disks = os.path.join(self.dir, "failed")
        result = lib.run([BUILDER, "--stub", self.stub, "-o", os.path.join(self.dir, "Setup.exe"), "--span",
                          str(size), "--disks", disks, source])
        self.assertEqual(result.returncode, 2)  # a --span too small for the input
        self.assertEqual(result.stderr.strip(), "zsfx-build: error: --span %d is too small: the header of entry "
                         "\"wide.txt\" needs 2042 bytes on one disk" % size)
        self.assertFalse(os.path.exists(disks))

    def test_sizes_too_small_are_refused(self):
        program = len(lib.fake_stub())
        cases = [
            (program, "--span %d is too small: the program alone takes %d bytes of disk 1" % (program, program)),
            (32, "--span must be at least 64 bytes"),
            ("1x", "--span: not a size: 1x (bytes, or a number with k or M)"),
        ]
        for size, message in cases:
            result = lib.run([BUILDER, "--stub", self.stub, "-o", os.path.join(self.dir, "S.exe"), "--span",
                              str(size), "--disks", os.path.join(self.dir, "d"), self.source])
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.strip(), "zsfx-build: error: " + message)
        result = lib.run([BUILDER, "--stub", self.stub, "-o", os.path.join(self.dir, "S.exe"), "--span", "10k",
                          self.source])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("--disks", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
