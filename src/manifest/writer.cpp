#include "manifest/writer.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "manifest/attribute_tables.h"
#include "manifest/match_pattern.h"
#include "manifest/percent_codec.h"
#include "platform/utf.h"

namespace manifests {

namespace {

// Appends `value` escaped for a double-quoted attribute. Tab, line feed and carriage return
// go as character references so that they survive a reader's attribute normalisation; the
// other control bytes cannot be expressed in XML at all and become U+FFFD.
void append_escaped(std::string& out, std::string_view value) {
  for (char ch : value) {
    switch (ch) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out.push_back(ch);
    }
  }
}

class xml_out_t {
 public:
  explicit xml_out_t(std::string& out) : out_(out) {}

  void raw_line(std::string_view text) {
    out_.append(text);
    out_.push_back('\n');
  }
  void open_tag(std::string_view name) {
    indent();
    out_.push_back('<');
    out_.append(name);
    out_.push_back('\n');
    ++depth_;
  }
  // Ends the start tag of an element that has children ("<name" and its attributes done).
  void end_start_tag() {
    --depth_;
    indent();
    out_.append(">\n");
    ++depth_;
  }
  void self_close() {
    --depth_;
    indent();
    out_.append("/>\n");
  }
  void open_container(std::string_view name) {
    indent();
    out_.push_back('<');
    out_.append(name);
    out_.append(">\n");
    ++depth_;
  }
  void close_container(std::string_view name) {
    --depth_;
    indent();
    out_.append("</");
    out_.append(name);
    out_.append(">\n");
  }
  void attribute_raw(std::string_view name, std::string_view value) {
    indent();
    out_.append(name);
    out_.append("=\"");
    append_escaped(out_, value);
    out_.append("\"\n");
  }
  void text(std::string_view name, std::string_view value) {
    if (!value.empty()) attribute_raw(name, value);
  }
  void encoded(std::string_view name, std::string_view value) {
    if (!value.empty()) attribute_raw(name, percent_encode(value));
  }
  void flag(std::string_view name, bool value) {
    if (value) attribute_raw(name, "1");
  }
  void number(std::string_view name, std::int32_t value) { attribute_raw(name, std::to_string(value)); }
  void set_depth(int depth) { depth_ = depth; }

 private:
  void indent() { out_.append(static_cast<std::size_t>(depth_), '\t'); }
  std::string& out_;
  int depth_ = 0;
};

void drop_link(field& x) {
  x.rfieldform = -1;
  x.refid = -1;
  x.rfield = 0;
  x.rfieldindex = -1;
}

// Forms by number and fields by identifier, looked up once for all links: a manifest may hold
// many forms and many links, and a walk over forms or fields for every link would make writing
// it take time in the square of its size.
class link_index_t {
 public:
  explicit link_index_t(manifest& m) {
    // find_form semantics: the first form of a number wins; -1 names no form.
    for (form& f : m.forms)
      if (f.fcontext.name != -1) by_number_.emplace(f.fcontext.name, &f);
  }

  form* find(std::int32_t number) const {
    auto it = by_number_.find(number);
    return it == by_number_.end() ? nullptr : it->second;
  }

  // The position of the first field of `f` with that identifier; -1 when there is none.
  std::int32_t position_of(const form& f, std::int32_t fieldid) {
    auto [it, fresh] = ids_.try_emplace(&f);
    if (fresh)
      for (std::size_t i = 0; i < f.fields.size(); ++i)
        it->second.emplace(f.fields[i].fieldid, static_cast<std::int32_t>(i));
    auto p = it->second.find(fieldid);
    return p == it->second.end() ? -1 : p->second;
  }

  // The position of a field among the fields of its form that are written. Asked only once the
  // links are final, since dropping a link can empty a field.
  std::int32_t written_position(const form& f, std::int32_t index) {
    auto [it, fresh] = written_.try_emplace(&f);
    if (fresh) {
      std::int32_t n = 0;
      it->second.reserve(f.fields.size());
      for (const field& x : f.fields) {
        it->second.push_back(n);
        if (!is_empty(x)) ++n;
      }
    }
    return it->second[std::size_t(index)];
  }

