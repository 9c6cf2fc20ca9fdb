// qvfflab block: storage blocks to JSON and back.
//
//   qvfflab block decode FILE        the block's tree as JSON on stdout
//   qvfflab block encode FILE.json   the JSON back to the exact block bytes on stdout
//
// JSON form:
//   {"version": 1,
//    "root": {"type": "section", "entries": [
//      {"name": "requestID", "type": "value", "kind": 1, "hex": "07000000", "int": 7},
//      {"name": "callheader", "type": "section", "entries": [...]},
//      {"name": "profileitems", "type": "sections", "items": [{"type": "section", "entries": [...]}]},
//      {"name": "list", "type": "values", "kind": 2, "items": [{"hex": "6100", "text": "a"}]}]}}
// "hex" holds a value's exact bytes; "int" (4-byte binary values), "flag" (1-byte binary
// values), "rect" (16-byte binary values) and "text" (narrow and wide text) are readable forms.
// Encoding takes "hex" when present, else builds the bytes from "int" or "text" by the kind.
// A name that is not UTF-8 travels as "name_hex"; bytes after the root section as
// "trailing_hex".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/storage/in_mem_storage.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using json = nlohmann::ordered_json;
using namespace serialization::StorageNamed::InMemStorageSpace;
using serialization::CMemoryObjectEx;
using serialization::fake_memblock_t;

// --- Hex and text --------------------------------------------------------------------------

std::string to_hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string from_hex(const std::string& hex, const std::string& where) {
  auto nibble = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error(where + ": \"" + hex.substr(0, 40) + "\" is not hex");
  };
  if (hex.size() % 2) throw std::runtime_error(where + ": odd number of hex digits");
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  return out;
}

// A JSON number that must be an integer within [low, high]: an integral float (7.0) is taken,
// a fraction, a value out of range or anything but a number is refused rather than converted.
std::int64_t integer_in(const json& j, std::int64_t low, std::int64_t high, const std::string& where) {
  auto out_of_range = [&] {
    return std::runtime_error(where + ": " + j.dump() + " is not an integer from " + std::to_string(low) +
                              " to " + std::to_string(high));
  };
  if (j.is_number_unsigned()) {
    const std::uint64_t v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(high)) throw out_of_range();
    return static_cast<std::int64_t>(v);
  }
  if (j.is_number_integer()) {
    const std::int64_t v = j.get<std::int64_t>();
    if (v < low || v > high) throw out_of_range();
    return v;
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Compared as doubles before any conversion: converting a value out of range is undefined.
    if (!(d >= static_cast<double>(low) && d <= static_cast<double>(high)) || d != std::trunc(d))
      throw out_of_range();
    return static_cast<std::int64_t>(d);
  }
  throw std::runtime_error(where + ": " + j.dump() + " is not a number");
}

// Whether the bytes are UTF-8 that a JSON string can carry unchanged.
bool is_utf8(std::string_view s) { return platform::utf16_to_utf8(platform::utf8_to_utf16(s)) == s; }

// --- Block to JSON -------------------------------------------------------------------------

void add_readable(json& j, std::uint8_t kind, std::span<const std::uint8_t> b) {
  if (kind == kind_binary) {
    if (b.size() == 4) j["int"] = static_cast<std::int32_t>(platform::load_le32(b.data()));
    else if (b.size() == 1) j["flag"] = b[0] != 0;
    else if (b.size() == 16) {
      json r = json::array();
      for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::int32_t>(platform::load_le32(b.data() + 4 * i)));
      j["rect"] = r;
    }
  } else if (kind == kind_narrow) {
    std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    text = text.substr(0, text.find('\0'));
    if (is_utf8(text)) j["text"] = std::string(text);
  } else if (kind == kind_wide) {
    j["text"] = platform::utf16_to_utf8(wide_value_text(b));
  }
}

json value_json(std::uint8_t kind, std::span<const std::uint8_t> b) {
  json j;
  j["hex"] = to_hex(b.data(), b.size());
  add_readable(j, kind, b);
  return j;
}

