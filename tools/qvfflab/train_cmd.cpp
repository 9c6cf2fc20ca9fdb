// qvfflab train: the manifest that training would send to the Agent for a page.
//   train PAGE [--url ADDRESS] [--title TEXT] [--fixed-ids] [--xml]
// The page's controls are collected and snapshotted with their labels, the manifest is made
// from them as the component makes it, and its XML is printed with the roles chosen (the
// user-name, password and submit fields). --title is the browser window's title (default: the
// page's title followed by " - Mozilla Firefox"); --url trains the page as if it had been
// served from ADDRESS; --fixed-ids numbers the GUIDs from 1 and fixes the time, so that two
// runs print the same bytes; --xml prints the XML alone. Exit status 1 when creation refuses
// the page (nothing to fill), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "docmodel/page.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/training/manifest_creation.h"
#include "manifest/writer.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"
#include "qvfflab/lab_page.h"

namespace {

using nlohmann::ordered_json;
using qvext::controls::decode_key;
using qvext::controls::ffcontrols;
using qvext::controls::field_type_name;
using qvext::training::creation_inputs_t;
using qvext::training::form_roles_t;
using qvext::training::guid_bytes_t;

// The class of the browser's top-level window, which training is given.
constexpr char16_t kBrowserWindowClass[] = u"MozillaUIWindowClass";
// 2024-01-01 00:00 UTC as a file time: a fixed, plausible creation time.
constexpr std::uint64_t kFixedTime = 0x01DA3C457689C000ull;

int usage(const char* why) {
  std::fprintf(stderr,
               "qvfflab train: %s\nusage: qvfflab train PAGE [--url ADDRESS] [--title TEXT] [--fixed-ids] [--xml]\n",
               why);
  return 2;
}

// What the browser's window shows for the page: its title and the browser's suffix.
std::u16string window_title(docmodel::page_t& page) {
  docmodel::document_t& top = page.top();
  std::u16string title;
  auto titles = top.elements_by_tag(top, u"title");
  if (!titles.empty())
    for (const docmodel::node_t* c : titles.front()->children())
      if (c->kind() == docmodel::node_kind_t::text) title += c->text();
  return title + u" - Mozilla Firefox";
}

ordered_json role_json(const manifests::form& form, std::int32_t at, const ffcontrols& controls) {
  if (at < 0) return nullptr;
  const manifests::field& f = form.fields[std::size_t(at)];
  ordered_json j;
  j["field"] = at;
  j["path"] = f.path;
  j["control"] = decode_key(f.path, &controls.key_table()).c1;
  return j;
}

}  // namespace

namespace qvfflab {

int run_train(int argc, char** argv) {
  const char* page_path = nullptr;
  const char* url = nullptr;
  const char* title = nullptr;
  bool fixed = false, xml_only = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--url") == 0) {
      if (i + 1 >= argc) return usage("--url needs an address");
      url = argv[++i];
    } else if (std::strcmp(argv[i], "--title") == 0) {
      if (i + 1 >= argc) return usage("--title needs a text");
      title = argv[++i];
    } else if (std::strcmp(argv[i], "--fixed-ids") == 0) {
      fixed = true;
    } else if (std::strcmp(argv[i], "--xml") == 0) {
      xml_only = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (page_path) {
      return usage("expects one page");
    } else {
      page_path = argv[i];
    }
  }
  if (!page_path) return usage("expects a page");

  lab_page_t lab = load_lab_page(page_path);
  docmodel::page_t& page = lab.page;
  if (url) page.top().set_url(url);
  const std::string address = platform::utf16_to_utf8(page.top().url());

  creation_inputs_t inputs;
  const std::u16string shown = title ? platform::utf8_to_utf16(title) : window_title(page);
  inputs.caption = qvext::training::caption_from_title(shown, kBrowserWindowClass);
  inputs.window_class = kBrowserWindowClass;
  if (fixed) {
    auto counter = std::make_shared<std::uint32_t>(0);
    inputs.new_guid = [counter] {
      guid_bytes_t g{};
      const std::uint32_t n = ++*counter;
      for (int i = 0; i < 4; ++i) g[std::size_t(i)] = std::uint8_t(n >> (8 * i));
      return g;
    };
    inputs.file_time_now = [] { return kFixedTime; };
  } else {
    qvext::training::use_system_services(inputs);
  }

  ffcontrols controls(page.document());
  manifests::manifest m;
  qvext::training::make_training_manifest(inputs, controls.snapshot(address), controls.key_table(), m);
  const std::string xml = manifests::write_manifest(m);
  if (xml_only) {
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return 0;
  }

  ordered_json j;
  j["page"] = page_path;
  j["address"] = address;
  j["layout"] = lab.layout;
  j["title"] = platform::utf16_to_utf8(shown);
  j["caption"] = platform::utf16_to_utf8(inputs.caption);
  ordered_json roles = {{"userName", nullptr}, {"password", nullptr}, {"submit", nullptr}};
  ordered_json fields = ordered_json::array();
  if (!m.forms.empty()) {
    const manifests::form& form = m.forms.back();
    const form_roles_t chosen = qvext::training::choose_roles(form);
    roles["userName"] = role_json(form, chosen.user_name, controls);
    roles["password"] = role_json(form, chosen.password, controls);
    roles["submit"] = role_json(form, chosen.submit, controls);
    for (const manifests::field& f : form.fields) {
      ordered_json x;
      x["path"] = f.path;
      x["control"] = decode_key(f.path, &controls.key_table()).c1;
      x["type"] = field_type_name(f.type);
      x["displayname"] = f.displayname;
      x["useit"] = f.useit;
      x["password"] = f.password;
      x["submit"] = f.submit;
      fields.push_back(std::move(x));
    }
  }
  j["roles"] = std::move(roles);
  j["fields"] = std::move(fields);
  j["manifest"] = xml;
  print_json(j);
  return 0;
}

}  // namespace qvfflab
