/*
 * Turns a picture_t into one self-contained HTML page. render_html first calls measure, which
 * shifts every rectangle by its document's origin, clamps it to the size limits and places the
 * annotation column and the row of controls without rectangles. It then writes, in order: the
 * header (title, summary, notes, legend); the SVG (screenshot or layout outlines, frames, targets,
 * backdrop, controls); and the tables. layout_t.targets and annotation_t.control tie the layout
 * back to p.targets and p.controls, so both passes must walk those vectors in the same way.
 */
#include "qvfflab/picture.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qvfflab::picture {

namespace {

// Beyond these the picture would be useless and the file huge; boxes farther out are cut.
constexpr std::int32_t kMaxWidth = 8192;
constexpr std::int32_t kMaxHeight = 16384;
// Room for the marks written to the right of a box: a rough width per character.
constexpr std::int32_t kMarkCharWidth = 7;
// The vertical step between annotation lines; measure reserves (1 + marks) of these per block, and
// draw_marks steps down by it.
constexpr std::int32_t kLineHeight = 14;

// name becomes legend text through escape; css goes unescaped into stroke, fill and swatch style
// attributes, so it must stay a plain colour literal.
struct colour_t {
  const char* name;  // as the legend says it
  const char* css;
};

// Box outlines by control kind.
colour_t kind_colour(const std::string& kind) {
  // Any kind not listed here falls to the grey "other kind"; legend calls this once per distinct
  // kind string, so two unlisted kinds give two identical legend entries.
  if (kind == "edit") return {"edit", "#0969da"};
  if (kind == "psw") return {"password (psw)", "#cf222e"};
  if (kind == "check") return {"check box", "#1a7f37"};
  if (kind == "radio") return {"radio button", "#0a7d8c"};
  if (kind == "listbx") return {"list (listbx)", "#8250df"};
  return {"other kind", "#57606a"};
}

colour_t mark_colour(mark_kind_t kind) {
  switch (kind) {
    case mark_kind_t::field: return {"field of the recognised form", "#bf8700"};
    case mark_kind_t::role: return {"role chosen by training", "#bf3989"};
    case mark_kind_t::dropped: return {"left out by training", "#6e7781"};
    case mark_kind_t::fill: return {"receives a profile item", "#1a7f37"};
    case mark_kind_t::submit: return {"the fill-in submits here", "#bc4c00"};
  }
  // Reached only for a value outside the enumerators; legend never asks for such a value because
  // it indexes only by kinds found on marks.
  return {"", "#000"};
}

// The suffix of the "mark-…" class that draw_marks puts on each mark's text.
const char* mark_class(mark_kind_t kind) {
  switch (kind) {
    case mark_kind_t::field: return "field";
    case mark_kind_t::role: return "role";
    case mark_kind_t::dropped: return "dropped";
    case mark_kind_t::fill: return "fill";
    case mark_kind_t::submit: return "submit";
  }
  return "";
}

// The mark that colours a box's inside: what the fill-in writes wins over the recognised field,
// over the training role, over being left out.
std::optional<mark_kind_t> fill_mark(const std::vector<mark_t>& marks) {
  // The list order is the precedence, with submit between fill and field. Marks {role, fill} give
  // fill; {dropped} gives dropped; no marks give nullopt, and draw_control then fills with the
  // kind's colour at the lower opacity.
  for (mark_kind_t k : {mark_kind_t::fill, mark_kind_t::submit, mark_kind_t::field, mark_kind_t::role,
                        mark_kind_t::dropped})
    for (const mark_t& m : marks)
      if (m.kind == k) return k;
  return std::nullopt;
}

// Text as HTML and SVG content and attribute values take it. Bytes that are not UTF-8 pass
// through; the page's own texts are UTF-8 already.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast to unsigned char keeps bytes of multi-byte UTF-8 (0x80 and up) out of the
  // control-character replacement even where char is signed.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default:
        // Control characters are not allowed in HTML text; U+FFFD shows where one stood.
        if (static_cast<unsigned char>(c) < 0x20) out += "\xEF\xBF\xBD";
        else out += c;
    }
  }
  return out;
}

