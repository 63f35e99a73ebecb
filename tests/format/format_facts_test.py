"""The Python suites' format facts (tests/support/zsfx_format.py) against
the C++ headers in src/format: every constant, signature tail, the
SettingsBlock marker and the SettingsBlock's field offsets must be there on
both sides with the same value.
The headers are read from src/format beside this folder, or from
ZSFX_FORMAT_DIR."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import zsfx_format  # noqa: E402

FORMAT_DIR = os.environ.get("ZSFX_FORMAT_DIR", os.path.join(HERE, "..", "..", "src", "format"))
TYPE = r"(?:u?int(?:8|16|32|64)_t|int|unsigned|size_t)"
SCALAR = re.compile(r"^\s*(?:inline\s+)?(?:constexpr|const)\s+" + TYPE + r"\s+(\w+)\s*=\s*([^;{]+);", re.M)
ARRAY = re.compile(r"^\s*(?:inline\s+)?(?:constexpr|const)\s+uint8_t\s+(\w+)\[[^\]]*\]\s*=\s*\{([^}]*)\};",
                   re.M)
STRUCT = re.compile(r"^struct\s+(\w+)\s*\{(.*?)^\};", re.M | re.S)
FIELD = re.compile(r"^\s*(u?int(?:8|16|32)_t)\s+(\w+)(?:\[(\w+)\])?;", re.M)
FIELD_SIZES = {"uint8_t": 1, "int8_t": 1, "uint16_t": 2, "int16_t": 2, "uint32_t": 4, "int32_t": 4}
# Python names drawn from a packed struct rather than a constant.
STRUCT_FACTS = {"SETTINGS_FIELDS": "SettingsBlock", "SETTINGS_BLOCK_SIZE": "SettingsBlock"}


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))


def evaluate(expression, known, structs):
    """The value of a constant's C++ initialiser: numbers (with u suffixes),
    names defined before it, arithmetic and offsetof of a packed struct."""
    expression = re.sub(r"\boffsetof\(\s*(\w+)\s*,\s*(\w+)\s*\)",
                        lambda m: str(structs[m.group(1)][0][m.group(2)]), expression)
    expression = re.sub(r"\b(0[xX][0-9a-fA-F]+|\d+)[uU]?[lL]*\b", r"\1", expression)
    return eval(expression, {"__builtins__": {}}, dict(known))


def read_headers(folder):
    """(scalars, arrays, structs) of every header in folder: name -> int,
    name -> bytes, name -> (field offsets, size)."""
    scalars, arrays, structs = {}, {}, {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".h"):
            continue
        with open(os.path.join(folder, name)) as header:
            text = strip_comments(header.read())
        for match in STRUCT.finditer(text):
            offsets, at = {}, 0
            for field in FIELD.finditer(match.group(2)):
                count = field.group(3)
                count = 1 if count is None else evaluate(count, scalars, structs)
                offsets[field.group(2)] = at
                at += FIELD_SIZES[field.group(1)] * count
            structs[match.group(1)] = (offsets, at)
        # Constants may use struct offsets, and arrays the constants, in
        # the order they are written.
        for match in sorted(list(SCALAR.finditer(text)) + list(ARRAY.finditer(text)), key=lambda m: m.start()):
            if match.re is SCALAR:
                scalars[match.group(1)] = evaluate(match.group(2), scalars, structs)
            else:
                items = [item for item in match.group(2).replace("\n", " ").split(",") if item.strip()]
                arrays[match.group(1)] = bytes(evaluate(item, scalars, structs) for item in items)
    return scalars, arrays, structs


def expected_python_facts(folder):
    """The facts as the Python module must spell them: the constants under
    their names, each signature tail whole under NAME_SIG, the marker as
    bytes, the SettingsBlock's field offsets and size."""
    scalars, arrays, structs = read_headers(folder)
    facts = dict(scalars)
    for name, value in arrays.items():
        if name.endswith("_TAIL"):
            facts[name[:-len("_TAIL")] + "_SIG"] = bytes([scalars["SIGNATURE_LEAD"]]) + value
        else:
            facts[name] = value
    offsets, size = structs["SettingsBlock"]
    facts["SETTINGS_FIELDS"] = offsets
    facts["SETTINGS_BLOCK_SIZE"] = size
    return facts


def python_facts(module):
    return {name: value for name, value in vars(module).items()
            if name.isupper() and isinstance(value, (int, bytes, dict))}


def differences(expected, actual):
    """One line for each fact missing on a side or differing."""
    lines = []
    for name in sorted(set(expected) | set(actual)):
        if name not in actual:
            lines.append("%s: in src/format, missing from zsfx_format.py" % name)
        elif name not in expected:
            lines.append("%s: in zsfx_format.py, missing from src/format" % name)
        elif expected[name] != actual[name]:
            lines.append("%s: src/format has %r, zsfx_format.py %r" % (name, expected[name], actual[name]))
    return lines


class FormatFacts(unittest.TestCase):
    def test_the_python_module_matches_the_headers(self):
        expected = expected_python_facts(FORMAT_DIR)
        # The parse itself found the facts it must compare.
        for name in ("LOCAL_HEADER_SIG", "CENTRAL_LOCAL_OFFSET", "FLAG_UTF8", "OPT_SPANNED", "SETTINGS_MARKER",
                     "HEADER_STORED_MAX"):
            self.assertIn(name, expected)
        self.assertEqual(expected["SETTINGS_BLOCK_SIZE"], 60)
        self.assertEqual(differences(expected, python_facts(zsfx_format)), [])

    def test_a_difference_on_either_side_is_reported(self):
        expected = expected_python_facts(FORMAT_DIR)
        changed = dict(expected, FLAG_DESCRIPTOR=0x4, EXTRA_ONLY_IN_PYTHON=1)
        del changed["END_RECORD_SIG"]
        changed["SETTINGS_FIELDS"] = dict(expected["SETTINGS_FIELDS"], entryPoint=56)
        self.assertEqual(differences(expected, changed), [
            "END_RECORD_SIG: in src/format, missing from zsfx_format.py",
            "EXTRA_ONLY_IN_PYTHON: in zsfx_format.py, missing from src/format",
            "FLAG_DESCRIPTOR: src/format has 8, zsfx_format.py 4",
            "SETTINGS_FIELDS: src/format has %r, zsfx_format.py %r" % (expected["SETTINGS_FIELDS"],
                                                                       changed["SETTINGS_FIELDS"]),
        ])


if __name__ == "__main__":
    unittest.main()
