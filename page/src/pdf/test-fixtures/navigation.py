# Reads the navigation of a PDF with pypdf, which shares no code with the
# library the program uses: where every bookmark, named destination and link
# leads (as a page index from 0), and every page's label. Prints JSON. The
# structures are walked here rather than through pypdf's helpers, which leave
# out destinations given by name.
import json
import sys

from pypdf import PdfReader
from pypdf.generic import ArrayObject, DictionaryObject

reader = PdfReader(sys.argv[1])
catalog = reader.trailer["/Root"]
page_numbers = {page.indirect_reference.idnum: index for index, page in enumerate(reader.pages)}


def named_destinations():
    found = {}
    dests = catalog.get("/Dests")
    if dests is not None:
        for key, value in dests.get_object().items():
            found[key.lstrip("/")] = value
    pending = [catalog["/Names"]["/Dests"]] if "/Names" in catalog and "/Dests" in catalog["/Names"] else []
    while pending:
        node = pending.pop().get_object()
        names = node.get("/Names") or []
        for i in range(0, len(names), 2):
            found[str(names[i])] = names[i + 1]
        pending.extend(node.get("/Kids") or [])
    return found


named = named_destinations()


def page_of(destination):
    destination = destination.get_object()
    if isinstance(destination, str):
        return page_of(named[str(destination)])
    if isinstance(destination, DictionaryObject):
        return page_of(destination["/D"])
    if isinstance(destination, ArrayObject):
        return page_numbers.get(destination[0].idnum)
    return None


def target(item):
    if "/Dest" in item:
        return {"to": page_of(item["/Dest"])}
    action = item["/A"]
    if action.get("/S") == "/URI":
        return {"uri": action["/URI"]}
    return {"to": page_of(action["/D"])}


def outline():
    found = {}
    pending = [catalog["/Outlines"]["/First"]] if "/Outlines" in catalog else []
    while pending:
        item = pending.pop().get_object()
        found[item["/Title"]] = target(item)["to"]
        pending.extend(item[key] for key in ("/Next", "/First") if key in item)
    return found


def links(page):
    found = []
    for annot in page.get("/Annots") or []:
        annot = annot.get_object()
        if annot.get("/Subtype") != "/Link":
            continue
        parent = annot.raw_get("/P") if "/P" in annot else None
        found.append({"parent": None if parent is None else page_numbers.get(parent.idnum), **target(annot)})
    return found


def open_action():
    action = catalog.get("/OpenAction")
    return None if action is None else page_of(action)


print(json.dumps({
    "outline": outline(),
    "openAction": open_action(),
    "named": {name: page_of(dest) for name, dest in named.items()},
    "links": [links(page) for page in reader.pages],
    "labels": list(reader.page_labels),
}))
