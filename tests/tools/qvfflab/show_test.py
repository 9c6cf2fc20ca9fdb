#!/usr/bin/env python3
"""Checks `qvfflab show` on the fixture pages.

  show_test.py structure --lab QVFFLAB [--emulator RUNNER] --fixtures DIR [--html]
      The HTML, strictly: one box per collected control, at the control's rectangle (inside its
      frame's place), with its key, label, kind and visibility; the marks of recognition,
      training and the fill-in; no profile value in the file (passwords never, user names only
      with --show-values); nothing loaded from outside; with --html (a lab that reads HTML
      files), a page without layout drawn in document order and saying so.

  show_test.py render --lab QVFFLAB --fixtures DIR --golden DIR --docs DIR [--chromium PATH]
      The pictures rendered by headless chromium, compared with the committed ones in the golden
      folder coarsely: layout and colours, not glyphs. Exit status 77 (skipped) when there is no
      chromium. QV_UPDATE_PICTURES=1 writes them anew, and the pictures of the docs folder (the
      same, with their text).
"""
import argparse
import base64
import html.parser
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77
SECRETS = ("alice", "s3cret")  # the values of tests/fixtures/controls/profiles-login.txt

# The golden pictures: name, page (under the fixtures), the options of show.
GOLDEN = [
    ("table-login", "pictures/table-login.xml",
     ["--manifest", "{fixtures}/controls/manifests/table-login.xml",
      "--profile", "{fixtures}/controls/profiles-login.txt"]),
    ("iframe-login", "pages/iframe-login.xml",
     ["--manifest", "{fixtures}/controls/manifests/iframe-login.xml", "--train"]),
]


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Picture(html.parser.HTMLParser):
    """What a picture file holds, as far as the checks need it."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.text = text
        self.controls = []   # per control: its attributes, "box" and "marks"
        self.frames = []     # attributes of each frame group
        self.images = []     # attributes of each image
        self.tags = set()
        self.outside = []    # attributes that could load something
        self.csp = None
        self.layout = False
        self.summary = ""
        self.notes = ""
        self._control = None
        self._mark = None
        self._para = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        for name in ("src", "href", "action", "srcset", "poster", "data"):
            if name in a and not a[name].startswith("data:"):
                self.outside.append((tag, name, a[name]))
        if tag == "meta" and a.get("http-equiv", "").lower() == "content-security-policy":
            self.csp = a.get("content", "")
        cls = a.get("class", "").split()
        if tag == "g" and "control" in cls:
            self._control = dict(a, marks=[], box=None)
            self.controls.append(self._control)
        elif tag == "g" and "frame" in cls:
            self.frames.append(a)
        elif tag == "g" and "layout" in cls:
            self.layout = True
        elif tag == "image":
            self.images.append(a)
        elif tag == "rect" and "box" in cls and self._control is not None:
            self._control["box"] = tuple(int(a[k]) for k in ("x", "y", "width", "height"))
        elif tag == "text" and self._control is not None and any(c.startswith("mark-") for c in cls):
            self._mark = [c[5:] for c in cls if c.startswith("mark-")][0]
            self._control["marks"].append([self._mark, ""])
        elif tag == "p" and ("summary" in cls or "notes" in cls):
            self._para = cls[0]

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag == "g":
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag == "g":
            self._control = None
        elif tag == "text":
            self._mark = None
        elif tag == "p":
            self._para = None

    def handle_data(self, data):
        if self._mark is not None and self._control is not None:
            self._control["marks"][-1][1] += data
        if self._para == "summary":
            self.summary += data
        elif self._para == "notes":
            self.notes += data

    def marks(self, index, kind):
        return [t for k, t in self.controls[index]["marks"] if k == kind]


def run(cmd, expect=0, cwd=None):
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=300, cwd=cwd)
    if r.returncode != expect:
        raise Failure("%s: exit %d (expected %d)\n%s%s" % (" ".join(cmd), r.returncode, expect, r.stdout, r.stderr))
    return r.stdout


class Lab:
    """Runs the lab from the checkout's root with paths below it, so that a picture names its
    files the same way wherever the checkout lies."""

    def __init__(self, lab, emulator, fixtures, work):
        self.cmd = ([emulator] if emulator else []) + [lab]
        self.root = os.path.dirname(os.path.dirname(os.path.abspath(fixtures)))
        self.fixtures = os.path.relpath(fixtures, self.root)
        self.work = work

    def args(self, options):
        return [o.format(fixtures=self.fixtures) for o in options]

    def run(self, args, expect=0):
        return run(self.cmd + args, expect, cwd=self.root)

    def show(self, page, options, name, expect=0):
        out = os.path.join(self.work, name + ".html")
        self.run(["show", os.path.relpath(page, self.root)] + self.args(options) + ["-o", out], expect)
        if expect != 0:
            return None
        with open(out, encoding="utf-8") as f:
            return Picture(f.read())

    def controls(self, page):
        return json.loads(self.run(["controls", os.path.relpath(page, self.root)]))["controls"]


def check_boxes(picture, controls, what):
    """One box per control, at the component's rectangle moved to where its document lies."""
    check(len(picture.controls) == len(controls),
          "%s: %d boxes for %d controls" % (what, len(picture.controls), len(controls)))
    for drawn, c in zip(sorted(picture.controls, key=lambda d: int(d["data-index"])), controls):
        where = "%s, control %d" % (what, c["index"])
        check(int(drawn["data-index"]) == c["index"], where + ": index")
        check(drawn["data-key"] == c["key"], where + ": key %r, want %r" % (drawn["data-key"], c["key"]))
        check(drawn["data-c1"] == c["decoded"]["c1"], where + ": decoded key")
        check(drawn["data-label"] == c["label"], where + ": label %r, want %r" % (drawn["data-label"], c["label"]))
        check(drawn["data-kind"] == c["kind"], where + ": kind")
        check(drawn["data-visible"] == ("1" if c["visible"] else "0"), where + ": visibility")
        rect = [int(v) for v in drawn["data-rect"].split()]
        check(rect == c["rect"], where + ": rectangle %s, want %s" % (rect, c["rect"]))
        ox, oy = (int(v) for v in drawn["data-origin"].split())
        left, top, right, bottom = c["rect"]
        check(drawn["box"] == (ox + left, oy + top, right - left, bottom - top),
              where + ": box %s at origin (%d, %d) is not the rectangle %s" % (drawn["box"], ox, oy, c["rect"]))