 private:
  std::unordered_map<std::int32_t, form*> by_number_;
  std::unordered_map<const form*, std::unordered_map<std::int32_t, std::int32_t>> ids_;
  std::unordered_map<const form*, std::vector<std::int32_t>> written_;
};

// Recomputes link positions and drops links whose field is gone. A link to an empty field is
// dropped too: that field is left out of the text, and a written index would name the wrong
// field. Dropping a link can empty its own field, which then drops the links to that field in
// turn.
void recompute_links(manifest& m, link_index_t& index) {
  std::unordered_map<const field*, std::vector<field*>> linked_from;
  std::vector<field*> to_drop;
  for (form& f : m.forms) {
    for (field& x : f.fields) {
      x.rfieldindex = -1;
      if (x.refid == -1 || x.rfieldform == -2) continue;
      form* target = index.find(x.rfieldform);
      if (!target) continue;
      x.rfieldindex = index.position_of(*target, x.refid);
      if (x.rfieldindex == -1) {
        drop_link(x);
        continue;
      }
      const field& t = target->fields[std::size_t(x.rfieldindex)];
      if (is_empty(t))
        to_drop.push_back(&x);
      else
        linked_from[&t].push_back(&x);
    }
  }
  while (!to_drop.empty()) {
    field* x = to_drop.back();
    to_drop.pop_back();
    drop_link(*x);
    if (!is_empty(*x)) continue;
    auto it = linked_from.find(x);
    if (it == linked_from.end()) continue;
    to_drop.insert(to_drop.end(), it->second.begin(), it->second.end());
    linked_from.erase(it);
  }
}

// One entry of the process tree: an element named `tag` with the entry's name and flags, and
// `children` inside it. An element carries a single "type" word, and the reader adds the
// flags of every element naming the same entry, so each further word goes out as an empty
// element of the same name after the first.
template <class Children>
void write_tree_entry(xml_out_t& w, std::string_view tag, std::u16string_view name, std::uint32_t flags,
                      bool has_children, Children&& children) {
  const std::string utf8_name = platform::utf16_to_utf8(name);
  const std::vector<std::string_view> words = flag_words(flags);
  w.open_tag(tag);
  w.attribute_raw("name", utf8_name);
  if (!words.empty()) w.attribute_raw("type", words.front());
  if (has_children) {
    w.end_start_tag();
    children();
    w.close_container(tag);
  } else {
    w.self_close();
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    w.open_tag(tag);
    w.attribute_raw("name", utf8_name);
    w.attribute_raw("type", words[i]);
    w.self_close();
  }
}

// The manifest-level process / class / caption tree that application screens use.
void write_processes(xml_out_t& w, const manifest& m) {
  if (m.processes.empty()) return;
  w.open_container("options");
  w.open_container("processes");
  // Entries named, not bound: a lambda cannot capture a structured binding in every compiler.
  for (const auto& process_entry : m.processes) {
    const auto& p = process_entry.second;
    write_tree_entry(w, "process", process_entry.first, p.flags, !p.classes.empty(), [&] {
      w.open_container("classes");
      for (const auto& class_entry : p.classes) {
        const auto& k = class_entry.second;
        write_tree_entry(w, "class", class_entry.first, k.flags, !k.captions.empty(), [&] {
          for (const auto& [caption, flags] : k.captions)
            write_tree_entry(w, "caption", caption, flags, false, [] {});
        });
      }
      w.close_container("classes");
    });
  }
  w.close_container("processes");
  w.close_container("options");
}

void write_descriptor(xml_out_t& w, const manifest& m) {
  if (descriptor_empty(m)) return;
  w.open_tag("descriptor");
  w.text("id", m.id);
  w.text("created", m.created);
  w.text("modified", m.modified);
  w.text("integrity", m.integrity);
  w.text("source", m.source);
  w.text("size", m.size);
  w.text("storage_id", m.storage_id);
  w.text("version", m.version);
  w.self_close();
}

void write_fcontext(xml_out_t& w, const fcontext& fc, bool role_normalised) {
  // The first two forms get their roles back from the reader's normalisation; later forms keep
  // exactly what the file says, so their name and parent go out whenever they are set.
  if (role_normalised) {
    if (fc.type == 1 && (fc.name == 0 || (fc.name == -1 && fc.parent == -1))) return;
  } else if (fc.type == 1 && fc.name == -1 && fc.parent == -1) {
    return;
  }
  w.open_tag("fcontext");
  if (fc.type == 0) w.attribute_raw("type", "unknown");
  if (fc.type == 2) w.attribute_raw("type", "pchange");
  if (role_normalised ? fc.name != 0 : fc.name != -1) w.number("name", fc.name);
  if (role_normalised ? fc.parent != 0 : fc.parent != -1) w.number("parent", fc.parent);
  w.self_close();
}

// A wildcard caption goes out as a pattern: "[m0]:2:<kind>:<escaped text>".
struct caption_out_t {
  int kind = 0;
  std::string caption;
  std::string variablecaption;
};

caption_out_t caption_for_writing(const detection& d) {
  caption_out_t r{d.captionkind, d.caption, d.variablecaption};
  int kind = 0;
  std::string text;
  const std::string& c = d.caption;
  const std::string& v = d.variablecaption;
  // A wildcard caption held consistently keeps its kind and text as they are.
  if ((d.captionkind == 1 && c == "*" + v) || (d.captionkind == 2 && c == v + "*") ||
      (d.captionkind == 3 && c == "*" + v + "*")) {
    kind = d.captionkind;
    text = v;
  } else {
    std::size_t first = c.find('*');
    if (first == std::string::npos) return r;
    std::size_t last = c.rfind('*');
    bool several = first != last;
    if (first == 0 && several && c[last - 1] != '\\' && last + 1 == c.size()) {
      kind = 3;
      text = c.substr(1, last - 1);
    } else if (first == 0) {
      kind = 1;
      text = c.substr(1);
    } else if (!several && last + 1 == c.size() && c[last - 1] != '\\') {
      kind = 2;
      text = c.substr(0, last);
    } else {
      return r;
    }
  }
  r.kind = kind;
  r.variablecaption = escape_caption(text);
  r.caption = "[m0]:2:" + std::to_string(kind) + ":" + r.variablecaption;
  return r;
}

void write_detection(xml_out_t& w, const detection& d) {
  if (is_empty(d)) return;
  caption_out_t c = caption_for_writing(d);
  w.open_tag("detection");
  w.text("caption", c.caption);
  w.text("variablecaption", c.variablecaption);
  if (!d.ourl_from_murl) w.text("web_ourl", d.web_ourl);
  w.text("web_murl", d.web_murl);
  w.text("web_qurl", d.web_qurl);
  w.flag("web_checkurl", d.web_checkurl);
  w.text("dlg_tab", d.dlg_tab);
  w.text("dlg_class", d.dlg_class);
  w.text("emu_pattern", d.emu_pattern);
  w.encoded("names_ext", d.names);
  w.flag("monitor", d.monitor);
  w.encoded("processname", d.processname);
  w.encoded("commandline", d.commandline);
  w.self_close();
}

// Whether `name` can stand as an attribute name (bytes from 0x80 up are taken as letters).
bool valid_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!(letter || (i > 0 && other))) return false;
  }
  return true;
}