// Standard base64 with padding, used to embed the screenshot as a data address. Four input bytes
// give one full group, then a remainder of one byte, "xx==": eight characters, matching the
// reserve (4+2)/3*4 = 8.
std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // i + 2 < size holds exactly when three bytes remain, so the tail below has one or two bytes or
  // none.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8 |
                       unsigned(std::uint8_t(bytes[i + 2]));
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= unsigned(std::uint8_t(bytes[i + 1])) << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    // Two tail bytes give a third digit and one '='; one tail byte gives '=' here and the second
    // '=' below.
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string num(std::int64_t v) { return std::to_string(v); }

// The "left top right bottom" text written to data-rect.
std::string rect_text(const rect_t& r) {
  return num(r.left) + " " + num(r.top) + " " + num(r.right) + " " + num(r.bottom);
}

// The SVG rectangle of a box; a box turned inside out (a hostile layout) is drawn empty.
std::string svg_rect(const rect_t& r, const std::string& cls, const std::string& more = {}) {
  // Widening to 64 bits before subtracting keeps int32 extremes from overflowing. left 100 with
  // right 40 gives width 0, not -60.
  const std::int64_t w = std::max<std::int64_t>(0, std::int64_t(r.right) - r.left);
  const std::int64_t h = std::max<std::int64_t>(0, std::int64_t(r.bottom) - r.top);
  return "<rect class=\"" + cls + "\" x=\"" + num(r.left) + "\" y=\"" + num(r.top) + "\" width=\"" + num(w) +
         "\" height=\"" + num(h) + "\"" + more + "/>";
}

// Only text is escaped; every caller passes a literal class name for cls.
std::string svg_text(std::int64_t x, std::int64_t y, const std::string& cls, const std::string& text) {
  return "<text class=\"" + cls + "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\">" + escape(text) + "</text>";
}

// Where a placed rectangle lies in the picture.
struct origin_t {
  std::int64_t x = 0, y = 0;
};
// A frame-relative rectangle in a known document is moved by that document's origin: document 1 at
// origin (0, 300) puts a rectangle with top 20 at 320. A rectangle in the top page's space, or
// with an out-of-range document index, keeps (0, 0).
origin_t origin_of(const picture_t& p, const placement_t& at) {
  if (!at.frame_relative || at.document < 0 || std::size_t(at.document) >= p.documents.size()) return {};
  const document_view_t& d = p.documents[std::size_t(at.document)];
  return {d.origin_x, d.origin_y};
}

struct box_t {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};
// Sums are taken in 64 bits, so an origin added to an int32 edge cannot overflow before clamping.
box_t shifted(const rect_t& r, origin_t o) { return {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y}; }

// A control without a rectangle is drawn in a row under everything else, so that every
// control still has its box.
constexpr std::int32_t kStrayWidth = 150, kStrayHeight = 20, kStrayGap = 24;

// Every control's caption and marks stand in a column right of the page, each block as near
// its box's height as the blocks above it allow, joined to its box by a line: boxes a few
// pixels apart would otherwise write over each other.
struct annotation_t {
  std::size_t control = 0;
  box_t box;             // the control's box in the picture
  std::int64_t top = 0;  // the block's first line (its top)
};

// width and height start at the minimum 320×200. targets holds only the targets with a rectangle,
// in p.targets order. stray_top is where the row of controls without a rectangle begins.
struct layout_t {
  std::int64_t width = 320, height = 200;
  std::int64_t column = 0;  // where the annotations start
  std::vector<annotation_t> annotations;
  std::vector<box_t> targets;
  std::int64_t stray_top = 0;
};

// c1 is preferred over key when it is not empty. Index 3, kind edit, c1 "user", label Name, not
// visible gives "#3 edit user “Name” (not visible)".
std::string caption_of(const control_view_t& c) {
  std::string caption = "#" + std::to_string(c.index) + " " + c.kind + " " + (c.c1.empty() ? c.key : c.c1);
  if (!c.label.empty()) caption += " \u201C" + c.label + "\u201D";
  if (!c.visible) caption += " (not visible)";
  if (!c.at.rect) caption += " (no rectangle)";
  return caption;
}

