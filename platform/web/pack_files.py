#!/usr/bin/env python3
"""Packs files into one for the page, which unpacks them into its game folder:
    pack_files.py OUT FILE...
Each file is its name (no folder), a newline, its size in decimal, a newline, and its bytes."""
import os
import sys

out, files = sys.argv[1], sys.argv[2:]
with open(out + ".new", "wb") as pack:
    for path in sorted(files):
        with open(path, "rb") as f:
            data = f.read()
        pack.write(os.path.basename(path).encode() + b"\n" + str(len(data)).encode() + b"\n" + data)
os.replace(out + ".new", out)
