"""Spanned sets over the host front end: drive A: is a floppy whose folder
the front end swaps at the disk prompts, and whose .windows-label file is
the volume label."""

import os
import random
import unittest

from zsfx_harness import (Entry, HostTestCase, box, make_zip, run_host, spanned_set, success, tree)
from zsfx_format import LOCAL_HEADER_SIG, LOCAL_HEADER_SIZE

OUT = "C:\\out"
MODULE = "A:\\SETUP.EXE"


def insert(number, answer="ok"):
    return box("Please insert disk %d in drive A:." % number, buttons="okcancel", icon="none",
               answer=answer)


def bad_label(number, answer, owner="main"):
    return box("The disk in the drive appears to be\nmissing or has an incorrect label.\n"
               "Insert disk number %d." % number, buttons="abortretryignore", icon="question",
               owner=owner, answer=answer)


class HandMadeSets(HostTestCase):
    """Sets cut by hand, so that each volume ends exactly where a case
    needs it."""

    def setUp(self):
        super().setUp()
        rng = random.Random(43)
        self.big = bytes(rng.getrandbits(8) for _ in range(10000))
        self.text = b"".join(b"line %d\n" % i for i in range(3000))
        self.entries = [Entry("big.bin", self.big, method=0),
                        Entry("docs/", b""),
                        Entry("docs/text.txt", self.text, method=8),
                        Entry("tail.txt", b"tail", method=0)]
        self.archive = make_zip(self.entries)
        self.big_data = 30 + len("big.bin")  # first byte of big.bin's data
        self.text_header = self.archive.index(LOCAL_HEADER_SIG, self.big_data + len(self.big) + LOCAL_HEADER_SIZE)
        self.text_data = self.text_header + LOCAL_HEADER_SIZE + len("docs/text.txt")
        self.expected = {"big.bin": self.big, "docs/": None, "docs/text.txt": self.text,
                         "tail.txt": b"tail"}
        self.counter = 0

    def make_set(self, cuts, exe_volumes):
        self.counter += 1
        root = self.path("set%d" % self.counter)
        return spanned_set(self.base_program(), self.archive, cuts, root, exe_volumes)

    def run_set(self, disks, *options, folder=OUT):
        return run_host(os.path.join(disks[0], "SETUP.EXE"), "--drive", "A=%s,floppy" % disks[0],
                        "--drive", "C=" + self.work, "--module", MODULE, "--folder", folder,
                        "--overwrite", "1", *options)

    def swaps(self, disks, order):
        """--swap-disk options that put disks[order[i] - 1] in the drive at box i + 1."""
        options = []
        for box_number, disk in enumerate(order, 1):
            options += ["--swap-disk", "%d=%s" % (box_number, disks[disk - 1])]
        return options

    def test_both_volume_forms_across_three_disks(self):
        cases = {  # label: cuts, each a volume end
            "inside a request": [self.big_data + 2048 + 1000, self.text_data + 700],
            "at a request boundary": [self.big_data + 4096, self.text_data + 2048],
            "between records": [self.big_data + len(self.big), self.text_header],
        }
        for exe_volumes in (False, True):
            for label, cuts in cases.items():
                with self.subTest(label, exe_volumes=exe_volumes):
                    disks = self.make_set(cuts, exe_volumes)
                    folder = "C:\\out%d" % self.counter
                    run = self.run_set(disks, "--answers", "ok,ok", *self.swaps(disks, [2, 3]),
                                       folder=folder)
                    self.assertEqual([insert(2), insert(3), success(3)], run.boxes, run)
                    self.assertEqual(["run result=0 files=3"], run.runs, run)
                    self.assertEqual(self.expected, tree(self.path("out%d" % self.counter)))

    def test_wrong_disk_is_asked_for_again_until_it_is_inserted(self):
        disks = self.make_set([self.big_data + 3000, self.text_data + 100], True)
        run = self.run_set(disks, "--answers", "ok,ok,ok", *self.swaps(disks, [3, 2, 3]))
        self.assertEqual([insert(2), insert(2), insert(3), success(3)], run.boxes, run)
        self.assertEqual(self.expected, tree(self.path("out")))

    def test_unlabelled_disk_is_taken_as_the_one_asked_for_on_ignore(self):
        disks = self.make_set([self.big_data + 3000, self.text_data + 100], False)
        os.remove(os.path.join(disks[1], ".windows-label"))
        # Disk 2 is still in the drive when disk 3 is asked for: no label
        # again, and Retry reads disk 3's.
        run = self.run_set(disks, "--answers", "ok,retry,ignore,retry",
                           *self.swaps(disks, [2, 2, 2, 3]))
        self.assertEqual([insert(2), bad_label(2, "retry"), bad_label(2, "ignore"),
                          bad_label(3, "retry"), success(3)], run.boxes, run)
        self.assertEqual(self.expected, tree(self.path("out")))

    def test_abort_at_start_up_ends_the_program_before_the_dialog(self):
        disks = self.make_set([self.big_data + 3000], False)
        os.remove(os.path.join(disks[0], ".windows-label"))
        run = self.run_set(disks, "--answers", "abort")
        self.assertEqual([bad_label(1, "abort", owner="none")], run.boxes, run)
        self.assertEqual([], run.runs, run)
        self.assertNotIn("dialog closed", run.lines, run)
        self.assertFalse(os.path.exists(self.path("out")))

    def test_cancel_at_a_disk_prompt_ends_the_run(self):
        disks = self.make_set([self.big_data + 3000, self.text_data + 100], True)
        run = self.run_set(disks, "--answers", "ok,cancel", *self.swaps(disks, [2]))
        self.assertEqual([insert(2), insert(3, "cancel")], run.boxes, run)
        self.assertEqual(["run result=2 files=1"], run.runs, run)
        self.assertEqual(self.big, tree(self.path("out"))["big.bin"])

    def test_abort_at_a_missing_label_ends_the_run(self):
        disks = self.make_set([self.big_data + 3000], False)
        os.remove(os.path.join(disks[1], ".windows-label"))
        run = self.run_set(disks, "--answers", "ok,abort", *self.swaps(disks, [2]))
        self.assertEqual([insert(2), bad_label(2, "abort")], run.boxes, run)
        self.assertEqual(["run result=2 files=0"], run.runs, run)

    def test_a_program_on_a_network_path_gets_message_4_and_ignore_goes_on(self):
        # No drive letter, so no label: disk 1 is asked for at start-up and
        # by the run, and Ignore takes the disk each time.
        disks = self.make_set([], False)
        unc = self.path("unc")
        os.makedirs(os.path.join(unc, "server"))
        os.symlink(disks[0], os.path.join(unc, "server", "share"))
        run = run_host(os.path.join(disks[0], "SETUP.EXE"), "--unc", unc,
                       "--drive", "C=" + self.work, "--module", "\\\\server\\share\\SETUP.EXE",
                       "--folder", OUT, "--answers", "ignore,ignore")
        self.assertEqual([bad_label(1, "ignore", owner="none"), bad_label(1, "ignore"), success(3)],
                         run.boxes, run)
        self.assertEqual(self.expected, tree(self.path("out")))

    def test_a_declined_entry_is_passed_over_across_disks(self):
        disks = self.make_set([self.big_data + 3000, self.big_data + 7000], False)
        self.write_files(self.path("out"), {"big.bin": b"keep me"})
        run = run_host(os.path.join(disks[0], "SETUP.EXE"), "--drive", "A=%s,floppy" % disks[0],
                       "--drive", "C=" + self.work, "--module", MODULE, "--folder", OUT,
                       "--overwrite", "0",
                       "--answers", "no,ok,ok", "--swap-disk", "2=" + disks[1],
                       "--swap-disk", "3=" + disks[2])
        question = box("File C:\\out\\big.bin already exists.  Overwrite file?",
                       buttons="yesnocancel", icon="none", answer="no")
        self.assertEqual([question, insert(2), insert(3), success(2)], run.boxes, run)
        expected = dict(self.expected, **{"big.bin": b"keep me"})
        self.assertEqual(expected, tree(self.path("out")))


if __name__ == "__main__":
    unittest.main()
