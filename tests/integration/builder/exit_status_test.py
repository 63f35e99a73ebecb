#!/usr/bin/env python3
"""zsfx-build's exit status: one value for each kind of failure, as
docs/builder.md lists them, and never one of the command-line parser's own.

    python3 tests/integration/builder/exit_status_test.py build/host/tools/builder/zsfx-build
"""
import os
import shutil
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import builderlib as lib  # noqa: E402

BUILDER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/host/tools/builder/zsfx-build"

BUILT, REFUSED, USAGE, UNREADABLE, UNWRITABLE = 0, 1, 2, 3, 4


class ExitStatus(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="builder-status.")
        self.stub = self.path("stub.exe")
        with open(self.stub, "wb") as f:
            f.write(lib.fake_stub())
        os.makedirs(self.path("tree"))
        with open(self.path("tree", "a.txt"), "wb") as f:
            f.write(b"a")
        self.zip = self.path("in.zip")
        with zipfile.ZipFile(self.zip, "w") as z:
            z.writestr("a.txt", b"a")
        with open(self.path("not-a-template.exe"), "wb") as f:
            f.write(b"MZ" + bytes(200))
        with open(self.path("file"), "wb") as f:
            f.write(b"a file where a folder is needed")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def test_each_kind_of_failure_has_its_own_status(self):
        out = self.path("out.exe")
        tree = self.path("tree")
        cases = [
            (BUILT, ["-o", out, tree], ""),
            (BUILT, ["--help"], ""),
            (BUILT, ["--version"], ""),
            # The command line: the parser's own errors and the builder's
            # checks of option values.
            (USAGE, ["-o", out, "--bogus", tree], "--bogus"),
            (USAGE, [tree], "--output is required"),
            (USAGE, ["-o", out, "--buttons", "maybe", tree], "maybe"),
            (USAGE, ["-o", out, "--password", "a", "--password-file", self.path("file"), tree], "excludes"),
            (USAGE, ["-o", out, "--flags", "zz", tree], "--flags: not a 32-bit hexadecimal value: zz"),
            (USAGE, ["-o", out, "--folder", "F" * 261, tree], "--folder: 261 characters"),
            (USAGE, ["-o", out, "--password", "pw", self.zip], "--password encrypts a folder input"),
            (USAGE, ["-o", out, "--span", "12q", "--disks", self.path("d"), tree], "--span: not a size: 12q"),
            (USAGE, ["-o", self.dir, tree], ": is a folder"),
            # An input that is not there.
            (UNREADABLE, ["-o", out, self.path("missing")], "no such file or folder"),
            (UNREADABLE, ["-o", out, "--stub", self.path("no-stub.exe"), tree], "cannot open stub"),
            (UNREADABLE, ["-o", out, "--password-file", self.path("no-password"), tree], "cannot read"),
            # An input that is there and refused.
            (REFUSED, ["-o", out, self.path("file")], "not a Zip archive"),
            (REFUSED, ["-o", out, "--stub", self.path("not-a-template.exe"), tree], "PE headers lie outside"),
            # An output that cannot be written.
            (UNWRITABLE, ["-o", self.path("no-folder", "out.exe"), tree], "cannot create"),
            (UNWRITABLE, ["-o", self.path("S.exe"), "--span", "100k", "--disks", self.path("file", "d"), tree],
             "cannot create"),
        ]
        for status, args, message in cases:
            with self.subTest(args=args):
                if "--stub" not in args:
                    args = ["--stub", self.stub] + args
                result = lib.run([BUILDER] + args)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)
                if status == BUILT:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertFalse(os.path.exists(out), "a failed build left a file behind")
                if os.path.exists(out):
                    os.unlink(out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
