"""Start-up through the host front end: the order of the start-up steps, seen
as the boxes each refusal shows and the steps that do not run after it."""

import struct
import unittest

from zsfx_harness import (CAPTION, SETTINGS_FIELDS, HostTestCase, Settings, box, build, image_crc, quote, run_host)

HEADER_CORRUPT = "Zorbex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
INCOMPLETE = "This is an incomplete self-extractor;\nplease re-create the file and try again."
OLD_WINDOWS = "This 32-bit self-extracting Zip file requires Windows 95, 98, NT, or 2000."
FOLDER_TOO_LONG = ("The folder given on the command line is longer than 260 characters.\n"
                   "Please choose a shorter folder.")


def reseal(image, settings):
    """Stores the SettingsBlock and the image CRC that matches it."""
    settings.store(image)
    settings.imageCrc = image_crc(image, settings)
    settings.store(image)


def startup_box(text, icon="error", answer="ok (default)", buttons="ok"):
    return box(text, buttons=buttons, icon=icon, owner="none", answer=answer)


class StartupOrder(HostTestCase):
    def program(self, *options, patch=None):
        source = self.path("source")
        self.write_files(source, {"a.txt": b"alpha\n"})
        program = self.path("setup.exe")
        build(source, program, "--info", "the info text", *options)
        if patch:
            with open(program, "rb") as f:
                image = bytearray(f.read())
            patch(image, Settings(image))
            with open(program, "wb") as f:
                f.write(image)
        return program

    def assertTranscript(self, run, expected, code):
        """The boxes, then the exit code, as the transcript's last line and
        as the front end's own exit status."""
        self.assertEqual(run.lines, expected + ["exit %d" % code], run)
        self.assertEqual(run.status, code, run)

    def test_refusals_end_start_up_in_order_with_their_own_box(self):
        def incomplete(image, settings):
            struct.pack_into("<H", image, settings.at + SETTINGS_FIELDS["completeMarker"], 0)
            reseal(image, settings)

        def entry_point(image, settings):
            struct.pack_into("<I", image, settings.at + SETTINGS_FIELDS["entryPoint"], 0x12345)
            reseal(image, settings)

        def image_byte(image, settings):
            image[0x200] ^= 0x01

        def end_record(image, settings):
            settings.eocdOffset -= 1
            reseal(image, settings)

        # Exit codes: 2 the self-extractor is damaged or incomplete, 0 the
        # information asked for was shown, 9 an unsupported Windows.
        cases = [
            ("image CRC", image_byte, [], [startup_box(HEADER_CORRUPT)], 2),
            ("end record", end_record, [], [startup_box(DAMAGED)], 2),
            # The entry point is checked before "-info", which comes before
            # the version test and the completeness test.
            ("entry point before -info", entry_point, ["--tail", "-info"], [startup_box(DAMAGED)], 2),
            ("-info before the version", incomplete, ["--version", "3", "--tail", "x -info"],
             [startup_box("the info text", icon="none")], 0),
            ("version before completeness", incomplete, ["--version", "3"],
             [startup_box(OLD_WINDOWS, icon="none")], 9),
            ("completeness", incomplete, [], [startup_box(INCOMPLETE)], 2),
            ("-info is case-sensitive", incomplete, ["--tail", "-INFO"], [startup_box(INCOMPLETE)], 2),
        ]
        for name, patch, options, boxes, code in cases:
            with self.subTest(name):
                run = run_host(self.program(patch=patch), *options)
                self.assertTranscript(run, boxes, code)

    def test_info_is_only_a_word_of_its_own(self):
        # "-info" as a whole word, between blanks or the line's ends and
        # outside quotes, shows the text and ends the program; inside a
        # folder's name or a quoted folder it is part of the folder, which
        # is extracted into.
        program = self.program()
        info = [startup_box("the info text", icon="none")]
        for tail, folder in (("-info", None), (" -info ", None), ("-auto C:\\x -info", None),
                             ('-info "C:\\unused"', None),
                             ("-auto C:\\sales-info", "sales-info"),
                             ('-auto "C:\\quoted -info"', "quoted -info"),
                             ("-auto C:\\-information", "-information"),
                             ("-auto C:\\x\\-info", "x/-info")):
            with self.subTest(tail):
                run = run_host(program, "--tail", tail)
                if folder is None:
                    self.assertTranscript(run, info, 0)
                    continue
                self.assertNotIn(info[0], run.lines, run)
                self.assertEqual(["run result=0 files=1", "exit 0"],
                                 [line for line in run.lines if line.startswith(("run", "exit", "box"))])
                with open(self.path(folder, "a.txt"), "rb") as f:
                    self.assertEqual(b"alpha\n", f.read())

    def test_a_missing_program_file_is_header_corrupt(self):
        run = run_host(self.program(), "--module", "C:\\elsewhere.exe")
        self.assertTranscript(run, [startup_box(HEADER_CORRUPT)], 2)

    def test_running_out_of_memory_at_start_up_is_header_corrupt(self):
        # The six setting strings, the image-CRC block, then the Window.
        for nth in (1, 6, 7, 8, 10):
            with self.subTest(allocation=nth):
                run = run_host(self.program(), "--fail-allocation", str(nth))
                self.assertTranscript(run, [startup_box(HEADER_CORRUPT)], 2)

    def test_the_start_up_message_answered_no_or_cancel_ends_the_program(self):
        for buttons, flag, answer in (("yesno", "yesno", "no"), ("okcancel", "okcancel", "cancel")):
            with self.subTest(buttons):
                program = self.program("--message", "Install now?", "--buttons", flag)
                run = run_host(program, "--answers", answer)
                expected = "box caption=%s text=%s buttons=%s icon=none owner=none taskmodal -> %s" % (
                    quote(CAPTION), quote("Install now?"), buttons, answer)
                self.assertTranscript(run, [expected], 1)  # cancelled

    def test_the_template_block_missing_shows_no_dialog(self):
        # Every start-up allocation but the MainDialog's template copy
        # succeeds: no dialog, and the program ends normally.
        run = run_host(self.program(), "--fail-size", "1024")
        self.assertNotIn("dialog closed", run.lines, run)
        self.assertEqual(run.lines[-1], "exit 9", run)  # not enough memory
        self.assertEqual(run.status, 9, run)

    def test_a_command_line_folder_too_long_is_refused_with_a_box(self):
        # 261 characters: the folder is not taken, unattended mode is off,
        # and a box says why the dialog waits with its own folder.
        program = self.program("--folder", "C:\\out")
        for quote_mark in ('"', ""):
            with self.subTest(quoted=bool(quote_mark)):
                folder = quote_mark + "C:\\" + "f" * 258 + quote_mark
                run = run_host(program, "--tail", "-auto " + folder, "--press", "0")
                self.assertTranscript(run, [
                    startup_box(FOLDER_TOO_LONG),
                    'title "Zorbex Self-Extractor - setup.exe"',
                    'introduction "To unzip all files in setup.exe to the specified folder press '
                    'the Unzip button."',
                    'folder "C:\\\\out"',
                    "dialog closed"], 1)  # closed without a run


if __name__ == "__main__":
    unittest.main()