json section_json(const CSSection& s);

json entry_json(const std::string& name, const ISSectionEntry& e) {
  json j;
  if (is_utf8(name)) j["name"] = name;
  else j["name_hex"] = to_hex(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  switch (e.type_code()) {
    case type_section: {
      json body = section_json(static_cast<const CSSection&>(e));
      j["type"] = "section";
      j["entries"] = std::move(body["entries"]);
      break;
    }
    case type_value: {
      const auto& v = static_cast<const CSValue&>(e);
      j["type"] = "value";
      j["kind"] = v.kind();
      j.update(value_json(v.kind(), v.block().bytes()));
      break;
    }
    case type_sections_array: {
      const auto& a = static_cast<const CSSectionsArray&>(e);
      j["type"] = "sections";
      j["items"] = json::array();
      for (const auto& s : a.items()) j["items"].push_back(section_json(*s));
      break;
    }
    case type_values_array: {
      const auto& a = static_cast<const CSValuesArray&>(e);
      j["type"] = "values";
      j["kind"] = a.kind();
      j["items"] = json::array();
      for (const auto& b : a.items()) j["items"].push_back(value_json(a.kind(), b->bytes()));
      break;
    }
  }
  return j;
}

json section_json(const CSSection& s) {
  json j;
  j["type"] = "section";
  j["entries"] = json::array();
  for (const auto& [name, entry] : s.entries()) j["entries"].push_back(entry_json(name, *entry));
  return j;
}

std::string read_whole(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text) throw std::runtime_error("cannot read " + path);
  return *text;
}