def check_closed(picture, what):
    """Nothing from outside the file: no script, no style sheet, no image but data."""
    check("script" not in picture.tags, what + ": holds a script")
    check("link" not in picture.tags and "iframe" not in picture.tags, what + ": links to something")
    check(not picture.outside, what + ": loads from outside: %s" % picture.outside)
    check(picture.csp and "default-src 'none'" in picture.csp, what + ": no content security policy")


def check_no_values(picture, what, shown=()):
    for secret in SECRETS:
        if secret in shown:
            check(secret in picture.text, what + ": %r does not show with --show-values" % secret)
        else:
            check(secret not in picture.text, what + ": the file holds the profile value %r" % secret)


def structure(args):
    fixtures = args.fixtures
    with tempfile.TemporaryDirectory(prefix="qv-show-") as work:
        lab = Lab(args.lab, args.emulator, fixtures, work)

        # The plain login over its screenshot: recognised, filled, submitted by its button.
        page = os.path.join(fixtures, "pictures/table-login.xml")
        p = lab.show(page, GOLDEN[0][2], "table-login")
        check_boxes(p, lab.controls(page), "table-login")
        check_closed(p, "table-login")
        check_no_values(p, "table-login")
        check(len(p.images) == 1 and p.images[0]["href"].startswith("data:image/png;base64,"),
              "table-login: the screenshot is not embedded")
        with open(os.path.join(fixtures, "pictures/table-login.png"), "rb") as f:
            shot = f.read()
        check(base64.b64decode(p.images[0]["href"].split(",", 1)[1]) == shot,
              "table-login: the embedded picture is not the screenshot beside the snapshot")
        check((int(p.images[0]["width"]), int(p.images[0]["height"])) == struct.unpack(">II", shot[16:24]),
              "table-login: the screenshot is not drawn at its own size")
        check(not p.layout, "table-login: layout boxes drawn over a screenshot")
        check(p.marks(0, "field") == ["field \u201cUser name:\u201d (user)"], "table-login: field of control 0")
        check(p.marks(1, "field") == ["field \u201cPassword:\u201d (pwd)"], "table-login: field of control 1")
        check(p.marks(0, "fill") == ["fill: User name " + "\u2022" * 8], "table-login: fill of control 0: %s" % p.marks(0, "fill"))
        check(p.marks(1, "fill") == ["fill: Password " + "\u2022" * 8], "table-login: fill of control 1")
        check(p.marks(2, "fill") == [] and p.marks(2, "field") == [], "table-login: the check box is no field")
        check('data-locator="#go"' in p.text and "submit: click" in p.text, "table-login: the submit button is not marked")
        check("recognised: table-login.xml form 0" in p.summary, "table-login: summary %r" % p.summary)

        # --show-values: the user name shows, the password never.
        p = lab.show(page, GOLDEN[0][2] + ["--show-values"], "table-login-values")
        check_no_values(p, "--show-values", shown=("alice",))
        check(p.marks(0, "fill") == ["fill: User name \u201calice\u201d"], "--show-values: fill of control 0")
        check(p.marks(1, "fill") == ["fill: Password " + "\u2022" * 8], "--show-values: the password shows")

        # Training: its roles, the profile's items by role, and what it leaves out.
        p = lab.show(page, ["--train", "--profile", "{fixtures}/controls/profiles-login.txt"], "table-login-train")
        check_no_values(p, "--train")
        check(p.marks(0, "role") == ["trained as user name"], "--train: role of control 0: %s" % p.marks(0, "role"))
        check(p.marks(1, "role") == ["trained as password, submit"], "--train: role of control 1")
        check(p.marks(0, "fill") == ["fill: User name " + "\u2022" * 8], "--train: the user name goes to its role")
        check(p.marks(1, "fill") == ["fill: Password " + "\u2022" * 8], "--train: the password goes to its role")

        # The page with a frame: its controls inside the frame, the frame inside its border.
        page = os.path.join(fixtures, "pages/iframe-login.xml")
        p = lab.show(page, GOLDEN[1][2], "iframe-login")
        controls = lab.controls(page)
        check_boxes(p, controls, "iframe-login")
        check_closed(p, "iframe-login")
        check(p.layout and not p.images, "iframe-login: no screenshot, so the layout's boxes")
        framed = [c for c in p.controls if c["data-document"] == "1"]
        check(len(framed) == 2, "iframe-login: two controls in the frame")
        # The iframe's box starts at (60, 160) in the page; its document inside a 2-pixel border.
        check(all(c["data-origin"] == "62 162" for c in framed), "iframe-login: frame origin %s" % [c["data-origin"] for c in framed])
        check(len(p.frames) == 1 and p.frames[0]["data-url"].endswith("iframe-login-inner.html"), "iframe-login: the frame")
        check(p.marks(2, "dropped") == ["left out by training"], "iframe-login: the search field is left out")

        # Usage errors and files that cannot be read.
        for bad in (["--manifest"], [], ["--profile", "x.txt", "-o", os.path.join(work, "x.html")],
                    ["--bogus", "-o", os.path.join(work, "x.html")],
                    ["--lookup", "a", "--manifest", "b", "-o", os.path.join(work, "x.html")]):
            lab.run(["show", page] + bad, 2)
        lab.run(["show", os.path.join(fixtures, "pages/missing.xml"), "-o", os.path.join(work, "x.html")], 1)
        lab.run(["show", page, "--train", "--profile", os.path.join(work, "none.txt"),
                 "-o", os.path.join(work, "x.html")], 1)

        if args.html:
            # A saved page read without a layout: drawn in document order, and it says so.
            page = os.path.join(fixtures, "pages/table-login.html")
            p = lab.show(page, [], "no-layout")
            controls = lab.controls(page)
            check_boxes(p, controls, "no layout")
            check("no layout: document order" in p.summary, "no layout: summary %r" % p.summary)
            check("read without a layout" in p.notes, "no layout: notes %r" % p.notes)
            tops = [c["box"][1] for c in sorted(p.controls, key=lambda d: int(d["data-index"]))]
            check(tops == sorted(tops) and len(set(tops)) == len(tops), "no layout: boxes out of document order: %s" % tops)
    print("qvfflab show: structure as expected")
    return 0


