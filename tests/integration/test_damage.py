"""Fault injection: a small self-extractor damaged in every byte of its Zip
data, and cut at every length. Each result must be the right files or one
of the program's own error boxes: never a crash or sanitizer report, never
a file outside the folder, never success over a wrong file."""

import os
import shutil

from zsfx_harness import CAPTION, Entry, HostTestCase, make_zip, quote, run_host, tree

# Every box the program may show for a damaged archive: its own caption,
# error icon and OK button.
OWN_ERROR = "box caption=%s text=" % quote(CAPTION)
# Damaged program, missing password (a flag bit turned on), damaged archive,
# a file that cannot be created, a refused name.
DAMAGE_EXIT_CODES = (2, 3, 4, 5, 6)


class Damage(HostTestCase):
    def setUp(self):
        super().setUp()
        self.files = {"a.txt": b"alpha " * 30, "d/b.bin": bytes(range(200)), "c.txt": b""}
        self.archive = make_zip([Entry("a.txt", self.files["a.txt"], method=8),
                                 Entry("d/", b""),
                                 Entry("d/b.bin", self.files["d/b.bin"], method=0),
                                 Entry("c.txt", b"", method=0)])
        self.program = self.wrapped(self.archive, name="good.exe")
        with open(self.program, "rb") as f:
            self.image = f.read()[:-len(self.archive)]
        self.expected = dict(self.files, **{"d/": None})

    def check(self, archive, label):
        case = self.path("case")
        os.makedirs(case)
        try:
            program = os.path.join(case, "setup.exe")
            with open(program, "wb") as f:
                f.write(self.image + archive)
            run = run_host(program, "--folder", "C:\\out", "--overwrite", "1")
            # The exit code tells a failure: 0 only for a whole run, else
            # one of the codes of a damaged file or archive.
            self.assertEqual("exit %d" % run.status, run.lines[-1], "%s: %r" % (label, run))
            whole_run = any(line.startswith("run result=0 ") for line in run.runs)
            self.assertEqual(run.status == 0, whole_run, "%s: %r" % (label, run))
            if run.status != 0:
                self.assertIn(run.status, DAMAGE_EXIT_CODES, "%s: %r" % (label, run))
            self.assertNotIn("ERROR: AddressSanitizer", run.stderr, label)
            self.assertNotIn("runtime error", run.stderr, label)
            outside = set(tree(case)) - {"setup.exe", "out/"}
            outside = {p for p in outside if not p.startswith("out/")}
            self.assertEqual(set(), outside, label)
            if "run result=0 files=3" in run.runs:
                # A local header must agree with its listing in the central
                # directory, name included: success means the very files.
                self.assertEqual(self.expected, tree(os.path.join(case, "out")), label)
            else:
                for line in run.boxes:
                    self.assertTrue(line.startswith(OWN_ERROR), "%s: %s" % (label, line))
        finally:
            shutil.rmtree(case)

    def test_every_single_byte_change(self):
        for i in range(len(self.archive)):
            damaged = bytearray(self.archive)
            damaged[i] ^= 0xA5
            self.check(bytes(damaged), "byte %d" % i)

    def test_every_truncation(self):
        for length in range(len(self.archive)):
            self.check(self.archive[:length], "length %d" % length)
