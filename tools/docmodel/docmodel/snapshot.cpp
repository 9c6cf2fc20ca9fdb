#include "docmodel/snapshot.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "docmodel/text_node.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace docmodel {

namespace {

using platform::utf8_to_utf16;

struct error_t {
  std::string message;
};

// Integers and floats separated by spaces, exactly `count` of them.
template <class T>
std::vector<T> numbers(std::string_view text, std::size_t count, const char* what) {
  std::vector<T> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (p == end) break;
    T v{};
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || next == p) throw error_t{std::string("bad number in ") + what};
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(v)) throw error_t{std::string("bad number in ") + what};
    }
    out.push_back(v);
    p = next;
  }
  if (out.size() != count) throw error_t{std::string(what) + " needs " + std::to_string(count) + " numbers"};
  return out;
}

class loader_t {
 public:
  loader_t() : page_("", false) {}

  page_t run(std::string_view xml) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) throw snapshot_error("out of memory", 0);
    struct free_t {
      XML_Parser p;
      ~free_t() { XML_ParserFree(p); }
    } guard{parser};
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &loader_t::on_start, &loader_t::on_end);
    XML_SetCharacterDataHandler(parser, &loader_t::on_text);
    XML_SetStartDoctypeDeclHandler(parser, &loader_t::on_doctype);
    XML_SetEntityDeclHandler(parser, &loader_t::on_entity);
    // Fed in pieces: Expat takes an int length.
    constexpr std::size_t kChunk = 1 << 20;
    std::size_t pos = 0;
    do {
      std::size_t n = std::min(kChunk, xml.size() - pos);
      bool last = pos + n == xml.size();
      if (XML_Parse(parser, xml.data() + pos, int(n), last) != XML_STATUS_OK) {
        long line = long(XML_GetCurrentLineNumber(parser));
        if (!error_.empty()) throw snapshot_error(error_, line);
        throw snapshot_error(XML_ErrorString(XML_GetErrorCode(parser)), line);
      }
      pos += n;
    } while (pos < xml.size());
    if (!seen_top_) throw snapshot_error("no document in the snapshot", 0);
    resolve_offset_parents();
    return std::move(page_);
  }

 private:
  enum class frame_kind_t { snapshot, document, element, attr, text, comment };
  struct open_t {
    frame_kind_t kind;
    node_t* node = nullptr;  // document or element
  };

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attrs) {
    static_cast<loader_t*>(self)->guarded([&](loader_t& l) { l.start(name, attrs); });
  }
  static void XMLCALL on_end(void* self, const XML_Char*) {
    static_cast<loader_t*>(self)->guarded([&](loader_t& l) { l.end(); });
  }
  static void XMLCALL on_text(void* self, const XML_Char* s, int len) {
    static_cast<loader_t*>(self)->guarded([&](loader_t& l) { l.text(std::string_view(s, std::size_t(len))); });
  }
  static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<loader_t*>(self)->fail("a snapshot has no document type declaration");
  }
  static void XMLCALL on_entity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<loader_t*>(self)->fail("a snapshot declares no entities");
  }

  // Exceptions must not unwind through the parser's C frames.
  template <class F>
  void guarded(F&& f) {
    if (!error_.empty()) return;
    try {
      f(*this);
    } catch (const error_t& e) {
      fail(e.message);
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }
  void fail(const std::string& message) {
    if (error_.empty()) error_ = message.empty() ? "invalid snapshot" : message;
    XML_StopParser(parser_, XML_FALSE);
  }

  static const char* find(const XML_Char** attrs, const char* name) {
    for (int i = 0; attrs[i]; i += 2)
      if (std::strcmp(attrs[i], name) == 0) return attrs[i + 1];
    return nullptr;
  }

  void start(std::string_view name, const XML_Char** attrs) {
    if (stack_.size() >= std::size_t(kMaxSnapshotDepth)) throw error_t{"the snapshot nests too deeply"};
    frame_kind_t parent = stack_.empty() ? frame_kind_t::snapshot : stack_.back().kind;
    if (stack_.empty()) {
      if (name != "snapshot") throw error_t{"the root element must be <snapshot>"};
      const char* version = find(attrs, "version");
      if (version && std::strcmp(version, "1") != 0) throw error_t{"unsupported snapshot version"};
      stack_.push_back({frame_kind_t::snapshot, nullptr});
      return;
    }
    if (name == "document") {
      start_document(parent, attrs);
    } else if (name == "element") {
      if (parent != frame_kind_t::document && parent != frame_kind_t::element)
        throw error_t{"<element> belongs in a <document> or an <element>"};
      start_element(attrs);
    } else if (name == "attr") {
      if (parent != frame_kind_t::element) throw error_t{"<attr> belongs in an <element>"};
      const char* n = find(attrs, "name");
      const char* v = find(attrs, "value");
      if (!n || !*n) throw error_t{"<attr> needs a name"};
      static_cast<element_t*>(stack_.back().node)->set(n, v ? v : "");
      stack_.push_back({frame_kind_t::attr, nullptr});
    } else if (name == "text" || name == "comment") {
      if (parent != frame_kind_t::element && parent != frame_kind_t::document)
        throw error_t{"<" + std::string(name) + "> belongs in an <element>"};
      text_.clear();
      stack_.push_back({name == "text" ? frame_kind_t::text : frame_kind_t::comment, stack_.back().node});
    } else {
      throw error_t{"unknown element <" + std::string(name) + ">"};
    }
  }

  void start_document(frame_kind_t parent, const XML_Char** attrs) {
    const char* url = find(attrs, "url");
    const char* type = find(attrs, "type");
    bool html = !type || std::strcmp(type, "html") == 0;
    if (!html && std::strcmp(type, "xul") != 0) throw error_t{"document type must be html or xul"};
    document_t* doc = nullptr;
    if (parent == frame_kind_t::snapshot) {
      if (seen_top_) throw error_t{"a snapshot has one top document"};
      seen_top_ = true;
      doc = &page_.top();
      doc->set_url(url ? url : "");
      if (!html) throw error_t{"the top document must be html"};
    } else if (parent == frame_kind_t::element) {
      auto* host = static_cast<element_t*>(stack_.back().node);
      if (host->tag_kind() != tag_kind_t::frame && host->tag_kind() != tag_kind_t::iframe)
        throw error_t{"only frame and iframe elements hold a <document>"};
      if (host->content_document()) throw error_t{"a frame holds one <document>"};
      if (++frame_depth_ > kMaxFrameNesting) throw error_t{"frames nest too deeply"};
      doc = &host->attach_document(url ? url : "", false);
    } else {
      throw error_t{"<document> belongs in <snapshot> or a frame <element>"};
    }
    if (const char* v = find(attrs, "scroll")) {
      auto xy = numbers<std::int32_t>(v, 2, "scroll");
      doc->set_scroll(xy[0], xy[1]);
    }
    if (const char* v = find(attrs, "scale")) {
      auto s = numbers<float>(v, 1, "scale");
      if (s[0] <= 0) throw error_t{"scale must be positive"};
      doc->set_scale(s[0]);
    }
    if (const char* v = find(attrs, "answers")) {
      auto set = parse_ifaces(v);
      if (!set) throw error_t{"unknown interface name in answers"};
      doc->answer(*set);
    }
    // Offset-parent references are per document.
    ref_stack_.push_back(refs_.size());
    refs_.emplace_back();
    stack_.push_back({frame_kind_t::document, doc});
  }

  void start_element(const XML_Char** attrs) {
    const char* tag = find(attrs, "tag");
    if (!tag || !*tag) throw error_t{"<element> needs a tag"};
    const char* ns = find(attrs, "ns");
    bool xul = ns && std::strcmp(ns, "xul") == 0;
    if (ns && !xul && std::strcmp(ns, "html") != 0) throw error_t{"ns must be html or xul"};
    node_t* parent = stack_.back().node;
    element_t* e;
    if (parent->kind() == node_kind_t::document) {
      auto* doc = static_cast<document_t*>(parent);
      if (doc->document_element()) throw error_t{"a document has one root element"};
      e = &doc->create(tag, !xul);
      doc->append(e);
    } else {
      auto* pe = static_cast<element_t*>(parent);
      e = xul ? &pe->add_xul(tag) : &pe->add(tag);
    }
    layout_t layout;
    if (const char* v = find(attrs, "offsets")) {
      auto o = numbers<std::int32_t>(v, 4, "offsets");
      layout.has_offsets = true;
      layout.left = o[0];
      layout.top = o[1];
      layout.width = o[2];
      layout.height = o[3];
      if (layout.width < 0 || layout.height < 0) throw error_t{"offsets with a negative size"};
    }
    if (const char* v = find(attrs, "rect")) {
      auto r = numbers<float>(v, 4, "rect");
      layout.has_rect = true;
      layout.rect_left = r[0];
      layout.rect_top = r[1];
      layout.rect_right = r[2];
      layout.rect_bottom = r[3];
    }
    e->set_layout(layout);
    if (const char* v = find(attrs, "ref")) {
      auto r = numbers<std::uint32_t>(v, 1, "ref");
      if (!refs_[ref_stack_.back()].by_ref.emplace(r[0], e->serial()).second) throw error_t{"ref used twice"};
    }
    if (const char* v = find(attrs, "offset-parent"); v && *v) {
      auto r = numbers<std::uint32_t>(v, 1, "offset-parent");
      if (!layout.has_offsets) throw error_t{"offset-parent without offsets"};
      refs_[ref_stack_.back()].pending.emplace_back(e->serial(), r[0]);
    }
    if (const char* v = find(attrs, "answers")) {
      auto set = parse_ifaces(v);
      if (!set) throw error_t{"unknown interface name in answers"};
      e->answer(*set);
    }
    stack_.push_back({frame_kind_t::element, e});
  }

  void end() {
    open_t top = stack_.back();
    if (top.kind == frame_kind_t::text || top.kind == frame_kind_t::comment) {
      auto* parent = top.node;
      std::u16string t = utf8_to_utf16(text_);
      auto kind = top.kind == frame_kind_t::text ? node_kind_t::text : node_kind_t::comment;
      if (parent->kind() == node_kind_t::element) {
        auto* e = static_cast<element_t*>(parent);
        if (kind == node_kind_t::text) e->add_text(text_);
        else e->add_comment(text_);
      } else if (kind == node_kind_t::comment) {
        // Comments may stand beside the root element; text may not.
        auto* doc = static_cast<document_t*>(parent);
        doc->append(new text_node_t(&page_.core(), doc, node_kind_t::comment, std::move(t)));
      } else {
        throw error_t{"text belongs in an <element>"};
      }
    }
    if (top.kind == frame_kind_t::document) {
      ref_stack_.pop_back();
      if (stack_.size() > 2) --frame_depth_;
    }
    stack_.pop_back();
  }

  void text(std::string_view s) {
    if (stack_.empty()) return;
    frame_kind_t k = stack_.back().kind;
    if (k == frame_kind_t::text || k == frame_kind_t::comment) {
      if (text_.size() + s.size() > (64u << 20)) throw error_t{"text node too long"};
      text_.append(s);
      return;
    }
    for (char c : s)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        throw error_t{"stray text outside <text>"};
  }

  void resolve_offset_parents() {
    for (const auto& doc_refs : refs_) {
      for (const auto& [serial, ref] : doc_refs.pending) {
        auto it = doc_refs.by_ref.find(ref);
        if (it == doc_refs.by_ref.end())
          throw snapshot_error("offset-parent " + std::to_string(ref) + " names no element of its document", 0);
        auto* e = page_.node(serial)->as_element();
        layout_t l = e->layout();
        l.offset_parent = it->second;
        e->set_layout(l);
      }
    }
  }

  struct doc_refs_t {
    std::unordered_map<std::uint32_t, std::uint32_t> by_ref;       // snapshot ref -> serial
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending;  // element serial, parent ref
  };

  page_t page_;
  XML_Parser parser_ = nullptr;
  std::vector<open_t> stack_;
  std::vector<doc_refs_t> refs_;
  std::vector<std::size_t> ref_stack_;  // index into refs_ of each open document
  std::string text_;
  std::string error_;
  bool seen_top_ = false;
  int frame_depth_ = 0;
};

}  // namespace

page_t parse_snapshot(std::string_view xml) {
  loader_t loader;
  return loader.run(xml);
}

page_t load_snapshot(const std::filesystem::path& path) {
  auto text = platform::read_file(path);
  if (!text) throw snapshot_error("cannot read " + path.string(), 0);
  return parse_snapshot(*text);
}

}  // namespace docmodel
