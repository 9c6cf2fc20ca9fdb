#include "manifest/reader.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "manifest/attribute_tables.h"
#include "manifest/fileload_error.h"
#include "manifest/normalize.h"
#include "platform/utf.h"
#include "platform/whole_file.h"
#include "tracecore/trace.h"

namespace manifests {

namespace {

// ---- The element tree ---------------------------------------------------------------------

struct context_t;
using action_fn = void (*)(context_t&, const XML_Char** atts);

struct node_t {
  const char* name;
  action_fn start;
  action_fn end;
  std::vector<const node_t*> children;
};

struct context_t {
  manifest* m = nullptr;
  std::vector<const node_t*> stack;  // nullptr marks an ignored element
  process* current_process = nullptr;
  class_* current_class = nullptr;
  extra_lines_t extra;         // the unknown options attributes of the last form
  std::exception_ptr failure;  // raised inside a handler, rethrown after the parse
  XML_Parser parser = nullptr;
};

form* last_form(context_t& c) { return c.m->forms.empty() ? nullptr : &c.m->forms.back(); }

// The name attribute (wide) and the flags of a process, class or caption element.
struct tree_entry_t {
  bool named = false;
  std::u16string name;
  std::uint32_t flags = 0;
};

tree_entry_t tree_entry(const XML_Char** atts) {
  tree_entry_t e;
  for (; atts[0]; atts += 2) {
    if (std::strcmp(atts[0], "name") == 0) {
      e.named = true;
      e.name = platform::utf8_to_utf16(atts[1]);
    } else if (std::strcmp(atts[0], "type") == 0) {
      apply_flag_word(e.flags, atts[1]);
    }
  }
  return e;
}

void start_process(context_t& c, const XML_Char** atts) {
  tree_entry_t e = tree_entry(atts);
  process& p = c.m->processes[e.named ? e.name : u"all"];
  p.flags |= e.flags;
  c.current_process = &p;
}
void end_process(context_t& c, const XML_Char**) { c.current_process = nullptr; }

void start_class(context_t& c, const XML_Char** atts) {
  tree_entry_t e = tree_entry(atts);
  if (!c.current_process || !e.named) return;
  class_& k = c.current_process->classes[e.name];
  k.flags |= e.flags;
  c.current_class = &k;
}
void end_class(context_t& c, const XML_Char**) { c.current_class = nullptr; }

void start_caption(context_t& c, const XML_Char** atts) {
  tree_entry_t e = tree_entry(atts);
  if (!c.current_class || !e.named) return;
  c.current_class->captions[e.name] |= e.flags;
}

void start_descriptor(context_t& c, const XML_Char** atts) {
  for (; atts[0]; atts += 2) apply_descriptor_attribute(*c.m, atts[0], atts[1]);
}

// The last form's unknown options attributes become its `extra` once no more can come.
void settle_extra(context_t& c) {
  if (form* f = last_form(c); f && !c.extra.empty()) f->options.extra = c.extra.text();
  c.extra = extra_lines_t{};
}

// Most manifests hold a logon form and perhaps a password-change form of a few fields each:
// room for that from the start spares the copies of every field and form that growing one
// element at a time makes.
constexpr std::size_t kUsualForms = 2;
constexpr std::size_t kUsualFields = 4;

void start_form(context_t& c, const XML_Char**) {
  settle_extra(c);
  if (c.m->forms.empty()) c.m->forms.reserve(kUsualForms);
  c.m->forms.emplace_back().fields.reserve(kUsualFields);
}

void start_fcontext(context_t& c, const XML_Char** atts) {
  if (form* f = last_form(c))
    for (; atts[0]; atts += 2) apply_fcontext_attribute(f->fcontext, atts[0], atts[1]);
}

void start_detection(context_t& c, const XML_Char** atts) {
  if (form* f = last_form(c))
    for (; atts[0]; atts += 2) apply_detection_attribute(f->detection, atts[0], atts[1]);
}

void start_options(context_t& c, const XML_Char** atts) {
  if (form* f = last_form(c))
    for (; atts[0]; atts += 2) apply_options_attribute(f->options, c.extra, atts[0], atts[1]);
}

void start_field(context_t& c, const XML_Char** atts) {
  form* f = last_form(c);
  if (!f) return;
  field& x = f->fields.emplace_back();
  for (; atts[0]; atts += 2) apply_field_attribute(x, atts[0], atts[1]);
}

const node_t& document_root() {
  static const node_t field{"field", start_field, nullptr, {}};
  static const node_t fields{"fields", nullptr, nullptr, {&field}};
  static const node_t form_options{"options", start_options, nullptr, {}};
  static const node_t detection{"detection", start_detection, nullptr, {}};
  static const node_t fcontext{"fcontext", start_fcontext, nullptr, {}};
  static const node_t form{"form", start_form, nullptr, {&fcontext, &detection, &form_options, &fields}};
  static const node_t forms{"forms", nullptr, nullptr, {&form}};
  static const node_t caption{"caption", start_caption, nullptr, {}};
  static const node_t klass{"class", start_class, end_class, {&caption}};
  static const node_t classes{"classes", nullptr, nullptr, {&klass}};
  static const node_t process{"process", start_process, end_process, {&classes}};
  static const node_t processes{"processes", nullptr, nullptr, {&process}};
  static const node_t options{"options", nullptr, nullptr, {&processes}};
  static const node_t descriptor{"descriptor", start_descriptor, nullptr, {}};
  static const node_t manifest{"manifest", nullptr, nullptr, {&descriptor, &options, &forms}};
  static const node_t root{"", nullptr, nullptr, {&manifest}};
  return root;
}

// ---- Expat handlers -----------------------------------------------------------------------

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** atts) {
  auto& c = *static_cast<context_t*>(user);
  try {
    const node_t* top = c.stack.back();
    const node_t* found = nullptr;
    if (top) {
      for (const node_t* child : top->children) {
        if (std::strcmp(child->name, name) == 0) {
          found = child;
          break;
        }
      }
    }
    c.stack.push_back(found);
    if (found && found->start) found->start(c, atts);
  } catch (...) {
    // Nothing may unwind through the parser's C frames.
    c.failure = std::current_exception();
    XML_StopParser(c.parser, XML_FALSE);
  }
}

void XMLCALL on_end(void* user, const XML_Char*) {
  auto& c = *static_cast<context_t*>(user);
  try {
    const node_t* top = c.stack.back();
    if (c.stack.size() > 1) c.stack.pop_back();
    if (top && top->end) top->end(c, nullptr);
  } catch (...) {
    c.failure = std::current_exception();
    XML_StopParser(c.parser, XML_FALSE);
  }
}

struct parser_deleter {
  void operator()(XML_Parser p) const noexcept { XML_ParserFree(p); }
};
using unique_parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, parser_deleter>;

// The text is not well-formed XML; the message gives the parser's reason and position.
class xml_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parser could not be created, which only a lack of memory causes.
class parser_memory_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_parse_error(XML_Parser p) {
  const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(p));
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s at line %d [%d].\n", text ? text : "",
                static_cast<int>(XML_GetCurrentLineNumber(p)),
                static_cast<int>(XML_GetCurrentColumnNumber(p)));
  throw xml_error(buf);
}

