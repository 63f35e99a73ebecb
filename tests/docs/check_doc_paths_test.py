"""The documents' paths check over a small made-up tree: what it reports
missing and what it lets pass."""
import os
import tempfile
import unittest

import check_doc_paths

TREE = ["src/engine/inflate.cpp", "src/ui/win32/meter.cpp", "tests/fuzz/walker_fuzz.cpp",
        "tools/builder/main.cpp", "docs/builder.md"]


class DocumentPaths(unittest.TestCase):
    def missing(self, readme):
        with tempfile.TemporaryDirectory() as root:
            for path in TREE:
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                open(os.path.join(root, path), "w").close()
            with open(os.path.join(root, "README.md"), "w") as out:
                out.write(readme)
            return [line.split(": ", 1)[1] for line in check_doc_paths.missing_paths(root)]

    def test_paths_that_exist_pass(self):
        self.assertEqual(self.missing(
            "See `src/engine/inflate.cpp`, ui/win32 and engine/inflate.cpp, `meter.cpp`,\n"
            "tests/fuzz/*_fuzz.cpp, tests/fuzz/regressions/<target>/ (made later),\n"
            "[the builder](docs/builder.md), build/host/tools/hostrun/zsfx-host,\n"
            "https://example.com/src/x and [a site](https://example.com/tools/y).\n"), [])

    def test_each_kind_of_missing_path_is_reported(self):
        self.assertCountEqual(self.missing(
            "`src/engine/inflate_fast.cpp` and tools/hostrun/headless_ui.cpp;\n"
            "ui/headless, `platform_host.cpp`, tests/unit/*_builder.cpp,\n"
            "tests/gone/regressions/<target>/ and [a page](docs/gone.md).\n"),
            ["src/engine/inflate_fast.cpp", "tools/hostrun/headless_ui.cpp", "src/ui/headless",
             "**/platform_host.cpp", "tests/unit/*_builder.cpp", "tests/gone/regressions/<target>/",
             "docs/gone.md"])


if __name__ == "__main__":
    unittest.main()
