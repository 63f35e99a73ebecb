"""Exit codes over the host front end: every way a run can end, and the code
a caller sees for it (docs/exit-codes.md). The front end ends with the
program's own exit code and prints it as the transcript's last line."""

import os
import struct
import unittest
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from zip_crypto import Cipher  # noqa: E402
from zsfx_harness import (OPT_ENCRYPTED, Entry, HostTestCase, build, make_zip, run_host,
                          spanned_set)

OUT = "C:\\out"

SUCCESS, CANCELLED, DAMAGED_PROGRAM, PASSWORD, DAMAGED_ARCHIVE = 0, 1, 2, 3, 4
WRITE_FAILED, NAME_REFUSED, COMMAND_FAILED, USAGE, OTHER = 5, 6, 7, 8, 9


def encrypted_entry(name, data, password, header=bytes(range(11))):
    """A stored entry under traditional Zip encryption, made deterministic:
    the 12-byte header is fixed, its last byte the CRC's high byte."""
    crc = zlib.crc32(data)
    raw = Cipher(password).encrypt(header + bytes([crc >> 24]) + data)
    return Entry(name, data, method=0, flags=1, crc=crc, raw=raw)


class ExitCodes(HostTestCase):
    def built(self, files, *options, name="setup.exe"):
        source = self.path("source-" + name)
        self.write_files(source, files)
        program = self.path(name)
        build(source, program, *options)
        return program

    def assertEnds(self, run, code):
        """The whole code in the transcript; a POSIX exit status keeps its
        low 8 bits."""
        self.assertEqual(run.lines[-1], "exit %d" % code, run)
        self.assertEqual(run.status, code & 0xFF, run)

    def test_the_user_ending_it_is_cancelled(self):
        program = self.built({"a.txt": b"new"})
        self.write_files(self.path("out"), {"a.txt": b"old"})
        locked = self.wrapped([encrypted_entry("s.txt", b"secret", "right")], name="locked.exe",
                              set_flags=OPT_ENCRYPTED)
        cases = [
            ("close without a run", program, ["--press", "0"]),
            ("cancel at the overwrite question", program, ["--overwrite", "0", "--answers", "cancel"]),
            ("yes to the abort question", program, ["--overwrite", "1", "--abort-at", "1", "--answers", "yes"]),
            ("cancel at the password dialog", locked, []),
        ]
        for label, chosen, options in cases:
            with self.subTest(label):
                self.assertEnds(run_host(chosen, "--folder", OUT, *options), CANCELLED)

    def test_giving_up_at_a_disk_prompt_is_cancelled(self):
        archive = make_zip([Entry("big.bin", bytes(range(256)) * 40, method=0)])
        disks = spanned_set(self.base_program(), archive, [3000], self.path("set"), True)
        run = run_host(os.path.join(disks[0], "SETUP.EXE"), "--drive", "A=%s,floppy" % disks[0],
                       "--drive", "C=" + self.work, "--module", "A:\\SETUP.EXE", "--folder", OUT,
                       "--answers", "cancel")
        self.assertIn("Please insert disk 2", run.boxes[0], run)
        self.assertEnds(run, CANCELLED)

    def test_a_whole_run_is_success_and_a_second_one_decides(self):
        program = self.built({"a.txt": b"a"})
        self.assertEnds(run_host(program, "--folder", OUT), SUCCESS)
        # A successful first run, then a second one cancelled at the question.
        run = run_host(program, "--folder", OUT, "--press", "2", "--overwrite", "0",
                       "--answers", "ok,cancel")
        self.assertEnds(run, CANCELLED)

    def test_each_failure_ends_with_the_code_of_its_class(self):
        data = b"".join(b"line %d\n" % i for i in range(500))
        good = make_zip([Entry("a.txt", data, method=8)])
        cut = good[:len(good) // 2]
        crc_damage = make_zip([Entry("a.txt", data, method=8, crc=zlib.crc32(data) ^ 1)])
        header_damage = bytearray(good)
        header_damage[0:4] = b"PK\x09\x09"
        cases = [
            ("no password", [encrypted_entry("s.txt", b"secret", "right")], [], PASSWORD),
            ("wrong password", [encrypted_entry("s.txt", b"secret", "right")],
             ["--password", "wrong"], PASSWORD),
            ("invalid header (31)", bytes(header_damage), [], DAMAGED_ARCHIVE),
            ("bad CRC (30)", crc_damage, [], DAMAGED_ARCHIVE),
            ("read error (36)", cut, [], DAMAGED_ARCHIVE),
            ("unsupported method (29)", [Entry("a.txt", b"abc", method=12, raw=b"xyz")], [], DAMAGED_ARCHIVE),
            ("name climbing out (28)", [Entry("../evil.txt", b"x", method=0)], [], NAME_REFUSED),
            ("name over 200 bytes (50)", [Entry("n" * 201, b"x", method=0)], [], NAME_REFUSED),
            ("full disk (35)", good, ["--write-limit", "100"], WRITE_FAILED),
            ("drive that does not exist (45)", good, ["--folder", "Q:\\out"], USAGE),
        ]
        for label, archive, options, code in cases:
            with self.subTest(label):
                program = self.wrapped(archive, name="case.exe")
                run = run_host(program, "--folder", OUT, "--overwrite", "1", *options)
                self.assertEnds(run, code)

    def test_what_the_folder_refuses_is_a_write_failure(self):
        program = self.built({"a.txt": b"a", "d/b.txt": b"b"})
        self.write_files(self.work, {"file-not-folder": b"x"})
        os.makedirs(self.path("out", "a.txt"))  # a folder where the file goes
        for label, folder in (("output file (28)", OUT), ("folder (32)", "C:\\file-not-folder\\sub")):
            with self.subTest(label):
                run = run_host(program, "--folder", folder, "--overwrite", "1")
                self.assertEnds(run, WRITE_FAILED)

    def test_a_command_that_cannot_be_started(self):
        files = {"a.txt": b"a", "data.xyz": b"x"}
        for label, command in (("no program for its type (46)", "data.xyz"),
                               ("missing (14)", "missing.exe")):
            with self.subTest(label):
                program = self.built(files, "--run", command, name=command + ".exe")
                run = run_host(program, "--folder", OUT)
                self.assertEnds(run, COMMAND_FAILED)

    def test_a_damaged_program_and_too_little_memory(self):
        program = self.built({"a.txt": b"a"})
        self.assertEnds(run_host(program, "--fail-allocation", "1"), DAMAGED_PROGRAM)
        # The MainDialog's template copy: nothing is shown, the program ends.
        self.assertEnds(run_host(program, "--fail-size", "1024"), OTHER)


class WaitedCommand(HostTestCase):
    """--wait: the command's exit code becomes the program's; 1 to 10, the
    program's own codes, become 1001 to 1010."""

    assertEnds = ExitCodes.assertEnds

    def test_the_command_code_is_passed_on(self):
        source = self.path("source")
        self.write_files(source, {"a.txt": b"a", "setup.exe": b"MZ"})
        waiting = self.path("waiting.exe")
        build(source, waiting, "--run", "setup.exe", "--wait")
        plain = self.path("plain.exe")
        build(source, plain, "--run", "setup.exe")
        for command, code in ((0, 0), (1, 1001), (9, 1009), (10, 1010), (11, 11), (3010, 3010)):
            with self.subTest(command=command):
                run = run_host(waiting, "--folder", OUT, "--command-exit", str(command))
                self.assertIn("waited for the command: exit %d" % command, run.lines, run)
                self.assertEnds(run, code)
        # Without --wait the command is not waited for.
        run = run_host(plain, "--folder", OUT, "--command-exit", "5")
        self.assertNotIn("waited", "\n".join(run.lines), run)
        self.assertEnds(run, SUCCESS)

    def test_a_command_that_cannot_start_is_not_waited_for(self):
        source = self.path("source")
        self.write_files(source, {"a.txt": b"a"})
        program = self.path("missing.exe")
        build(source, program, "--run", "missing.exe", "--wait")
        run = run_host(program, "--folder", OUT, "--command-exit", "0")
        self.assertNotIn("waited", "\n".join(run.lines), run)
        self.assertEnds(run, COMMAND_FAILED)


if __name__ == "__main__":
    unittest.main()