// Resets `m`, parses the document into it and normalises the result.
void parse_into(std::string_view text, manifest& m, bool alien) {
  m = manifest{};
  unique_parser parser(XML_ParserCreate(nullptr));
  if (!parser) throw parser_memory_error("XML_ParserCreate failed");
  context_t c;
  c.m = &m;
  c.parser = parser.get();
  c.stack.reserve(10);
  c.stack.push_back(&document_root());
  XML_SetUserData(parser.get(), &c);
  XML_SetElementHandler(parser.get(), on_start, on_end);

  // Expat takes an int length: a document beyond that goes in pieces.
  constexpr std::size_t kPiece = std::size_t(1) << 30;
  std::size_t done = 0;
  do {
    std::size_t n = std::min(kPiece, text.size() - done);
    XML_Status status = XML_Parse(parser.get(), text.data() + done, static_cast<int>(n), XML_FALSE);
    if (c.failure) std::rethrow_exception(c.failure);
    if (status != XML_STATUS_OK) throw_parse_error(parser.get());
    done += n;
  } while (done < text.size());
  // A document cut short is reported only by the final call. Half a manifest must not load as
  // a whole one (its forms would match and fill with fields missing), so that fails like any
  // parse error. Text without any element (empty or blank) still loads as a default manifest.
  XML_Status final_status = XML_Parse(parser.get(), "", 0, XML_TRUE);
  if (c.failure) std::rethrow_exception(c.failure);
  if (final_status != XML_STATUS_OK &&
      (c.stack.size() > 1 || XML_GetErrorCode(parser.get()) != XML_ERROR_NO_ELEMENTS))
    throw_parse_error(parser.get());

  settle_extra(c);
  normalize_loaded(m, alien);
}

