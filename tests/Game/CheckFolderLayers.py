#!/usr/bin/env python3
"""Fails when the includes between the folders of the game library form a loop.

  CheckFolderLayers.py SOURCE_ROOT

Reads every file under src/Game/<Folder>/ and include/Game/<Folder>/, takes
each #include of another of those folders as an arrow, prints the arrows and
any loop among them.
"""
import os
import re
import sys

root = sys.argv[1]
src = os.path.join(root, "src", "Game")
inc = os.path.join(root, "include", "Game")
folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
pattern = re.compile(r'\s*#include\s*[<"](?:Game/)?(\w+)/')
arrows = {f: set() for f in folders}
for base in (src, inc):
    for folder in folders:
        path = os.path.join(base, folder)
        if not os.path.isdir(path):
            continue
        for name in os.listdir(path):
            with open(os.path.join(path, name), errors="ignore") as text:
                for line in text:
                    m = pattern.match(line)
                    if m and m.group(1) in arrows and m.group(1) != folder:
                        arrows[folder].add(m.group(1))
for folder in folders:
    print(folder, "->", " ".join(sorted(arrows[folder])))

# Depth-first search; a folder met again on the current path closes a loop.
state = {}
path = []


def visit(folder):
    state[folder] = "open"
    path.append(folder)
    for target in sorted(arrows[folder]):
        if state.get(target) == "open":
            loop = path[path.index(target):] + [target]
            print("loop:", " -> ".join(loop))
            sys.exit(1)
        if target not in state:
            visit(target)
    path.pop()
    state[folder] = "done"


for folder in folders:
    if folder not in state:
        visit(folder)
print("no loop")
