#!/usr/bin/env python3
"""The documents' paths check: every file or folder of the source tree that
README.md and the documents under docs/ name still exists.

A path counts when it starts with one of the tree's top folders (src/,
tools/, tests/, bench/, scripts/, docs/, cmake/, sample/), and so does the
target of a Markdown link or image that is no web address (taken from the
document's own folder). A path that starts with a layer of src/ (ui/win32,
engine/inflate.cpp) is taken from src/, and a bare source file name in
backquotes (`platform_host.cpp`) must name a file somewhere in the tree.
Paths under build/ are made by the build and are not checked. A path with a wildcard (tests/fuzz/*_fuzz.cpp) must match at
least one file. A path with a placeholder (tests/fuzz/regressions/<target>/)
names something made later: the folder it would be made in must exist.

    check_doc_paths.py [ROOT]
"""
import glob
import os
import re
import sys

TOP_FOLDERS = ("src", "tools", "tests", "bench", "scripts", "docs", "cmake", "sample")
# A path: a top folder, a slash, then path characters; not the tail of a
# longer path (build/host/tools/... is a build path, not tools/...).
TREE_PATH = re.compile(r"(?<![\w./<>*-])(?:%s)/[\w./<>*+-]*" % "|".join(TOP_FOLDERS))
LAYERS = ("platform", "base", "format", "engine", "resources", "archive", "ui", "app")
LAYER_PATH = re.compile(r"(?<![\w./<>*-])(?:%s)/[\w./<>*+-]*" % "|".join(LAYERS))
SOURCE_NAME = re.compile(r"`([\w-]+\.(?:cpp|h|py))`")
MARKDOWN_LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def documents(root):
    """README.md and every document under docs/, relative to root."""
    names = ["README.md"]
    docs = os.path.join(root, "docs")
    names += ["docs/" + name for name in sorted(os.listdir(docs))
              if name.endswith((".md", ".1"))]
    return [name for name in names if os.path.isfile(os.path.join(root, name))]


def named_paths(text, document):
    """Every (line number, path relative to the root) that the text names."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.replace("\\-", "-")  # the manual page's hyphens
        for match in TREE_PATH.finditer(line):
            found.append((number, match.group(0).rstrip(".,;:")))
        for match in LAYER_PATH.finditer(line):
            found.append((number, "src/" + match.group(0).rstrip(".,;:")))
        for match in SOURCE_NAME.finditer(line):
            found.append((number, "**/" + match.group(1)))
        for match in MARKDOWN_LINK.finditer(line):
            target = match.group(1).split("#", 1)[0]
            if not target or re.match(r"[a-z]+:", target):
                continue
            joined = os.path.normpath(os.path.join(os.path.dirname(document), target))
            found.append((number, joined.replace(os.sep, "/")))
    return sorted(set(found), key=found.index)


def exists(root, path):
    placeholder = path.find("<")
    if placeholder >= 0:
        made_in = os.path.dirname(path[:placeholder].rstrip("/"))
        return os.path.isdir(os.path.join(root, made_in))
    if "*" in path:
        return bool(glob.glob(os.path.join(root, path), recursive=True))
    return os.path.exists(os.path.join(root, path))


def missing_paths(root):
    """'document:line: path' for every named path that does not exist."""
    missing = []
    for document in documents(root):
        with open(os.path.join(root, document), encoding="utf-8") as source:
            text = source.read()
        for number, path in named_paths(text, document):
            if not exists(root, path):
                missing.append("%s:%d: %s" % (document, number, path))
    return missing


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    missing = missing_paths(root)
    for line in missing:
        print("named but missing: " + line)
    if missing:
        print("docs: %d path(s) that the tree no longer has" % len(missing))
        return 1
    print("docs: every path named in README.md and docs/ exists")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