int decode_block(const std::string& path) {
  const std::string bytes = read_whole(path);
  fake_memblock_t view(bytes.data(), bytes.size());
  CInMemStorage st;
  read_error why = read_error::none;
  const std::size_t used = st.parse(view, &why);
  if (why != read_error::none) {
    throw std::runtime_error(path + ": " + read_error_text(why) +
                             (used ? " at offset " + std::to_string(used) : std::string()));
  }
  json out;
  out["version"] = static_cast<std::uint8_t>(bytes[8]);
  out["root"] = section_json(st.root());
  if (used < bytes.size())
    out["trailing_hex"] = to_hex(reinterpret_cast<const std::uint8_t*>(bytes.data()) + used, bytes.size() - used);
  const std::string text = out.dump(2) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// --- JSON to block -------------------------------------------------------------------------

class tree_builder {
 public:
  void section(const json& j, CSSection& out, int depth, const std::string& where) {
    enter(depth, where);
    if (!j.is_object() || j.value("type", std::string("section")) != "section")
      throw std::runtime_error(where + ": not a section");
    std::set<std::string> seen;
    for (const json& e : j.at("entries")) {
      const std::string name = entry_name(e, where);
      const std::string here = where + "/" + name;
      if (!seen.insert(name).second) throw std::runtime_error(here + ": name given twice");
      if (!out.put(name, entry(e, depth, here))) throw std::runtime_error(here + ": cannot be stored under that name");
    }
  }

 private:
  static void enter(int depth, const std::string& where) {
    if (depth > max_nesting)
      throw std::runtime_error(where + ": nested deeper than " + std::to_string(max_nesting) + " levels");
  }

  static std::string entry_name(const json& e, const std::string& where) {
    std::string name;
    if (e.contains("name_hex")) name = from_hex(e.at("name_hex").get<std::string>(), where);
    else if (e.contains("name")) name = e.at("name").get<std::string>();
    else throw std::runtime_error(where + ": an entry without a name");
    if (name.find('\0') != std::string::npos) throw std::runtime_error(where + ": a name holds a NUL byte");
    return name;
  }

  static std::uint8_t kind_of(const json& j, const std::string& where) {
    return static_cast<std::uint8_t>(integer_in(j.at("kind"), 0, 255, where + ": kind"));
  }

  // A value's bytes: "hex", or else the readable form turned into the kind's bytes.
  static std::string value_bytes(const json& j, std::uint8_t kind, const std::string& where) {
    if (j.contains("hex")) return from_hex(j.at("hex").get<std::string>(), where);
    if (j.contains("int")) {
      std::uint8_t b[4];
      // Four bytes read either way: as a signed number (as decode prints them) or unsigned.
      const std::int64_t v = integer_in(j.at("int"), INT32_MIN, UINT32_MAX, where + ": int");
      platform::store_le32(b, static_cast<std::uint32_t>(v));
      return std::string(reinterpret_cast<const char*>(b), 4);
    }
    if (j.contains("flag")) return std::string(1, j.at("flag").get<bool>() ? '\1' : '\0');
    if (j.contains("text")) {
      const std::string text = j.at("text").get<std::string>();
      if (kind == kind_narrow) return text + '\0';
      if (kind == kind_wide) {
        const std::u16string wide = platform::utf8_to_utf16(text);
        std::string out(wide_value_size(wide), '\0');
        store_wide_value({reinterpret_cast<std::uint8_t*>(out.data()), out.size()}, wide);
        return out;
      }
    }
    throw std::runtime_error(where + ": a value needs \"hex\", \"int\", \"flag\" or \"text\" fitting its kind");
  }

  entry_ptr entry(const json& e, int depth, const std::string& where) {
    const std::string type = e.at("type").get<std::string>();
    if (type == "section") {
      auto s = std::make_shared<CSSection>();
      section(e, *s, depth + 1, where);
      return s;
    }
    if (type == "value") {
      auto v = std::make_shared<CSValue>();
      v->set_kind(kind_of(e, where));
      const std::string bytes = value_bytes(e, v->kind(), where);
      if (!v->block().assign(bytes.data(), bytes.size())) throw std::bad_alloc();
      return v;
    }
    if (type == "sections") {
      enter(depth + 1, where);
      auto a = std::make_shared<CSSectionsArray>();
      int i = 0;
      for (const json& item : e.at("items")) section(item, *a->append(), depth + 2, where + "[" + std::to_string(i++) + "]");
      return a;
    }
    if (type == "values") {
      auto a = std::make_shared<CSValuesArray>();
      a->set_kind(kind_of(e, where));
      int i = 0;
      for (const json& item : e.at("items")) {
        const std::string bytes = value_bytes(item, a->kind(), where + "[" + std::to_string(i++) + "]");
        a->append(bytes.data(), bytes.size());
      }
      return a;
    }
    throw std::runtime_error(where + ": unknown entry type \"" + type + "\"");
  }
};

int encode_block(const std::string& path) {
  const json j = json::parse(read_whole(path));
  const int version = j.contains("version") ? static_cast<int>(integer_in(j.at("version"), 0, 1, path + ": version")) : 1;
  CInMemStorage st;
  tree_builder().section(j.at("root"), st.root(), 1, "root");
  CMemoryObjectEx block;
  if (!st.serialize(block)) throw std::runtime_error("cannot allocate the block");
  std::string out(reinterpret_cast<const char*>(block.data(nullptr)), block.size());
  out[8] = static_cast<char>(version);
  if (j.contains("trailing_hex")) out += from_hex(j.at("trailing_hex").get<std::string>(), "trailing_hex");
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the block's bytes, not text
#endif
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    throw std::runtime_error("cannot write the block");
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: qvfflab block decode FILE | qvfflab block encode FILE.json\n");
  return 2;
}

}  // namespace

namespace qvfflab {

int run_block(int argc, char** argv) {
  if (argc != 3) return usage();
  try {
    if (std::strcmp(argv[1], "decode") == 0) return decode_block(argv[2]);
    if (std::strcmp(argv[1], "encode") == 0) return encode_block(argv[2]);
  } catch (const std::exception& e) {
    std::string message = e.what();
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';  // one line
    std::fprintf(stderr, "qvfflab block: %s\n", message.c_str());
    return 1;
  }
  return usage();
}

}  // namespace qvfflab
