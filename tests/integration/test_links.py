"""Links planted in the unzip folder: nothing is ever written through a
symbolic link below the folder, whether it leads to a folder or a file or
nowhere at all. The folder itself may be a link."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from zsfx_format import FLAG_UTF8  # noqa: E402
from zsfx_harness import Entry, HostTestCase, fatal, run_host, success, tree  # noqa: E402

CANT_CREATE = "Can't create output file: %s"


class Links(HostTestCase):
    def setUp(self):
        super().setUp()
        self.elsewhere = self.path("elsewhere")
        os.makedirs(self.elsewhere)
        self.write_files(self.elsewhere, {"readme.txt": b"theirs"})
        os.makedirs(self.path("out"))

    def run_entries(self, entries, name="setup.exe", folder="C:\\out"):
        program = self.wrapped([Entry("first.txt", b"first")] + entries, name=name)
        return run_host(program, "--folder", folder, "--overwrite", "1")

    def test_a_link_below_the_folder_is_refused_and_its_target_untouched(self):
        cases = {  # label: (link name in out/, where it leads, hostile entry)
            "folder link": ("docs", self.elsewhere, "docs/evil.txt"),
            "folder link, deeper": ("docs", self.elsewhere, "docs/sub/evil.txt"),
            "folder link, other case": ("docs", self.elsewhere, "DOCS/evil.txt"),
            "folder link as a directory entry": ("docs", self.elsewhere, "docs/sub/"),
            "file link": ("readme.txt", os.path.join(self.elsewhere, "readme.txt"), "readme.txt"),
            "dangling file link": ("new.txt", os.path.join(self.elsewhere, "new.txt"), "new.txt"),
            "dangling folder link": ("gone", os.path.join(self.elsewhere, "gone"), "gone/x.txt"),
        }
        for i, (label, (link, target, entry)) in enumerate(cases.items()):
            with self.subTest(label):
                before = tree(self.elsewhere)
                os.symlink(target, self.path("out", link))
                try:
                    run = self.run_entries([Entry(entry, b"evil"), Entry("never.txt", b"never")],
                                           name="l%d.exe" % i)
                    self.assertEqual([fatal(CANT_CREATE % entry)], run.boxes, run)
                    self.assertEqual(["run result=2 files=1"], run.runs, run)
                    self.assertEqual(before, tree(self.elsewhere))
                    self.assertFalse(os.path.lexists(os.path.join(self.elsewhere, "new.txt")))
                    self.assertFalse(os.path.lexists(os.path.join(self.elsewhere, "gone")))
                    self.assertFalse(os.path.exists(self.path("out", "never.txt")))
                finally:
                    for name in (link, "first.txt"):
                        if os.path.lexists(self.path("out", name)):
                            os.remove(self.path("out", name))

    def test_a_folder_named_in_the_other_encoding_is_checked_again(self):
        # "\xc3\xa9" is "\u00e9" in a name marked UTF-8 and "\u00c3\u00a9" in
        # the ANSI code page: two folders, though the bytes are the same.
        os.symlink(self.elsewhere, self.path("out", "\u00c3\u00a9"))
        before = tree(self.elsewhere)
        run = self.run_entries([Entry("\u00e9/a.txt".encode(), b"a", flags=FLAG_UTF8),
                                Entry(b"\xc3\xa9/evil.txt", b"evil"), Entry("never.txt", b"never")])
        self.assertEqual([fatal(CANT_CREATE % "\xc3\xa9/evil.txt")], run.boxes, run)
        self.assertEqual(["run result=2 files=2"], run.runs, run)
        self.assertEqual(before, tree(self.elsewhere))
        self.assertEqual(b"a", tree(self.path("out"))["\u00e9/a.txt"])

    def test_a_file_link_is_refused_before_the_overwrite_question(self):
        os.symlink(os.path.join(self.elsewhere, "readme.txt"), self.path("out", "readme.txt"))
        program = self.wrapped([Entry("readme.txt", b"evil")])
        run = run_host(program, "--folder", "C:\\out", "--overwrite", "0")
        self.assertEqual([fatal(CANT_CREATE % "readme.txt")], run.boxes, run)
        self.assertEqual({"readme.txt": b"theirs"}, tree(self.elsewhere))

    def test_the_folder_itself_may_be_a_link(self):
        os.symlink(self.elsewhere, self.path("linked"))
        run = self.run_entries([Entry("sub/inner.txt", b"inner")], folder="C:\\linked\\")
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual({"readme.txt": b"theirs", "first.txt": b"first", "sub/": None,
                          "sub/inner.txt": b"inner"}, tree(self.elsewhere))

    def test_a_link_above_the_folder_is_the_folder_s_own_business(self):
        os.symlink(self.elsewhere, self.path("linked"))
        run = self.run_entries([Entry("a/b.txt", b"b")], folder="C:\\linked\\deep")
        self.assertEqual([success(2)], run.boxes, run)
        self.assertEqual(b"b", tree(self.elsewhere)["deep/a/b.txt"])