// Counted in bytes; measure multiplies it by kMarkCharWidth as a rough width.
std::size_t longest_mark(const std::vector<mark_t>& marks) {
  std::size_t n = 0;
  for (const mark_t& m : marks) n = std::max(n, m.text.size());
  return n;
}

// Clamps to ±kMaxWidth and ±kMaxHeight, so any box converted back to int32 by svg_box fits.
std::int64_t clamp_x(std::int64_t v) { return std::clamp<std::int64_t>(v, -kMaxWidth, kMaxWidth); }
std::int64_t clamp_y(std::int64_t v) { return std::clamp<std::int64_t>(v, -kMaxHeight, kMaxHeight); }
box_t clamped(box_t b) { return {clamp_x(b.left), clamp_y(b.top), clamp_x(b.right), clamp_y(b.bottom)}; }

layout_t measure(const picture_t& p) {
  layout_t l;
  // right and bottom grow to the page's extent; marked grows to the rightmost box or target text,
  // which the column must clear.
  std::int64_t right = 0, bottom = 0, marked = 0;
  auto take = [&](const box_t& b) {
    right = std::max(right, b.right);
    bottom = std::max(bottom, b.bottom);
  };
  // A valid screenshot counts from (0, 0) at its declared size.
  if (auto size = png_size(p.screenshot_png)) take({0, 0, size->first, size->second});
  for (const document_view_t& d : p.documents) {
    // A frame's box is already in picture coordinates, so it is shifted by nothing; its outlines
    // are shifted by the document's origin.
    if (d.frame) take(clamped(shifted(*d.frame, {})));
    for (const outline_t& o : d.outlines) take(clamped(shifted(o.rect, {d.origin_x, d.origin_y})));
  }
  for (const control_view_t& c : p.controls) {
    if (!c.at.rect) continue;
    const box_t b = clamped(shifted(*c.at.rect, origin_of(p, c.at)));
    take(b);
    marked = std::max(marked, b.right);
  }
  for (const target_view_t& t : p.targets) {
    if (!t.at.rect) continue;
    const box_t b = clamped(shifted(*t.at.rect, origin_of(p, t.at)));
    take(b);
    // A target's mark text sits right of its box: right 200 with a 10-character mark reaches 200 +
    // 8 + 70 = 278.
    marked = std::max<std::int64_t>(marked, b.right + 8 + std::int64_t(t.mark.text.size()) * kMarkCharWidth);
  }
  // Capping right at 4096 and bottom at 16384 − 56 leaves room for the column and the stray row
  // inside the maximum picture.
  right = std::min<std::int64_t>(right, kMaxWidth / 2);
  bottom = std::min<std::int64_t>(bottom, kMaxHeight - 4 * kLineHeight);
  // With marked 300, the column starts at min(max(300, 4×174 = 696), 4096) + 48 = 744; marked 5000
  // gives 4096 + 48 = 4144.
  l.stray_top = bottom + 3 * kLineHeight;
  // Right of the boxes (and of the stray row), not of the whole page: the lines stay short, and
  // the column lies on a pale backdrop where it covers the page.
  l.column = std::min<std::int64_t>(std::max<std::int64_t>(marked, 4 * (kStrayWidth + kStrayGap)), kMaxWidth / 2) + 48;

  std::size_t strays = 0, widest = 0;
  for (const control_view_t& c : p.controls) {
    annotation_t a;
    // a.control holds c.index, and later code indexes p.controls with it, so each control's index
    // must equal its position in p.controls.
    a.control = c.index;
    if (c.at.rect) {
      a.box = clamped(shifted(*c.at.rect, origin_of(p, c.at)));
    } else {
      // Four strays per row: the sixth (strays 5) lands at x = 8 + 174 = 182, y = stray_top + 44.
      const std::int64_t x = 8 + std::int64_t(strays % 4) * (kStrayWidth + kStrayGap);
      const std::int64_t y = l.stray_top + std::int64_t(strays / 4) * (kStrayHeight + kStrayGap);
      a.box = {x, y, x + kStrayWidth, y + kStrayHeight};
      ++strays;
    }
    widest = std::max(widest, std::max(caption_of(c).size(), longest_mark(c.marks)));
    l.annotations.push_back(a);
  }
  // Blocks go top to bottom by box; the stable sort keeps collection order among boxes with equal
  // tops.
  std::stable_sort(l.annotations.begin(), l.annotations.end(),
                   [](const annotation_t& a, const annotation_t& b) { return a.box.top < b.box.top; });
  std::int64_t next = 0;
  for (annotation_t& a : l.annotations) {
    // A block starts at its box's top or right below the previous one. Boxes at tops 100 and 105,
    // the first with two marks: the first starts at 100, next = 100 + 3×14 + 8 = 150, so the
    // second starts at 150.
    a.top = std::max(a.box.top, next);
    next = a.top + std::int64_t(1 + p.controls[a.control].marks.size()) * kLineHeight + 8;
  }
  // Pushed in p.targets order and only for targets with a rectangle, the same order and filter
  // render_html uses when it reads these back by a separate counter.
  for (const target_view_t& t : p.targets)
    if (t.at.rect) l.targets.push_back(clamped(shifted(*t.at.rect, origin_of(p, t.at))));
  // Column 744 with a widest text of 40 characters gives 744 + 280 + 16 = 1040, unless the page
  // reaches farther right; the result stays within 320 to 8192.
  l.width = std::clamp<std::int64_t>(std::max(l.column + std::int64_t(widest) * kMarkCharWidth, right) + 16, 320,
                                     kMaxWidth);
  // Stray rows are rounded up: 5 strays make 2 rows, so the row area ends at stray_top + 88.
  const std::int64_t stray_bottom = strays ? l.stray_top + std::int64_t((strays + 3) / 4) * (kStrayHeight + kStrayGap) : 0;
  l.height = std::clamp<std::int64_t>(std::max({bottom, next, stray_bottom}) + 16, 200, kMaxHeight);
  return l;
}

