#!/usr/bin/python3
"""Prints what python3-pefile reads from a PE file's version resource, one
item a line, for the tests to compare with our reader:
  fixed FILEMS FILELS PRODUCTMS PRODUCTLS   (hex)
  string TABLE NAME<TAB>VALUE               (VALUE as UTF-8)
"""
import re
import sys

import pefile


def join_surrogates(text):
    # pefile decodes unit by unit and spells a surrogate pair as two \\u escapes.
    pair = re.compile(r"\\u(d[89ab][0-9a-f]{2})\\u(d[c-f][0-9a-f]{2})")
    return pair.sub(lambda m: chr(0x10000 + ((int(m[1], 16) - 0xD800) << 10) + (int(m[2], 16) - 0xDC00)), text)


pe = pefile.PE(sys.argv[1])
out = sys.stdout.buffer
for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
    out.write(b"fixed %x %x %x %x\n" % (fixed.FileVersionMS, fixed.FileVersionLS,
                                       fixed.ProductVersionMS, fixed.ProductVersionLS))
for info in getattr(pe, "FileInfo", []):
    for entry in info:
        if entry.Key == b"StringFileInfo":
            for table in entry.StringTable:
                for name, value in table.entries.items():
                    value = join_surrogates(value.decode("utf-8", "surrogatepass"))
                    out.write(b"string " + table.LangID + b" " + name + b"\t" + value.encode("utf-8") + b"\n")
out.flush()
