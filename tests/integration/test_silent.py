"""Silent mode over the host front end: -silent and its words. No box is
ever shown, not even one kept back at the last moment (the transcript
records those too); every ending is told by the exit code alone."""

import os
import unittest

from zsfx_harness import Entry, HostTestCase, box, build, make_zip, run_host, tree

FILES = {"a.txt": b"new a\n", "d/b.txt": b"new b\n"}


class Silent(HostTestCase):
    def program(self, *options, name="setup.exe", files=FILES):
        source = self.path("source-" + name)
        self.write_files(source, files)
        program = self.path(name)
        build(source, program, *options)
        return program

    def silent(self, program, tail, *options):
        """Runs with the command tail; asserts that nothing was shown."""
        run = run_host(program, "--tail", tail, *options)
        shown = [line for line in run.lines if line.startswith(("box", "password dialog", "title"))]
        self.assertEqual([], shown, run)
        self.assertEqual(run.lines[-1], "exit %d" % run.status, run)
        return run

    def test_the_folder_from_the_command_line_or_the_archive(self):
        program = self.program("--folder", "C:\\from archive")
        for tail, folder in ((" -silent", "from archive"), (' -SILENT "C:\\given one"', "given one"),
                             (" /silent C:\\unquoted with blanks", "unquoted with blanks")):
            with self.subTest(tail):
                self.assertEqual(0, self.silent(program, tail).status)
                self.assertEqual(FILES, {k: v for k, v in tree(self.path(folder)).items() if v})

    def test_existing_files_follow_the_archive_or_the_word(self):
        cases = [
            # archive option, words, what a.txt holds afterwards
            ((), "-skip ", b"old a\n"),
            ((), "-overwrite ", FILES["a.txt"]),
            (("--overwrite",), "", FILES["a.txt"]),
            (("--overwrite",), "-skip ", b"old a\n"),
            ((), "-overwrite -skip ", b"old a\n"),     # the last word counts
            ((), "-skip -overwrite ", FILES["a.txt"]),
        ]
        for number, (options, words, expected) in enumerate(cases):
            with self.subTest(options=options, words=words):
                out = self.path("out%d" % number)
                self.write_files(out, {"a.txt": b"old a\n"})
                program = self.program(*options, name="p%d.exe" % number)
                run = self.silent(program, " -silent %sC:\\out%d" % (words, number))
                self.assertEqual(0, run.status, run)
                self.assertEqual(expected, tree(out)["a.txt"])
                self.assertEqual(FILES["d/b.txt"], tree(out)["d/b.txt"])

    def test_an_existing_file_without_a_word_stops_the_run_with_code_10(self):
        # An upgrade over an older setup.exe: with neither -overwrite, -skip
        # nor the archive's overwrite flag, the run stops at that entry. The
        # entries before it are written, the old file is untouched, nothing
        # behind it is written and the old setup is not started. A folder in
        # the file's place is asked about in the dialog, and so stops too.
        files = {"a.txt": b"new a\n", "setup.exe": b"MZ new", "z.txt": b"new z\n"}
        program = self.program("--run", "setup.exe", files=files)
        started = 'shell verb=none file="setup.exe" parameters=none folder="C:\\\\%s"'
        cases = [
            # folder, words, what is there before, exit code, tree afterwards
            ("stop", "", {"setup.exe": b"MZ old"}, 10,
             {"a.txt": b"new a\n", "setup.exe": b"MZ old"}),
            ("skip", "-skip ", {"setup.exe": b"MZ old"}, 0, dict(files, **{"setup.exe": b"MZ old"})),
            ("replace", "-overwrite ", {"setup.exe": b"MZ old"}, 0, files),
            ("folder", "", {"setup.exe/inside.txt": b"x"}, 10,
             {"a.txt": b"new a\n", "setup.exe/": None, "setup.exe/inside.txt": b"x"}),
        ]
        for folder, words, before, code, after in cases:
            with self.subTest(folder):
                self.write_files(self.path(folder), before)
                run = self.silent(program, " -silent %sC:\\%s" % (words, folder))
                self.assertEqual(code, run.status, run)
                self.assertEqual(after, tree(self.path(folder)))
                self.assertEqual(code == 0, started % folder in run.lines, run)
        # -auto has the MainDialog, which asks: that stays the user's answer.
        self.write_files(self.path("auto"), {"setup.exe": b"MZ old"})
        run = run_host(program, "--tail", "-auto C:\\auto", "--answers", "no")
        question = box("File C:\\auto\\setup.exe already exists.  Overwrite file?", buttons="yesnocancel",
                       icon="none", answer="no")
        self.assertIn(question, run.lines, run)
        self.assertEqual(0, run.status, run)
        self.assertEqual(b"MZ old", tree(self.path("auto"))["setup.exe"])

    def test_passwords_from_a_word_or_a_file(self):
        program = self.program("--password", "sesame")
        self.write_files(self.work, {"pw.txt": b"sesame\r\nsecond line\r\n", "bad.txt": b"nope\n"})
        cases = [
            (" -silent -password sesame C:\\w", 0),
            (' -silent -password "sesame" C:\\q', 0),
            (" -silent -passwordfile C:\\pw.txt C:\\f", 0),
            (" -silent -password wrong C:\\x", 3),
            (" -silent -passwordfile C:\\bad.txt C:\\y", 3),
            (" -silent C:\\z", 3),                      # none given
            (" -silent -passwordfile C:\\missing.txt C:\\m", 8),
        ]
        for tail, code in cases:
            with self.subTest(tail):
                self.assertEqual(code, self.silent(program, tail).status)
        self.assertEqual(FILES, {k: v for k, v in tree(self.path("f")).items() if v})

    def test_every_failure_ends_with_its_code_and_no_box(self):
        program = self.program()
        data = b"".join(b"%d\n" % i for i in range(3000))
        damaged = bytearray(make_zip([Entry("a.txt", data)]))
        damaged[0:4] = b"PK\x09\x09"
        broken = self.wrapped(bytes(damaged), name="broken.exe")
        cases = [
            (program, " -silent", [], 8),                       # no folder anywhere
            (program, " -silent -unknown C:\\out", [], 8),
            (program, " -silent C:\\" + "f" * 258, [], 8),      # 261 characters
            (program, " -silent Q:\\out", [], 8),               # no such drive
            (broken, " -silent C:\\out", [], 4),
            (self.program(name="big.exe", files={"big.bin": os.urandom(50000)}),
             " -silent C:\\full", ["--write-limit", "1000"], 5),
        ]
        for chosen, tail, options, code in cases:
            with self.subTest(tail):
                self.assertEqual(code, self.silent(chosen, tail, *options).status)

    def test_info_and_the_start_up_message_are_not_shown(self):
        program = self.program("--info", "about", "--message", "Go on?", "--buttons", "yesno")
        run = self.silent(program, " -silent C:\\x -info")
        self.assertEqual(0, run.status, run)
        self.assertTrue(os.path.isfile(self.path("x -info", "a.txt")))

    def test_the_command_runs_afterwards_and_its_failure_is_code_7(self):
        files = dict(FILES, **{"setup.exe": b"MZ", "data.xyz": b"x"})
        run = self.silent(self.program("--run", "setup.exe", "--args", "/q", name="ok.exe", files=files),
                          " -silent C:\\cmd")
        self.assertEqual(0, run.status, run)
        self.assertIn('shell verb=none file="setup.exe" parameters="/q" folder="C:\\\\cmd"', run.lines, run)
        run = self.silent(self.program("--run", "data.xyz", name="odd.exe", files=files), " -silent C:\\odd")
        self.assertEqual(7, run.status, run)


if __name__ == "__main__":
    unittest.main()