# --- Rendering ---------------------------------------------------------------------------

def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit, non-interlaced RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = head
    check(depth == 8 and colour in (2, 6) and interlace == 0, path + ": unsupported PNG kind %s" % (head,))
    n = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * n
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - n] if x >= n else 0
            b = prev[x]
            c = prev[x - n] if x >= n else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if n == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
        prev = line
    return width, height, rows


# The comparison leaves the glyphs out: fonts and chromium versions change them. Every text of
# the picture is drawn transparent and the legend (whose swatches stand where its text ends)
# hidden; what is left is where each box, line and frame lies and its colour, which must stay.
HIDE_TEXT = ("<style>svg text,header h1,header p{color:transparent!important;fill:transparent!important;"
             "stroke:none!important}header ul{visibility:hidden}</style></head>")
PIXEL_TOLERANCE = 32  # how far a pixel's colour may move (0-255, per channel): edges drawn a shade apart
SHARE = 0.0002        # how many pixels may move further: a few along an anti-aliased line


def compare(got, want):
    """The share of pixels whose colour moved beyond the tolerance; None for another size."""
    gw, gh, grows = read_png(got)
    ww, wh, wrows = read_png(want)
    if (gw, gh) != (ww, wh):
        return None
    moved = 0
    for a, b in zip(grows, wrows):
        if a == b:
            continue
        for x in range(0, gw * 3, 3):
            if max(abs(a[x] - b[x]), abs(a[x + 1] - b[x + 1]), abs(a[x + 2] - b[x + 2])) > PIXEL_TOLERANCE:
                moved += 1
    return moved / (gw * gh)


