#!/usr/bin/env python3
"""Turns a saved HTML page into a page snapshot without layout (tools/docmodel/README.md), so
that the Windows development browser can load real saved pages: it reads snapshots only.

    html_snapshot.py PAGE.html SNAPSHOT.xml URL

Elements keep their tag names and attributes as the parser reports them; text that is not only
blanks is kept; script and style lose their content (never shown), comments and the document
type are dropped. Frames and inline frames stay empty, as the saved file holds nothing of what
they show. Without layout, the document model's defaults decide what is visible.
"""
import html.parser
import re
import sys

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta",
        "param", "source", "track", "wbr", "frame"}
NO_CONTENT = {"script", "style"}
# A start tag of one of these closes an open element of the same group, as browsers do.
SELF_CLOSING_GROUPS = [{"p"}, {"li"}, {"option"}, {"tr"}, {"td", "th"}, {"dt", "dd"}]
MAX_DEPTH = 480  # below the loader's 512
INVALID_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def escape(text):
    text = INVALID_XML.sub("", text)
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


class Node:
    def __init__(self, tag, attrs):
        self.tag, self.attrs, self.children = tag, attrs, []


class Builder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("html", [])
        self.stack = [self.root]
        self.skipping = None

    def handle_starttag(self, tag, attrs):
        if self.skipping:
            return
        if tag == "html":
            self.root.attrs.extend(a for a in attrs if a[0] not in {k for k, _ in self.root.attrs})
            return
        for group in SELF_CLOSING_GROUPS:
            if tag in group and self.stack[-1].tag in group:
                self.stack.pop()
        node = Node(tag, [(k, v if v is not None else "") for k, v in attrs])
        self.stack[-1].children.append(node)
        if tag in NO_CONTENT:
            self.skipping = tag
        elif tag not in VOID and len(self.stack) < MAX_DEPTH:
            self.stack.append(node)

    def handle_startendtag(self, tag, attrs):
        was = len(self.stack)
        self.handle_starttag(tag, attrs)
        if len(self.stack) > was:
            self.stack.pop()
        if self.skipping == tag:
            self.skipping = None

    def handle_endtag(self, tag):
        if self.skipping:
            if tag == self.skipping:
                self.skipping = None
            return
        if tag in ("html", "body"):
            return
        for i in range(len(self.stack) - 1, 0, -1):
            if self.stack[i].tag == tag:
                del self.stack[i:]
                return

    def handle_data(self, data):
        if not self.skipping and data.strip():
            self.stack[-1].children.append(data)


def write(node, out, depth):
    pad = "  " * depth
    out.append('%s<element tag="%s">' % (pad, escape(node.tag)))
    for name, value in node.attrs:
        out.append('%s  <attr name="%s" value="%s"/>' % (pad, escape(name), escape(value)))
    for child in node.children:
        if isinstance(child, str):
            out.append("%s  <text>%s</text>" % (pad, escape(child)))
        else:
            write(child, out, depth + 1)
    out.append("%s</element>" % pad)


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, target, url = sys.argv[1:]
    with open(source, encoding="utf-8", errors="replace") as f:
        text = f.read()
    builder = Builder()
    builder.feed(text)
    builder.close()
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<snapshot version="1">',
           '<document url="%s">' % escape(url)]
    write(builder.root, out, 1)
    out += ["</document>", "</snapshot>", ""]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
