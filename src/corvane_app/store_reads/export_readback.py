#!/usr/bin/env python3
"""Reads an export file back with an independent parser and prints what it holds as JSON, for the store
reads' tests to compare.

    export_readback.py csv FILE    the rows of a CSV file (Python's csv module), each a list of its fields
    export_readback.py html FILE   the tree of a Netscape bookmark file (Python's html.parser): a list of
                                   {"folder": title, "children": [...]} and {"link": title, "url": href}
"""
import csv
import json
import sys
from html.parser import HTMLParser


class BookmarkFile(HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.root: list = []
        self.levels: list = []  # the lists that the open <DL> elements fill
        self.pending = self.root  # the list the next <DL> opens: the root's, then a folder's
        self.node = None  # the folder or link whose title is being read
        self.text: list = []
        self.title = None

    def handle_starttag(self, tag, attrs):
        if tag == "dl":
            self.levels.append(self.pending)
        elif tag == "h3":
            self.node = {"folder": "", "children": []}
            self.text = []
        elif tag == "a":
            self.node = {"link": "", "url": dict(attrs).get("href")}
            self.text = []
        elif tag == "title":
            self.text = []

    def handle_endtag(self, tag):
        if tag == "dl":
            self.levels.pop()
        elif tag in ("h3", "a") and self.node is not None:
            key = "folder" if tag == "h3" else "link"
            self.node[key] = "".join(self.text)
            self.levels[-1].append(self.node)
            if tag == "h3":
                self.pending = self.node["children"]
            self.node = None
        elif tag == "title":
            self.title = "".join(self.text)

    def handle_data(self, data):
        self.text.append(data)


def main() -> int:
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "csv":
        with open(path, newline="", encoding="utf-8") as file:
            print(json.dumps(list(csv.reader(file, strict=True)), ensure_ascii=False))
        return 0
    if kind == "html":
        parser = BookmarkFile()
        with open(path, encoding="utf-8") as file:
            parser.feed(file.read())
        parser.close()
        if parser.levels:
            print("unclosed list", file=sys.stderr)
            return 1
        print(json.dumps({"title": parser.title, "tree": parser.root}, ensure_ascii=False))
        return 0
    print("unknown kind " + kind, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