class Chromium:
    """Headless chromium driven through its DevTools protocol on a pipe (file descriptors 3 and
    4 of the browser): the picture is taken when the page has loaded and a frame with all of it
    drawn is ready, which the --screenshot switch does not wait for on a loaded machine."""

    FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--hide-scrollbars", "--force-device-scale-factor=1", "--remote-debugging-pipe"]

    def __init__(self, binary, profile):
        to_browser, self._out = os.pipe()
        self._in, from_browser = os.pipe()

        def descriptors():
            # Through fresh descriptors: a pipe's own end may already be 3 or 4.
            reading, writing = os.dup(to_browser), os.dup(from_browser)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        # Its messages go to a file: a pipe nobody reads could fill and stop the browser.
        self._log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([binary] + self.FLAGS + ["--user-data-dir=" + profile, "about:blank"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._log,
                                     preexec_fn=descriptors, close_fds=False)
        os.close(to_browser)
        os.close(from_browser)
        self._next = 0
        self._buffer = b""
        self._events = []

    def _read(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            check(left > 0, "chromium did not answer in time")
            ready, _, _ = select.select([self._in], [], [], left)
            if ready:
                chunk = os.read(self._in, 65536)
                if not chunk:
                    self._log.seek(0)
                    raise Failure("chromium ended: %s" % self._log.read().decode(errors="replace")[-2000:])
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=60):
        self._next += 1
        request = {"id": self._next, "method": method, "params": params or {}}
        if session:
            request["sessionId"] = session
        os.write(self._out, json.dumps(request).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            m = self._read(deadline)
            if m.get("id") == self._next:
                check("error" not in m, "chromium: %s: %s" % (method, m.get("error")))
                return m.get("result", {})
            self._events.append(m)

    def wait_event(self, method, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            for i, m in enumerate(self._events):
                if m.get("method") == method:
                    return self._events.pop(i)
            self._events.append(self._read(deadline))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (Failure, OSError):
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._in)
        os.close(self._out)
        self._log.close()


def render_file(chromium, page, png, width, height):
    with tempfile.TemporaryDirectory(prefix="qv-chromium-") as profile:
        browser = Chromium(chromium, profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session)
            browser.call("Page.enable", {}, session)
            browser.call("Page.navigate", {"url": "file://" + page}, session)
            browser.wait_event("Page.loadEventFired")
            shot = browser.call("Page.captureScreenshot", {"format": "png"}, session)
        finally:
            browser.close()
    with open(png, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


# The window is as large as the drawing and the header above it (whose height is fixed).
HEADER_HEIGHT = 142


def render(args):
    chromium = args.chromium or os.environ.get("CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
    if not os.path.exists(chromium):
        print("qvfflab show: no chromium (%s): rendering not checked" % chromium)
        return SKIPPED
    update = os.environ.get("QV_UPDATE_PICTURES") == "1"
    failures = []
    with tempfile.TemporaryDirectory(prefix="qv-show-") as work:
        lab = Lab(args.lab, "", args.fixtures, work)
        for name, page, options in GOLDEN:
            p = lab.show(os.path.join(args.fixtures, page), options, name)
            svg = p.text.split('<svg class="picture"', 1)[1]
            width = int(svg.split('width="', 1)[1].split('"', 1)[0])
            height = HEADER_HEIGHT + int(svg.split('height="', 1)[1].split('"', 1)[0])
            bare = os.path.join(work, name + "-bare.html")
            with open(bare, "w", encoding="utf-8") as f:
                f.write(p.text.replace("</head>", HIDE_TEXT, 1))
            got = os.path.join(work, name + ".png")
            render_file(chromium, bare, got, width, height)
            want = os.path.join(args.golden, name + ".png")
            if update:
                shutil.copyfile(got, want)
                # The picture for readers, with its text.
                render_file(chromium, os.path.join(work, name + ".html"), os.path.join(args.docs, name + ".png"),
                            width, height)
                print("qvfflab show: wrote %s and %s" % (want, os.path.join(args.docs, name + ".png")))
                continue
            if not os.path.exists(want):
                failures.append("%s: no committed picture %s (QV_UPDATE_PICTURES=1 writes it)" % (name, want))
                continue
            moved = compare(got, want)
            if moved is None or moved > SHARE:
                kept = os.path.join(tempfile.gettempdir(), "qv-show-" + name + ".png")
                shutil.copyfile(got, kept)
                failures.append("%s: %s (rendering kept as %s)" % (
                    name, "another size" if moved is None else "%.3f%% of the pixels differ" % (100 * moved), kept))
            else:
                print("qvfflab show: %s as committed (%.3f%% of the pixels moved)" % (name, 100 * moved))
    if failures:
        raise Failure("; ".join(failures))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=("structure", "render"))
    ap.add_argument("--lab", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--golden")
    ap.add_argument("--docs")
    ap.add_argument("--chromium")
    ap.add_argument("--html", action="store_true")
    args = ap.parse_args()
    try:
        return structure(args) if args.mode == "structure" else render(args)
    except Failure as e:
        print("qvfflab show: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