// Splits "alien|" off a name.
struct split_name_t {
  bool alien = false;
  std::filesystem::path path;
};

split_name_t split_name(const std::filesystem::path& name) {
  const auto& native = name.native();
  constexpr std::string_view kPrefix = kAlienPrefix;
  bool alien = native.size() >= kPrefix.size() &&
               std::equal(kPrefix.begin(), kPrefix.end(), native.begin(),
                          [](char a, auto b) { return static_cast<decltype(b)>(a) == b; });
  if (!alien) return {false, name};
  return {true, std::filesystem::path(native.substr(kPrefix.size()))};
}

std::string utf8_of(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

load_error load_error_of(const errors::fileload_error& e) noexcept {
  switch (e.code()) {
    case errors::fileload_error::notfound:
      return load_error::not_found;
    case errors::fileload_error::noaccess:
      return load_error::no_access;
    default:
      return load_error::failed;
  }
}

// Runs body(), turning what it throws into a reason and a trace line that names `operation`.
template <class Body>
load_error guarded_load(const char* operation, Body&& body) noexcept {
  try {
    body();
    return load_error::none;
  } catch (const errors::fileload_error& e) {
    QV_TRACE("File problem [%s]: '%s'", errors::code_word(e.code()).c_str(), e.what());
    return load_error_of(e);
  } catch (const xml_error& e) {
    QV_TRACE("%s: %s", operation, e.what());
    return load_error::bad_xml;
  } catch (const parser_memory_error& e) {
    QV_TRACE("%s: %s", operation, e.what());
    return load_error::out_of_memory;
  } catch (const std::bad_alloc& e) {
    QV_TRACE("%s: %s", operation, e.what());
    return load_error::out_of_memory;
  } catch (const std::exception& e) {
    QV_TRACE("%s: %s", operation, e.what());
  } catch (...) {
    QV_TRACE("%s oo", operation);
  }
  return load_error::failed;
}

}  // namespace

const char* load_error_text(load_error e) noexcept {
  switch (e) {
    case load_error::none:
      return "none";
    case load_error::not_found:
      return "not found";
    case load_error::no_access:
      return "no access";
    case load_error::bad_xml:
      return "bad XML";
    case load_error::out_of_memory:
      return "out of memory";
    case load_error::failed:
      break;
  }
  return "failed";
}

load_error load_manifest(const std::filesystem::path& name, manifest& m) {
  return guarded_load("loadM_properly", [&] {
    split_name_t split = split_name(name);
    std::string path8 = utf8_of(split.path);
    std::error_code ec;
    if (!std::filesystem::exists(split.path, ec))
      throw errors::fileload_error(path8, errors::fileload_error::notfound);
    // Read, not mapped: a read that fails (a network path that drops) is a failed load here,
    // where a mapped page would fault in the middle of the parse.
    platform::file_read_t file = platform::read_whole_file(split.path);
    if (file.status != platform::file_read_status_t::ok || file.bytes.empty())
      throw errors::fileload_error(path8, errors::fileload_error::noaccess);
    parse_into(file.bytes, m, split.alien);
    m.alien = split.alien;
    m.filename = std::move(path8);
  });
}

bool loadM_properly(const std::filesystem::path& name, manifest& m) {
  return load_manifest(name, m) == load_error::none;
}

bool loadM_properlyS(const std::filesystem::path& name, std::string_view text, manifest& m) {
  return guarded_load("loadM_properlyS", [&] {
    split_name_t split = split_name(name);
    std::string path8 = utf8_of(split.path);
    parse_into(text, m, split.alien);
    m.alien = split.alien;
    m.filename = std::move(path8);
  }) == load_error::none;
}

}  // namespace manifests