// The selectors match the classes the drawing code writes: layout, frame, control, invisible, box,
// leader, caption, mark, target.
constexpr char kStyle[] = R"(
body{margin:0;font:13px sans-serif;color:#1f2328;background:#fff}
header{box-sizing:border-box;height:142px;padding:8px 12px;border-bottom:1px solid #d0d7de;background:#f6f8fa;overflow:hidden}
header h1{font-size:15px;margin:0 0 4px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
header p{margin:0 0 4px;height:17px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
header p.summary{height:34px;white-space:normal}
.legend{display:flex;flex-wrap:wrap;gap:2px 16px;height:38px;overflow:hidden;margin:0;padding:0;list-style:none}
.legend li{white-space:nowrap}
.swatch{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:-2px;border:2px solid}
svg.picture{display:block}
svg .layout rect{fill:none;stroke:#d0d7de;stroke-width:1}
svg .layout text{font:11px sans-serif;fill:#8c959f}
svg .frame rect{fill:none;stroke:#8250df;stroke-width:3;stroke-dasharray:8 4}
svg .frame text{font:bold 12px sans-serif;fill:#8250df;paint-order:stroke;stroke:#fff;stroke-width:3px}
svg .control rect.box{stroke-width:2}
svg .control.invisible rect.box{stroke-dasharray:4 3}
svg .control:hover rect.box{stroke-width:4}
svg path.leader{fill:none;stroke-width:1;stroke-opacity:.6}
svg .control:hover path.leader{stroke-width:2;stroke-opacity:1}
svg text.caption{font:12px sans-serif;fill:#1f2328;paint-order:stroke;stroke:#fff;stroke-width:3px}
svg text.mark{font:bold 12px sans-serif;paint-order:stroke;stroke:#fff;stroke-width:3px}
svg .target rect{fill:none;stroke:#bc4c00;stroke-width:2;stroke-dasharray:6 3}
section{padding:4px 12px 12px}
section h2{font-size:14px;margin:12px 0 4px}
table{border-collapse:collapse}
th,td{border:1px solid #d0d7de;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#f6f8fa}
)";

// Dashed swatches stand for the invisible and frame entries; filled ones for mark kinds, whose
// colour also fills boxes.
void legend_entry(std::string& out, const char* css, const char* text, bool dashed = false, bool filled = false) {
  out += "<li><span class=\"swatch\" style=\"border-color:";
  out += css;
  if (dashed) out += ";border-style:dashed";
  if (filled) {
    out += ";background:";
    out += css;
  }
  out += "\"></span>";
  out += escape(text);
  out += "</li>";
}

std::string legend(const picture_t& p) {
  std::string out = "<ul class=\"legend\">";
  std::vector<std::string> kinds;
  bool invisible = false;
  // Sized by submit being the last enumerator, so each mark kind indexes it directly by its value.
  std::array<bool, std::size_t(mark_kind_t::submit) + 1> marks{};  // per mark kind: shown somewhere
  for (const control_view_t& c : p.controls) {
    // Kinds are listed in the order they are first met among the controls, each once.
    if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end()) kinds.push_back(c.kind);
    invisible |= !c.visible || !c.at.rect;
    for (const mark_t& m : c.marks) marks[std::size_t(m.kind)] = true;
  }
  for (const target_view_t& t : p.targets) marks[std::size_t(t.mark.kind)] = true;
  for (const std::string& k : kinds) {
    const colour_t c = kind_colour(k);
    legend_entry(out, c.css, c.name);
  }
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (!marks[i]) continue;
    const colour_t c = mark_colour(mark_kind_t(i));
    legend_entry(out, c.css, c.name, false, true);
  }
  if (invisible) legend_entry(out, "#57606a", "not visible, or no rectangle", true);
  if (p.documents.size() > 1) legend_entry(out, "#8250df", "frame", true);
  // The layout entry depends only on whether screenshot bytes are present.
  if (p.screenshot_png.empty()) legend_entry(out, "#d0d7de", "box of the page's layout");
  return out + "</ul>";
}

std::string join(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (const std::string& s : parts) {
    if (!out.empty()) out += between;
    out += s;
  }
  return out;
}

// A text line per mark, from (x, y) down.
void draw_marks(std::string& out, std::int64_t x, std::int64_t y, const std::vector<mark_t>& marks) {
  for (const mark_t& m : marks) {
    out += "<text class=\"mark mark-" + std::string(mark_class(m.kind)) + "\" fill=\"" + mark_colour(m.kind).css +
           "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\">" + escape(m.text) + "</text>";
    y += kLineHeight;
  }
}

// Narrowing back to int32 keeps values, since measure clamped every box to ±16384.
std::string svg_box(const box_t& b, const std::string& cls, const std::string& more = {}) {
  return svg_rect(rect_t{std::int32_t(b.left), std::int32_t(b.top), std::int32_t(b.right), std::int32_t(b.bottom)}, cls,
                  more);
}

void draw_control(std::string& out, const picture_t& p, const control_view_t& c, const annotation_t& a,
                  const layout_t& l) {
  const colour_t kc = kind_colour(c.kind);
  const std::optional<mark_kind_t> inside = fill_mark(c.marks);
  // A control without a rectangle reports origin 0 0, its box being the stray row's.
  const origin_t o = c.at.rect ? origin_of(p, c.at) : origin_t{};
  const box_t& b = a.box;
  // The box is drawn where the picture has it; data-rect is the component's own rectangle and
  // data-origin where its document lies, so that the two can be checked against each other.
  out += "<g class=\"control kind-" + escape(c.kind) + (c.visible && c.at.rect ? "" : " invisible") +
         "\" id=\"control-" + num(std::int64_t(c.index)) + "\" data-index=\"" + num(std::int64_t(c.index)) +
         "\" data-kind=\"" + escape(c.kind) + "\" data-key=\"" + escape(c.key) + "\" data-c1=\"" + escape(c.c1) +
         "\" data-label=\"" + escape(c.label) + "\" data-visible=\"" + (c.visible ? "1" : "0") + "\" data-document=\"" +
         num(c.at.document) + "\" data-rect=\"" + (c.at.rect ? rect_text(*c.at.rect) : std::string()) +
         "\" data-origin=\"" + num(o.x) + " " + num(o.y) + "\">";
  // The record is indented by two; the replace handler substitutes invalid UTF-8 in the dump
  // instead of throwing.
  out += "<title>" + escape(c.record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) + "</title>";
  const std::string fill = inside ? mark_colour(*inside).css : kc.css;
  // A marked box is filled more strongly than an unmarked one, so marked boxes stand out over the
  // screenshot.
  const char* opacity = inside ? "0.35" : "0.12";
  out += svg_box(b, "box", std::string(" stroke=\"") + kc.css + "\" fill=\"" + fill + "\" fill-opacity=\"" + opacity + "\"");
  if (inside == mark_kind_t::dropped) {
    // Crossed out: training leaves it out of the manifest.
    out += "<path class=\"cross\" d=\"M" + num(b.left) + " " + num(b.top) + "L" + num(b.right) + " " + num(b.bottom) +
           "M" + num(b.left) + " " + num(b.bottom) + "L" + num(b.right) + " " + num(b.top) + "\" stroke=\"#6e7781\"/>";
  }
  // 11 below the block's top puts the caption's baseline inside its first 14-pixel line.
  const std::int64_t text_y = a.top + 11;
  // The leader runs from the middle of the box's right edge to 8 left of the column at the
  // caption's height, then a short level stroke to 2 left of it.
  out += "<path class=\"leader\" d=\"M" + num(b.right) + " " + num((b.top + b.bottom) / 2) + "L" + num(l.column - 8) +
         " " + num(text_y - 4) + "L" + num(l.column - 2) + " " + num(text_y - 4) + "\" stroke=\"" + kc.css + "\"/>";
  out += svg_text(l.column, text_y, "caption", caption_of(c));
  draw_marks(out, l.column + 12, text_y + kLineHeight, c.marks);
  out += "</g>\n";
}

void draw_documents(std::string& out, const picture_t& p, bool outlines) {
  // Outlines are in each document's own space, so each document's group is translated by its
  // origin.
  if (outlines) {
    out += "<g class=\"layout\">\n";
    for (std::size_t i = 0; i < p.documents.size(); ++i) {
      const document_view_t& d = p.documents[i];
      out += "<g class=\"document\" data-document=\"" + num(std::int64_t(i)) + "\" transform=\"translate(" +
             num(d.origin_x) + " " + num(d.origin_y) + ")\">";
      for (const outline_t& o : d.outlines) {
        out += svg_rect(o.rect, "outline");
        if (!o.text.empty()) out += svg_text(std::int64_t(o.rect.left) + 2, std::int64_t(o.rect.top) + 11, "", o.text);
      }
      out += "</g>\n";
    }
    out += "</g>\n";
  }
  // Starting at 1 skips the top document, which has no frame of its own; frame rectangles are
  // already in picture coordinates and get no transform.
  for (std::size_t i = 1; i < p.documents.size(); ++i) {
    const document_view_t& d = p.documents[i];
    if (!d.frame) continue;
    out += "<g class=\"frame\" data-document=\"" + num(std::int64_t(i)) + "\" data-url=\"" + escape(d.url) +
           "\" data-origin=\"" + num(d.origin_x) + " " + num(d.origin_y) + "\">";
    out += svg_rect(*d.frame, "");
    out += svg_text(std::int64_t(d.frame->left) + 4, std::int64_t(d.frame->bottom) - 4, "", "frame: " + d.url);
    out += "</g>\n";
  }
}

// Without a head only the title and note are written, even if rows are present.
void draw_section(std::string& out, const section_t& s) {
  out += "<h2>" + escape(s.title) + "</h2>\n";
  if (!s.note.empty()) out += "<p>" + escape(s.note) + "</p>\n";
  if (s.head.empty()) return;
  out += "<table><tr>";
  for (const std::string& h : s.head) out += "<th>" + escape(h) + "</th>";
  out += "</tr>\n";
  for (const auto& row : s.rows) {
    out += "<tr>";
    for (const std::string& cell : row) out += "<td>" + escape(cell) + "</td>";
    out += "</tr>\n";
  }
  out += "</table>\n";
}

}  // namespace

std::optional<std::pair<std::int32_t, std::int32_t>> png_size(const std::string& png) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // At least 24 bytes: the eight-byte PNG signature, a chunk length, "IHDR" at offset 12, then
  // width and height as big-endian words at 16 and 20.
  if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | std::uint8_t(png[at + i]);
    return v;
  };
  const std::uint32_t w = be32(16), h = be32(20);
  // A zero size or one beyond the limits counts as no PNG, so an oversized screenshot is neither
  // drawn nor measured.
  if (w == 0 || h == 0 || w > std::uint32_t(kMaxWidth) || h > std::uint32_t(kMaxHeight)) return std::nullopt;
  return std::make_pair(std::int32_t(w), std::int32_t(h));
}

std::string summary_line(const picture_t& p) { return join(p.summary, " \u00B7 "); }

std::string render_html(const picture_t& p) {
  const layout_t l = measure(p);
  // A screenshot that png_size rejects is left out, and the layout outlines are drawn instead.
  const bool screenshot = png_size(p.screenshot_png).has_value();
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  // Nothing from outside the file: no script at all, images only from data addresses.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
         "'unsafe-inline'\">\n";
  out += "<title>" + escape("qvfflab show: " + p.page) + "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
  out += "<header><h1>" + escape(p.page) + (p.address.empty() ? "" : " \u2014 " + escape(p.address)) + "</h1>\n";
  out += "<p class=\"summary\">" + escape(summary_line(p)) + "</p>\n";
  out += "<p class=\"notes\">" + escape(join(p.notes, " ")) + "</p>\n";
  out += legend(p) + "</header>\n";

  out += "<svg class=\"picture\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(l.width) + "\" height=\"" +
         num(l.height) + "\" viewBox=\"0 0 " + num(l.width) + " " + num(l.height) + "\">\n";
  // An opaque white ground under everything, so the picture reads the same on any page background.
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  if (screenshot) {
    const auto size = *png_size(p.screenshot_png);
    out += "<image class=\"screenshot\" x=\"0\" y=\"0\" width=\"" + num(size.first) + "\" height=\"" +
           num(size.second) + "\" href=\"data:image/png;base64," + base64(p.screenshot_png) + "\"/>\n";
  }
  draw_documents(out, p, !screenshot);
  out += "<g class=\"targets\">\n";
  // k steps through l.targets only for targets with a rectangle, matching how measure filled it.
  for (std::size_t i = 0, k = 0; i < p.targets.size(); ++i) {
    const target_view_t& t = p.targets[i];
    if (!t.at.rect) continue;
    const box_t& b = l.targets[k++];
    out += "<g class=\"target\" data-locator=\"" + escape(t.locator) + "\"><title>" + escape(t.locator) + "</title>" +
           svg_box(b, "");
    draw_marks(out, b.right + 6, b.top + 11, {t.mark});
    out += "</g>\n";
  }
  out += "</g>\n";
  // Drawn after the screenshot, frames and targets but before the controls, so the captions lie on
  // a pale ground while what lies under the column stays faintly visible.
  out += "<rect class=\"backdrop\" x=\"" + num(l.column - 6) + "\" y=\"0\" width=\"" + num(l.width - l.column + 6) +
         "\" height=\"" + num(l.height) + "\" fill=\"#fff\" fill-opacity=\"0.85\"/>\n";
  out += "<g class=\"controls\">\n";
  bool strays = false;
  // Controls are drawn in annotation order, top to bottom by box, so a later group is drawn over
  // an earlier one where they overlap.
  for (const annotation_t& a : l.annotations) {
    draw_control(out, p, p.controls[a.control], a, l);
    strays |= !p.controls[a.control].at.rect;
  }
  // The heading sits 8 above the stray row and is written only when some control lacks a
  // rectangle.
  if (strays) out += svg_text(8, l.stray_top - 8, "caption", "Controls the component gets no rectangle for:");
  out += "</g>\n</svg>\n<section>\n";
  for (const section_t& s : p.sections) draw_section(out, s);
  out += "</section>\n</body></html>\n";
  return out;
}

}  // namespace qvfflab::picture
