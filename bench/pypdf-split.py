#!/usr/bin/python3
"""Splits every page of an A3 file into a left and a right page by setting crop
and trim boxes, with pypdf: the reference for what a plain-Python tool costs.
Prints its phase times as JSON.

    pypdf-split.py INPUT OUTPUT
"""
import json
import sys
import time

from pypdf import PdfReader, PdfWriter
from pypdf.generic import RectangleObject

A4_WIDTH, A4_HEIGHT = 595.28, 841.89


def main(source_path: str, output_path: str) -> None:
    times = {}
    start = time.perf_counter()
    reader = PdfReader(source_path)
    count = len(reader.pages)
    times["open"] = time.perf_counter() - start

    start = time.perf_counter()
    writer = PdfWriter()
    for page in reader.pages:
        x0, y0, x1, y1 = (float(v) for v in page.cropbox)
        middle = (x0 + x1) / 2
        for left, right in ((x0, middle), (middle, x1)):
            half = writer.add_page(page)
            half.cropbox = RectangleObject([left, y0, right, y1])
            half.trimbox = RectangleObject([left, y1 - A4_HEIGHT, left + A4_WIDTH, y1])
    times["split"] = time.perf_counter() - start

    start = time.perf_counter()
    with open(output_path, "wb") as output:
        writer.write(output)
    times["save"] = time.perf_counter() - start
    times["pages"] = count
    print(json.dumps(times))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
