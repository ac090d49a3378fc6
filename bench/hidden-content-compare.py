# Judges a split saved with "Remove hidden content" against the plain split
# of the same file, with poppler: per page, the words of the plain half that
# lie wholly inside its crop box, farther than 1 mm from it, and that the
# other lacks where they were (lost); the words of the other that lie wholly
# outside its crop box (left); and the pixels drawn otherwise away from a
# 1 mm strip along the crop box's edges that lie inside the media box (the cut).
#
#   python3 bench/hidden-content-compare.py PLAIN.pdf KEPT.pdf [DPI]
#
# Prints one JSON object: pages, wordsLost, wordsLeft, pagesOtherwise, and
# the first few pages that differ.
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

plain, kept = sys.argv[1], sys.argv[2]
dpi = int(sys.argv[3]) if len(sys.argv) > 3 else 50


MM = 72 / 25.4
WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>')


# Each page's words as (text, x0, y0, x1, y1) in points from the media box's top left corner.
def words_by_page(path):
    html = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True, check=True).stdout
    return [[(w[4], *map(float, w[:4])) for w in WORD.findall(page)] for page in html.split("<page ")[1:]]


# Words of `wanted` that `found` has not where they were (a hundredth of a point apart at most).
def missing(wanted, found):
    by_text = {}
    for word in found:
        by_text.setdefault(word[0], []).append(word)
    count = 0
    for word in wanted:
        candidates = by_text.get(word[0], [])
        match = next((c for c in candidates if all(abs(a - b) <= 0.01 for a, b in zip(c[1:], word[1:]))), None)
        if match is None:
            count += 1
        else:
            candidates.remove(match)
    return count


def boxes(path):
    info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "100000", path], capture_output=True, text=True).stdout
    found = {}
    for number, kind, values in re.findall(r"Page\s+(\d+) (MediaBox|CropBox):\s+([-\d. ]+)", info):
        found.setdefault(int(number), {})[kind] = [float(v) for v in values.split()]
    return found


def renders(path, folder):
    subprocess.run(["pdftoppm", "-cropbox", "-gray", "-r", str(dpi), path, str(folder / "p")], check=True)
    return sorted(folder.glob("p-*.pgm"), key=lambda p: int(p.stem.split("-")[1]))


def pgm(path):
    data = path.read_bytes()
    header = data.split(maxsplit=4)
    width, height = int(header[1]), int(header[2])
    return width, height, data[len(data) - width * height:]


plain_words, kept_words = words_by_page(plain), words_by_page(kept)
page_boxes = boxes(plain)
strip = max(1, round(dpi / 25.4)) + 1
lost = left = 0
otherwise = []
with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
    for index, (pa, pb) in enumerate(zip(renders(plain, Path(a)), renders(kept, Path(b)))):
        number = index + 1
        media, crop = page_boxes.get(number, {}).get("MediaBox"), page_boxes.get(number, {}).get("CropBox")
        if media and crop:
            # The crop box from the media box's top left corner, y down.
            cx0, cx1 = crop[0] - media[0], crop[2] - media[0]
            cy0, cy1 = media[3] - crop[3], media[3] - crop[1]
            inside = [w for w in plain_words[index] if w[1] > cx0 + MM and w[3] < cx1 - MM and w[2] > cy0 + MM and w[4] < cy1 - MM]
            lost += missing(inside, kept_words[index])
            left += sum(1 for w in kept_words[index] if w[3] < cx0 - MM or w[1] > cx1 + MM or w[4] < cy0 - MM or w[2] > cy1 + MM)
        (wa, ha, da), (wb, hb, db) = pgm(pa), pgm(pb)
        if (wa, ha) != (wb, hb):
            otherwise.append({"page": number, "pixels": wa * ha})
            continue
        cut = [abs(c - m) > 0.5 for c, m in zip(crop, media)] if media and crop else [False] * 4
        x0, x1 = (strip if cut[0] else 0), wa - (strip if cut[2] else 0)
        y0, y1 = (strip if cut[3] else 0), ha - (strip if cut[1] else 0)
        pixels = sum(1 for y in range(y0, y1) for x in range(x0, x1) if da[y * wa + x] != db[y * wa + x]) if da != db else 0
        if pixels:
            otherwise.append({"page": number, "pixels": pixels})

print(json.dumps({"pages": len(plain_words), "wordsLost": lost, "wordsLeft": left, "pagesOtherwise": len(otherwise), "first": otherwise[:5]}))
