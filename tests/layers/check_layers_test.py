"""The layer check's rules, over small trees made for each case."""
import os
import tempfile
import unittest

import check_layers


class LayerCheckTest(unittest.TestCase):
    def tree(self, files, allowed=""):
        """A src/ tree of FILES ({path: text}) and an allow-list; the check's
        complaints over it."""
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        src = os.path.join(root.name, "src")
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as out:
                out.write(text)
        allow_list = os.path.join(root.name, "allowed.txt")
        with open(allow_list, "w") as out:
            out.write(allowed)
        return check_layers.check(src, allow_list)

    def test_downward_and_same_layer_includes_pass(self):
        self.assertEqual(self.tree({
            "base/text.h": '#include "platform/platform.h"\n',
            "platform/platform.h": "",
            "platform/win32/backend.cpp": '#include "platform/platform.h"\n',
            "engine/inflate.cpp": '#include "engine/inflate.h"\n#include "base/text.h"\n'
                                  '#include <string.h>\n#include "embedded_resources.h"\n',
            "engine/inflate.h": "",
        }), [])

    def test_upward_includes_fail_in_every_spelling(self):
        files = {
            "app/startup.h": "",
            "ui/pump.h": "",
            "engine/output_stage.cpp": '#include "app/startup.h"\n#  include "../ui/pump.h"\n',
        }
        self.assertEqual(self.tree(files), [
            "upward include: engine/output_stage.cpp -> app/startup.h (engine may not use app)",
            "upward include: engine/output_stage.cpp -> ui/pump.h (engine may not use ui)",
        ])

    def test_allow_list_holds_only_live_edges(self):
        files = {"app/startup.h": "", "engine/input_stage.cpp": '#include "app/startup.h"\n'}
        self.assertEqual(self.tree(files, "# kept for now\nengine/input_stage.cpp -> app/startup.h\n"), [])
        stale = self.tree(files, "engine/input_stage.cpp -> app/startup.h\n"
                                 "engine/inflate.cpp -> app/recovery.h\n")
        self.assertEqual(len(stale), 1)
        self.assertIn("stale allow-list entry: engine/inflate.cpp -> app/recovery.h", stale[0])

    def test_files_outside_every_layer_are_refused(self):
        self.assertEqual(self.tree({"misc/helper.cpp": '#include "base/text.h"\n', "base/text.h": ""}),
                         ["upward include: misc/helper.cpp -> base/text.h (misc/ is no layer)"])


if __name__ == "__main__":
    unittest.main()
