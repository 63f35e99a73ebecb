"""A disk that fills up during extraction: message 35 names the full path of
the file being written, the run ends as aborted, the partly written file is
closed and left in place, and the files written before it are intact."""

import os
import subprocess
import unittest

from zsfx_harness import HostTestCase, box, build, run_host, tree

BIG = bytes((i * 7919 + (i >> 7)) & 0xFF for i in range(300 * 1024))  # does not compress


class DiskFull(HostTestCase):
    def setUp(self):
        super().setUp()
        source = self.path("source")
        self.write_files(source, {"a.txt": b"alpha\n" * 100, "b.bin": BIG, "c.txt": b"gamma\n"})
        self.program = self.path("setup.exe")
        # From a Zip, so that the order of the entries is fixed: a, b, c.
        archive = self.path("input.zip")
        subprocess.run(["zip", "-q", "-X", archive, "a.txt", "b.bin", "c.txt"], cwd=source, check=True)
        build(archive, self.program)

    def check_full_disk(self, full, *options):
        run = run_host(self.program, "--drive", "D=" + full, "--folder", "D:\\out", "--overwrite", "1",
                       *options)
        self.assertEqual(run.status, 5, run)  # a write error or full disk
        self.assertIn(box("Error writing to D:\\out\\b.bin.  Possible cause: disk full.",
                          answer="ok (default)"), run.lines, run)
        self.assertIn("run result=2 files=1", run.lines, run)
        self.assertIn('status "Unzip Aborted"', run.lines, run)
        files = tree(os.path.join(full, "out"))
        self.assertEqual(files["a.txt"], b"alpha\n" * 100)
        self.assertLess(len(files["b.bin"]), len(BIG))
        self.assertEqual(files["b.bin"], BIG[:len(files["b.bin"])], "the partial file holds what was written")
        self.assertNotIn("c.txt", files)

    def test_a_write_limit_stops_the_run_with_message_35(self):
        full = self.path("limited")
        os.makedirs(full)
        self.check_full_disk(full, "--write-limit", str(100 * 1024))

    def test_a_small_tmpfs_fills_up(self):
        full = self.path("tmpfs")
        os.makedirs(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", full],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here (needs root)")
        self.addCleanup(subprocess.run, ["umount", full], capture_output=True)
        self.check_full_disk(full)


if __name__ == "__main__":
    unittest.main()
