#!/usr/bin/env python3
"""Writes a gzip and a brotli copy beside each named file (FILE.gz, FILE.br), at the best
compression of each, for a web server that sends a browser the copy it accepts:
    compress.py FILE...
A copy that would not be smaller than the file is not written (and an old one is removed),
so that the server sends the file itself."""
import gzip
import os
import sys

import brotli


def write_if_smaller(path, data, original):
    if len(data) < len(original):
        with open(path + ".tmp", "wb") as out:
            out.write(data)
        os.replace(path + ".tmp", path)
    elif os.path.exists(path):
        os.remove(path)


for name in sys.argv[1:]:
    with open(name, "rb") as source:
        content = source.read()
    # mtime=0: the same file gives the same bytes, build after build.
    write_if_smaller(name + ".gz", gzip.compress(content, compresslevel=9, mtime=0), content)
    write_if_smaller(name + ".br", brotli.compress(content, quality=11), content)