void write_extra(xml_out_t& w, std::string_view extra) {
  // Each line is one attribute. A line that could not be read back as an attribute of its own
  // (no usable name, a name the element already carries) is left out rather than making the
  // whole document unreadable; a repeated name keeps its last value.
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  std::unordered_map<std::string_view, std::size_t> index;  // name to its place in `lines`
  std::size_t pos = 0;
  while (pos < extra.size()) {
    std::size_t end = extra.find('\n', pos);
    if (end == std::string_view::npos) end = extra.size();
    std::string_view line = extra.substr(pos, end - pos);
    std::size_t eq = line.find('=');
    std::string_view name = line.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
    if (valid_attribute_name(name) && !is_options_member(name)) {
      count_extra_comparisons(1);
      auto [it, fresh] = index.try_emplace(name, lines.size());
      if (fresh) lines.emplace_back(name, value);
      else lines[it->second].second = value;
    }
    pos = end + 1;
  }
  for (const auto& [name, value] : lines) w.attribute_raw(name, value);
}

void write_options(xml_out_t& w, const options& o) {
  if (is_empty(o)) return;
  w.open_tag("options");
  w.text("choosename", o.choosename);
  w.text("sidekick", o.sidekick);
  w.text("ownernote", o.ownernote);
  w.text("quicklink", o.quicklink);
  if (o.balooncount != 3) w.number("balooncount", o.balooncount);
  w.flag("autoprompt", o.autoprompt);
  w.flag("lockfields", o.lockfields);
  if (o.submittype == 1) w.attribute_raw("submittype", "dosubmit");
  if (o.submittype == 2) w.attribute_raw("submittype", "nosubmit");
  w.text("iconkey", o.iconkey);
  w.text("iconlocation", o.iconlocation);
  if (o.usequicklink >= 0 && o.usequicklink <= 2) w.number("usequicklink", o.usequicklink);
  w.flag("recheckwindowafterfillin", o.recheckwindowafterfillin);
  w.flag("qlwocred", o.qlwocred);
  write_extra(w, o.extra);
  w.self_close();
}

