"""Spanned sets written by zsfx-build --span, in both volume forms, read
back through the host front end."""

import os
import random
import struct
import unittest

from test_spanned import MODULE, insert
from zsfx_harness import HostTestCase, Settings, build, fatal, run_host, success, tree
from zsfx_format import (CENTRAL_COMPRESSED_SIZE, CENTRAL_CRC, CENTRAL_DISK, CENTRAL_HEADER_SIZE, CENTRAL_LOCAL_OFFSET,
                         CENTRAL_METHOD, CENTRAL_NAME_LENGTH, CENTRAL_UNCOMPRESSED_SIZE, END_ENTRIES_HERE,
                         END_RECORD_SIG, END_THIS_DISK, LOCAL_HEADER_SIG, LOCAL_HEADER_SIZE)

INVALID_HEADER = "Invalid ZIP header.  Possible cause: file transfer error."
DAMAGED_ARCHIVE = 4  # the exit code of message 31


class BuiltSets(HostTestCase):
    """Sets written by zsfx-build --span, in both volume forms."""

    def build_set(self, source, disk_size, name, *options):
        """Runs zsfx-build --span over source; returns the disks' folders in
        order, their volume files renamed to the upper-case extensions the
        program asks for."""
        disks_root = self.path("disks-" + name)
        build(source, self.path(name + ".EXE"), "--span", str(disk_size), "--disks", disks_root,
              *options)
        disks = [os.path.join(disks_root, d)
                 for d in sorted(os.listdir(disks_root), key=lambda d: int(d[4:]))]
        for disk in disks:
            for entry in os.listdir(disk):
                stem, extension = os.path.splitext(entry)
                if extension.lower() in (".exe", ".zip"):
                    os.rename(os.path.join(disk, entry),
                              os.path.join(disk, "SETUP" + extension.upper()))
        return disks

    def run_set(self, disks, folder, prompts=None):
        """Runs the set with each disk put in the drive when asked for; the
        first prompts disk prompts (default: all) are answered OK."""
        prompts = len(disks) - 1 if prompts is None else prompts
        swaps = []
        for number in range(2, len(disks) + 1):
            swaps += ["--swap-disk", "%d=%s" % (number - 1, disks[number - 1])]
        return run_host(os.path.join(disks[0], "SETUP.EXE"), "--drive",
                        "A=%s,floppy" % disks[0], "--drive", "C=" + self.work,
                        "--module", MODULE, "--folder", folder,
                        "--answers", ",".join(["ok"] * prompts), *swaps)

    def test_builder_sets_extract_across_three_disks(self):
        # Disk 1 holds the program (P bytes) and leaves 6,000 bytes for data;
        # the later disks take P + 6,000 bytes each. Random data of 2P +
        # 10,000 bytes thus needs a third disk, whatever the program's size.
        with open(self.base_program(), "rb") as f:
            program_size = Settings(f.read()).zipDataOffset
        disk_size = program_size + 6000
        rng = random.Random(7)
        files = {"a.bin": bytes(rng.getrandbits(8) for _ in range(program_size + 5000)),
                 "dir/b.txt": b"".join(b"text %d\n" % i for i in range(4000)),
                 "c.bin": bytes(rng.getrandbits(8) for _ in range(program_size + 5000))}
        source = self.path("source")
        self.write_files(source, files)
        for exe_volumes in (False, True):
            with self.subTest(exe_volumes=exe_volumes):
                form = "exe" if exe_volumes else "zip"
                disks = self.build_set(source, disk_size, "SETUP-" + form,
                                       *(["--exe-volumes"] if exe_volumes else []))
                self.assertGreaterEqual(len(disks), 3)
                run = self.run_set(disks, "C:\\out-" + form)
                self.assertEqual([insert(n) for n in range(2, len(disks) + 1)] + [success(3)],
                                 run.boxes, run)
                self.assertEqual(dict(files, **{"dir/": None}), tree(self.path("out-" + form)))

    def three_random_files(self, seed):
        """Three files of 90,000 random bytes (three disks of 150 KiB when
        spanned), written to a source folder; returns them and the folder."""
        rng = random.Random(seed)
        files = {name: bytes(rng.getrandbits(8) for _ in range(90000))
                 for name in ("one.bin", "two.bin", "three.bin")}
        source = self.path("source")
        self.write_files(source, files)
        return files, source

    def test_a_damaged_local_header_signature_ends_the_run_with_message_31(self):
        # Three stored files over three disks of 150 KiB, in both volume
        # forms. One changed byte in the signature of the second or the third
        # local header: the walk must stop there with message 31, never read
        # on through the data to the next signature and report success.
        files, source = self.three_random_files(11)
        order = sorted(files)  # the builder packs in name order
        for extension in (".ZIP", ".EXE"):
            for damaged in order[1:]:
                with self.subTest(damaged=damaged, volumes=extension):
                    label = damaged + extension
                    disks = self.build_set(source, "150k", label,
                                           *(["--exe-volumes"] if extension == ".EXE" else []))
                    disk = self.damage_signature(disks, "SETUP" + extension, damaged.encode())
                    run = self.run_set(disks, "C:\\out-" + label, prompts=disk - 1)
                    self.assertEqual(
                        [insert(n) for n in range(2, disk + 1)] +
                        [fatal("Invalid ZIP header.  Possible cause: file transfer error.")],
                        run.boxes, run)
                    before = order[:order.index(damaged)]
                    self.assertEqual(["run result=2 files=%d" % len(before)], run.runs, run)
                    self.assertEqual({name: files[name] for name in before},
                                     tree(self.path("out-" + label)))

    def test_a_directory_that_does_not_list_the_entries_met_ends_the_run_with_message_31(self):
        # The same three files over three disks, the directory whole on the
        # last one. Each edit leaves the directory well formed for a reader
        # that trusts it, but no longer the list of what the walk met: the
        # run ends with message 31 at the directory, never with success.
        files, source = self.three_random_files(13)

        def field(offset, fmt, change):
            def edit(records, index):
                record = bytearray(records[index])
                value, = struct.unpack_from(fmt, record, offset)
                struct.pack_into(fmt, record, offset, change(value))
                records[index] = bytes(record)
            return edit

        def drop(records, index):
            del records[index]

        def repeat(records, index):
            records.insert(index, records[index])

        edits = {  # label: edit of the records, list of bytes
            "another CRC": field(CENTRAL_CRC, "<I", lambda v: v ^ 1),
            "another compressed size": field(CENTRAL_COMPRESSED_SIZE, "<I", lambda v: v + 1),
            "another uncompressed size": field(CENTRAL_UNCOMPRESSED_SIZE, "<I", lambda v: v - 1),
            "another method": field(CENTRAL_METHOD, "<H", lambda v: v ^ 8),
            "another name": field(CENTRAL_HEADER_SIZE, "<B", lambda v: ord("T")),
            "another disk": field(CENTRAL_DISK, "<H", lambda v: v + 1),
            "another offset": field(CENTRAL_LOCAL_OFFSET, "<I", lambda v: v + 4),
            "a record missing": drop,
            "a record listed twice": repeat,
        }
        for extension in (".ZIP", ".EXE"):
            for label, edit in edits.items():
                with self.subTest(label, volumes=extension):
                    name = "%s%s" % (label.replace(" ", "-"), extension)
                    disks = self.build_set(source, "150k", name,
                                           *(["--exe-volumes"] if extension == ".EXE" else []))
                    self.edit_directory(os.path.join(disks[-1], "SETUP" + extension),
                                        lambda records: edit(records, 1))
                    run = self.run_set(disks, "C:\\out-" + name)
                    self.assertEqual([insert(n) for n in range(2, len(disks) + 1)] +
                                     [fatal(INVALID_HEADER)], run.boxes, run)
                    # The entries are written before the directory is reached.
                    self.assertEqual(["run result=2 files=3"], run.runs, run)
                    self.assertEqual(DAMAGED_ARCHIVE, run.status, run)

        # The check passes an untouched set, and one whose records are
        # rewritten unchanged.
        disks = self.build_set(source, "150k", "unchanged")
        self.edit_directory(os.path.join(disks[-1], "SETUP.ZIP"), lambda records: None)
        run = self.run_set(disks, "C:\\out-unchanged")
        self.assertEqual([insert(2), insert(3), success(3)], run.boxes, run)
        self.assertEqual(files, tree(self.path("out-unchanged")))

    def edit_directory(self, volume, edit):
        """Rewrites the central directory that lies whole on the volume with
        edit applied to its list of records, the end record's counts and
        size following."""
        with open(volume, "rb") as f:
            data = f.read()
        end = data.rfind(END_RECORD_SIG)
        this_disk, first_disk, count, total, size, start = struct.unpack_from("<HHHHII", data,
                                                                              end + END_THIS_DISK)
        self.assertEqual((this_disk, count), (first_disk, total), "a directory across disks")
        records, at = [], start
        for _ in range(count):
            length = CENTRAL_HEADER_SIZE + sum(struct.unpack_from("<HHH", data, at + CENTRAL_NAME_LENGTH))
            records.append(data[at:at + length])
            at += length
        self.assertEqual(end, at)
        edit(records)
        directory = b"".join(records)
        end_record = bytearray(data[end:])
        struct.pack_into("<HHI", end_record, END_ENTRIES_HERE, len(records), len(records), len(directory))
        with open(volume, "wb") as f:
            f.write(data[:start] + directory + end_record)

    def damage_signature(self, disks, volume_name, name):
        """Changes the last byte of the signature of name's local header in
        the set's volumes; returns the number of the disk that holds it."""
        for number, disk in enumerate(disks, 1):
            volume = os.path.join(disk, volume_name)
            with open(volume, "rb") as f:
                data = bytearray(f.read())
            at = data.find(LOCAL_HEADER_SIG)
            while at >= 0 and data[at + LOCAL_HEADER_SIZE:at + LOCAL_HEADER_SIZE + len(name)] != name:
                at = data.find(LOCAL_HEADER_SIG, at + 1)
            if at >= 0:
                data[at + 3] ^= 0x01
                with open(volume, "wb") as f:
                    f.write(data)
                return number
        self.fail("no local header of %r" % name)

if __name__ == "__main__":
    unittest.main()
