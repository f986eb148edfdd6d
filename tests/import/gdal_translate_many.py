#!/usr/bin/python3
"""gdal_translate for many files in one process: GDAL's start-up costs more
than a small file. Each line of the list file is tab-separated: the output
path, the input path, then gdal_translate's options. Prints one line a file:
"made <path>", or "refused <path>: <GDAL's message>" for a combination GDAL
does not write (nothing is left at that path)."""
import os
import sys

from osgeo import gdal

gdal.UseExceptions()
with open(sys.argv[1], encoding="utf-8") as listing:
    for line in listing:
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 2:
            continue
        out, source, options = fields[0], fields[1], fields[2:]
        try:
            gdal.Translate(out, source, options=options)
            print("made", out)
        except RuntimeError as error:
            if os.path.exists(out):
                os.remove(out)
            print(f"refused {out}: {error}")