void write_field(xml_out_t& w, link_index_t& index, const field& x) {
  w.open_tag("field");
  w.text("displayname", x.displayname);
  if (const char* word = field_type_word(x.type)) w.attribute_raw("type", word);
  w.text("dbname", x.dbname);
  w.text("path_ext", x.path);
  w.text("policy", x.policy);
  w.encoded("value", x.value.value);
  w.encoded("choosevalue", x.value.choosevalue);
  if (x.rfield == 1) w.attribute_raw("rfield", "in");
  if (x.rfield == 2) w.attribute_raw("rfield", "out");
  // The form number goes out unless the reader restores it by itself: -1 is the default, and
  // a link written with its position resolves against form 0. Any other number is kept, so
  // that an unresolved link does not come back resolved against another form.
  bool index_written = x.rfieldindex != -1;
  bool restored = x.rfieldform == -1 || (x.rfieldform == 0 && index_written);
  if (!restored) w.number("rfieldform", x.rfieldform);
  // The position counts only written fields, and 0 is written: without it the reader would
  // fall back to the form's first password field.
  if (index_written) {
    const form* target = index.find(x.rfieldform);
    w.number("rfieldindex", target ? index.written_position(*target, x.rfieldindex) : x.rfieldindex);
  }
  w.flag("askalways", x.value.askalways);
  w.flag("onetvalue", x.value.onetvalue);
  w.flag("password", x.password);
  w.flag("submit", x.submit);
  w.flag("useit", x.useit);
  if (x.accid != -1) w.number("accid", x.accid);
  w.self_close();
}

void write_form(xml_out_t& w, link_index_t& links, const form& f, std::size_t index) {
  if (is_empty(f)) return;
  w.open_container("form");
  write_fcontext(w, f.fcontext, index < 2);
  write_detection(w, f.detection);
  write_options(w, f.options);
  if (!fields_empty(f)) {
    w.open_container("fields");
    for (const field& x : f.fields)
      if (!is_empty(x)) write_field(w, links, x);
    w.close_container("fields");
  }
  w.close_container("form");
}

}  // namespace

std::string write_manifest(manifest& m) {
  if (is_empty(m) && m.processes.empty()) return {};
  link_index_t links(m);
  recompute_links(m, links);
  m.version = kFormatVersion;

  std::string out;
  out.reserve(1024);
  xml_out_t w(out);
  w.raw_line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  w.raw_line("<manifest>");
  w.set_depth(1);
  write_descriptor(w, m);
  write_processes(w, m);
  bool any_form = false;
  for (const form& f : m.forms) any_form = any_form || !is_empty(f);
  if (any_form) {
    w.open_container("forms");
    for (std::size_t i = 0; i < m.forms.size(); ++i) write_form(w, links, m.forms[i], i);
    w.close_container("forms");
  }
  w.set_depth(0);
  w.raw_line("</manifest>");
  return out;
}

}  // namespace manifests
