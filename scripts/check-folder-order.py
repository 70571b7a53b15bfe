#!/usr/bin/env python3
"""Checks that the folders of src/ include each other in one direction only.

Each folder may include its own files and those of folders listed before it
in LAYERS; folders of one layer may not include each other. A new folder
must be given its place here (and in the README's developer section).
usage: check-folder-order.py [SRC]"""
import os
import re
import sys

LAYERS = [
    ["util", "logging", "tags"],
    ["parallel"],
    ["cli"],
    ["types"],
    ["gff"],
    ["annotation"],
    ["bamstream"],
    ["ivlclust"],
    ["unannotated"],
    ["transcript"],
    ["type_helpers"],
    ["cluster", "header"],
    ["bam_scanner"],
    ["bin"],
]
RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.M)


def main(src):
    problems = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in RANK:
            problems.append(f"{folder}/: not placed in the folder order (scripts/check-folder-order.py)")
            continue
        for root, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp", ".h")):
                    continue
                file = os.path.join(root, name)
                with open(file, errors="replace") as text:
                    for target in INCLUDE.findall(text.read()):
                        if target == folder or target not in RANK and not os.path.isdir(os.path.join(src, target)):
                            continue
                        if RANK.get(target, len(LAYERS)) >= RANK[folder]:
                            problems.append(f"{os.path.relpath(file, src)} includes {target}/, "
                                            f"which does not come before {folder}/")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
