// The window takes its fakes from the handler tests' page-job fixture (a recording channel and
// window system, a document tracker, manifests it holds, settings, the user's environment) and
// puts its objects together as the component does for a browser window: recognition, the
// feedback display, the Agent link (the message window with the handlers), quick links, then
// the defaults, and the message window created. The Agent's messages reach the handlers through
// the message window the fake window system made; the icon's menu commands through the command
// function the message window handed the icon. The activation step plays the browser window's
// activation as the component runs it (that code is the Win32 build's).
#include "wiring/wiring_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "docmodel/snapshot.h"
#include "include_extension/handlers/page_job_fixture.h"
#include "include_extension/quicklinks/issued_links.h"
#include "include_extension/quicklinks/quick_links.h"
#include "xpcom/ns_string.h"
#include "testing/recording_display.h"
#include "xpcom/test_object.h"
#include "platform/utf.h"

namespace qvext::wiring {
namespace {

namespace fs = std::filesystem;
using handlers::fixture::capture_t;
using handlers::fixture::kPassword;
using serialization::StorageNamed::InMemStorageSpace::CInMemStorage;

const fs::path kFixtures = QV_FIXTURES_DIR;
// The new password of the password change: a credential like the profile's password.
constexpr char kNewPassword[] = "n3w-Pa55word!";
// Document IDs come from the fixture's fake tick count. Each run starts it at its own base (the
// process hands out IDs in increasing order only), and the record names an ID by its distance
// from that base, so a run reads the same whichever runs came before it.
constexpr std::uint32_t kFirstBase = 0x40000000;
constexpr std::uint32_t kBaseStep = 0x10000;

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string utf8(std::u16string_view text) { return platform::utf16_to_utf8(text); }

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    lines.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Takes out of a run's text what differs from run to run or must not be kept: credentials
// become markers with their length; tick-made numbers (8 hex digits within the run's range of
// ticks) their distance from the run's base; addresses ("0x" and 5 or more hex digits, which
// the trace writes whole or cut to 32 bits) "<pN>", numbered by first appearance so that two
// mentions of one object still read alike. Statuses are no addresses: the ones the trace's
// error records carry, and the usual failures, stay as they are. A failed check's place
// ("[277 : include_extension/Controls.cpp]") keeps its file and loses its line number, which
// any edit above it moves.
class canonical_t {
 public:
  canonical_t(std::uint32_t base, std::uint32_t end) : base_(base), end_(end) {
    for (const char* status : {"80004001", "80004002", "80004003", "80004005", "8000FFFF", "80070057", "8007000E",
                               "80040111", "C1F30001"})
      statuses_.insert(status);
  }
  // A status that an error record of the trace carries ("E function | 0x80004005 ...").
  void status_of(const std::string& trace_line) {
    const std::size_t at = trace_line.find("| 0x");
    if (trace_line.rfind("E ", 0) == 0 && at != std::string::npos)
      statuses_.insert(upper(trace_line.substr(at + 4, 8)));
  }

  std::string operator()(std::string text) {
    replace_all(text, kPassword, "<password:" + std::to_string(sizeof kPassword - 1) + ">");
    replace_all(text, kNewPassword, "<new password:" + std::to_string(sizeof kNewPassword - 1) + ">");
    text = without_line_numbers(text);
    std::string out;
    out.reserve(text.size());
    auto word = [&](std::size_t at) { return std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'; };
    for (std::size_t i = 0; i < text.size();) {
      const bool after_0x = i > 1 && (text[i - 1] == 'x' || text[i - 1] == 'X') && text[i - 2] == '0' &&
                            (i == 2 || !word(i - 3));
      if (!is_hex(text[i]) || (i > 0 && word(i - 1) && !after_0x)) {
        out += text[i++];
        continue;
      }
      std::size_t j = i;
      while (j < text.size() && is_hex(text[j])) ++j;
      const std::string digits = text.substr(i, j - i);
      i = j;
      if (j < text.size() && word(j)) {  // part of a longer word
        out += digits;
        continue;
      }
      if (digits.size() == 8) {
        const std::uint32_t value = std::uint32_t(std::stoul(digits, nullptr, 16));
        if (value - base_ <= end_ - base_) {
          out += "<tick+" + std::to_string(value - base_) + ">";
          continue;
        }
      }
      if (after_0x && digits.size() >= 5 && !statuses_.contains(upper(digits))) {
        auto [it, added] = addresses_.try_emplace(upper(digits), addresses_.size() + 1);
        out.resize(out.size() - 2);
        out += "<p" + std::to_string(it->second) + ">";
        continue;
      }
      out += digits;
    }
    return out;
  }

 private:
  static std::string without_line_numbers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      std::size_t j = i + 1;
      while (text[i] == '[' && j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      if (text[i] == '[' && j > i + 1 && text.compare(j, 3, " : ") == 0) {
        out += '[';
        i = j + 3;
      } else {
        out += text[i++];
      }
    }
    return out;
  }
  static std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  std::uint32_t base_, end_;
  std::set<std::string> statuses_;
  std::map<std::string, std::size_t> addresses_;
};

template <class Record>
bool decode_block(const std::vector<std::uint8_t>& bytes, Record& record) {
  CInMemStorage storage;
  if (ffactions::read_block(bytes, storage) != serialization::StorageNamed::InMemStorageSpace::read_error::none)
    return false;
  ffactions::decode(storage, record);
  return true;
}

std::string block_text(const qvtest::fake_channel_t::block_t& block) {
  std::string head = "block " + std::to_string(block.code) + " to " + hex(block.target) + ": ";
  switch (block.code) {
    case ffactions::block_fillin_request:
    case ffactions::block_profile_operation: {
      ffactions::agent_request_t r;
      if (!decode_block(block.bytes, r)) break;
      return head + "request " + hex(r.request_id) + " target " + hex(r.target_window) + " active " +
             hex(r.active_window) + " operation " + std::to_string(r.operation) + " manifest " +
             utf8(r.manifest_name) + " form " + std::to_string(r.current_form) + " profile " +
             std::to_string(r.profile_index) + "\n";
    }
    case ffactions::block_create_manifest:
    case ffactions::block_change_password: {
      ffactions::training_request_t r;
      if (!decode_block(block.bytes, r)) break;
      std::string names = r.domain_manifest_names;
      replace_all(names, "\n", "|");
      std::string text = head + "request " + hex(r.request_id) + " target " + hex(r.target_window) + " active " +
                         hex(r.active_window) + " site manifests [" + names + "]\n";
      // The trained manifest, a line each, indented.
      std::size_t from = 0;
      while (from < r.new_manifest_xml.size()) {
        std::size_t to = r.new_manifest_xml.find('\n', from);
        if (to == std::string::npos) to = r.new_manifest_xml.size();
        text += "  | " + r.new_manifest_xml.substr(from, to - from) + "\n";
        from = to + 1;
      }
      return text;
    }
    case ffactions::block_highlight_rect: {
      ffactions::highlight_rect_t r;
      if (!decode_block(block.bytes, r)) break;
      return head + "rect " + std::to_string(r.rect.left) + "," + std::to_string(r.rect.top) + "," +
             std::to_string(r.rect.right) + "," + std::to_string(r.rect.bottom) + " agent " +
             std::to_string(r.highlight_agent) + "\n";
    }
    case ffactions::block_reply_window: {
      ffactions::reply_window_t r;
      if (!decode_block(block.bytes, r)) break;
      return head + "reply to " + hex(r.reply_to_window) + "\n";
    }
    default:
      break;
  }
  return head + std::to_string(block.bytes.size()) + " bytes, not decoded\n";
}

// The registered message's name, or its number.
std::string message_name(const ffagent_window::registered_messages_t& m, std::uint32_t message) {
  using messages_t = ffagent_window::registered_messages_t;
  static constexpr std::uint32_t messages_t::*kMembers[] = {
      &messages_t::agent_request,   &messages_t::action_request,     &messages_t::hook_ffwm,
      &messages_t::menu_command,    &messages_t::menu_request,       &messages_t::ffmemblock,
      &messages_t::agent_manifest,  &messages_t::spawn_flm,          &messages_t::spawn_dashboard,
      &messages_t::spawn_help,      &messages_t::has_fingers,        &messages_t::fillin_reply,
      &messages_t::checklogon_reply, &messages_t::gavatar_activation};
  static_assert(std::size(kMembers) == std::size(ffagent_window::kRegisteredMessageNames));
  for (std::size_t i = 0; i < std::size(kMembers); ++i) {
    if (m.*kMembers[i] != message) continue;
    std::string name;
    for (const wchar_t* c = ffagent_window::kRegisteredMessageNames[i]; *c; ++c) name += char(*c);
    return name;
  }
  return hex(message);
}

manifests::manifest load_manifest(const std::string& stem) {
  manifests::manifest m;
  EXPECT_TRUE(manifests::loadM_properly(kFixtures / "controls" / "manifests" / (stem + ".xml"), m)) << stem;
  // The file's name without the checkout's path, as the Agent's lookup names it.
  m.filename = stem + ".xml";
  return m;
}

// The profile the Agent sends for a manifest: a user name for each field, the password for each
// password field.
ffactions::data_notice_t profile_notice(std::uint32_t request_id, const manifests::manifest& manifest) {
  ffactions::data_notice_t data;
  data.request_id = request_id;
  data.data.submit_profile = 1;
  std::set<std::string> named;
  for (const manifests::form& form : manifest.forms) {
    for (const manifests::field& field : form.fields) {
      if (!named.insert(field.dbname).second) continue;
      ffactions::profile_item_t item;
      item.dbname = field.dbname;
      item.value = platform::secret_u16_t(field.password ? platform::utf8_to_utf16(kPassword) : u"alice");
      data.data.items.push_back(std::move(item));
    }
  }
  return data;
}

// The password change: the old password, then the new one (its confirmation takes it again).
ffactions::data_notice_t change_notice(std::uint32_t request_id) {
  ffactions::data_notice_t data;
  data.request_id = request_id;
  data.is_change_password_profile = true;
  for (const char* value : {kPassword, kNewPassword}) {
    ffactions::profile_item_t item;
    item.dbname = "pwd";
    item.value = platform::secret_u16_t(platform::utf8_to_utf16(value));
    data.data.items.push_back(std::move(item));
  }
  return data;
}

// The feedback icon: what it was asked to do, and the command function its menu runs.
using icon_t = qvtest::recording_display_t;

// The quick link the harness opens: record 2, the page's own address with profile 7.
constexpr char16_t kQuickLink[] = u"chrome://qv/ql#id=2";
constexpr std::int32_t kQuickLinkProfile = 7;

class window_t final : public handlers::fixture::PageJob {
 public:
  explicit window_t(const page_case_t& page_case)
      : PageJob([&page_case](handlers::fixture::window_parts_t& parts) {
          parts.display = std::make_shared<icon_t>();
          parts.quick_link_records = [address = "https://fixtures.test/" + std::string(page_case.stem) + ".html",
                                      manifest = std::string(page_case.stem) + ".xml"](std::int32_t number) {
            manifests::quicklinks::quicklink_info_t info;
            info.found = number == 2;
            info.url = address;
            info.manifest = manifest;
            info.profile = kQuickLinkProfile;
            return info;
          };
        }),
        icon_(std::static_pointer_cast<icon_t>(display)) {
    windows->live = {handlers::fixture::kTarget, handlers::fixture::kAgent, handlers::fixture::kRequester};
    created_ = window.start(handlers::fixture::kTarget, handlers::fixture::kAgent);
  }
  ~window_t() override {
    window.stop();
    tracker.clear_active_document();
  }
  void TestBody() override {}

  record_t run(const page_case_t& page_case, std::uint64_t nth) {
    handlers::fixture::g_tick = std::max(handlers::fixture::g_tick, kFirstBase) + kBaseStep;
    const std::uint32_t base = handlers::fixture::g_tick;
    chooser->pick = page_case.pick;
    manifests.clear();
    for (const char* stem : page_case.manifests) manifests.push_back(load_manifest(stem));
    docmodel::page_t page = docmodel::load_snapshot(kFixtures / "pages" / (std::string(page_case.stem) + ".xml"));
    page.reset_calls();
    page.clear_actions();
    if (nth != 0) page.inject(docmodel::fault_t{.call = "*", .nth = nth});

    record_t record;
    {
      capture_t trace;
      play(page_case, page);
      EXPECT_FALSE(trace.contains(kPassword) || trace.contains(kNewPassword))
          << record_name(page_case) << ", fault at DOM call " << nth << ": a credential reached a trace line";
      for (const auto& line : trace.lines()) {
        record.trace += line.kind;
        record.trace += " " + line.function + " | " + line.text + "\n";
      }
    }
    tracker.clear_active_document();
    record.results = results_;
    for (const docmodel::action_t& action : page.actions()) {
      std::string frame;
      for (std::uint32_t index : action.frame_path) frame += "/" + std::to_string(index);
      record.actions += "[" + frame + "] " + action.text() + "\n";
    }
    // Sites of one name (a method on several kinds of node) count together.
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < docmodel::call_site_count(); ++i) names.emplace(docmodel::call_site_name(i));
    for (const std::string& name : names) {
      const std::uint64_t n = page.calls(name);
      if (n == 0) continue;
      record.calls += name + " " + std::to_string(n) + "\n";
      record.total_calls += n;
    }
    record.calls += "total " + std::to_string(record.total_calls) + "\n";

    canonical_t canonical(base, handlers::fixture::g_tick);
    for (const std::string& line : lines_of(record.trace)) canonical.status_of(line);
    for (std::string* part : {&record.results, &record.actions, &record.trace}) *part = canonical(std::move(*part));
    return record;
  }

 private:
  void play(const page_case_t& page_case, docmodel::page_t& page) {
    nsCOMPtr<nsIDOMDocument> doc = page.document();
    line("message window: " + std::string(created_ ? "created" : "not created"));
    step("window");
    if (page_case.quick_link) {
      // The user opens a quick link: the browser asks for the site's address with the profile,
      // and the page it loads carries the profile to its activation.
      xpcom::ns_string_t quick_link{std::u16string_view(kQuickLink)}, address, stripped;
      window.quick_links().to_profile_link(quick_link, address);
      PRInt32 found = -1;
      window.quick_links().on_profile_link(doc, address, stripped, &found);
      line("profile link: " + utf8(address.view()) + " -> " + utf8(stripped.view()) + " found " +
           std::to_string(found));
      step("quick link");
    }
    // Activation, as the component runs it for the browser window's newly active document.
    const std::size_t before_activation = channel->blocks.size();
    const recognition::page_verdict_t verdict = window.activate(browser_, doc);
    const bool active = SameCOMIdentity(tracker.getActiveDocument(), doc);
    line("activate: " + std::string(active ? "active" : "not active"));
    if (active) line("recognized: " + std::to_string(verdict.recognized != 0));
    step("activation");
    // The Agent answers the quick link's fill-in request, when one went out.
    answer(before_activation);
    queries(doc);
    action(2);
    step("check logon (action 2)");

    // The Agent asks for a fill-in; its data notice answers the request that went out.
    fill_in();

    // The Agent's cache changed: the feedback display is decided anew.
    action(4);
    step("cache updated (action 4)");

    // On a page no manifest recognizes: training from the icon's menu. The Agent stores the
    // trained manifest, ends the operation and says its cache changed; the page is then
    // recognized and filled like any other.
    if (!window.recognition().page_facts(doc).trained) {
      const std::size_t from = channel->blocks.size();
      menu(ffagent_window::menu_add_profile);
      step("add profile (menu 29001)");
      answer(from);
      if (auto trained = request_of<ffactions::training_request_t>(from, ffactions::block_create_manifest)) {
        manifests::manifest m;
        if (manifests::loadM_properlyS("trained.xml", trained->new_manifest_xml, m)) {
          m.filename = "trained.xml";
          manifests.push_back(std::move(m));
        }
        ffactions::aborted_notice_t done;
        done.request_id = trained->request_id;
        notice(ffactions::notice_request_aborted, qvtest::block_of_record(done));
        step("operation ended (notice 1)");
        action(4);
        step("cache updated (action 4)");
        fill_in();
      }
    }
    queries(doc);
  }

  void fill_in() {
    const std::size_t from = channel->blocks.size();
    action(1);
    step("fill-in request (action 1)");
    answer(from);
  }

  // The Agent's data notice for the first fill-in or password-change request sent since `from`:
  // the profile for the manifest the request names, or the old and new passwords.
  void answer(std::size_t from) {
    if (auto fillin = request_of<ffactions::agent_request_t>(from, ffactions::block_fillin_request)) {
      for (const manifests::manifest& m : manifests) {
        if (platform::utf8_to_utf16(manifests::full_name(m)) != fillin->manifest_name) continue;
        notice(ffactions::notice_send_data, qvtest::block_of_record(profile_notice(fillin->request_id, m)));
        step("data notice (notice 4)");
        return;
      }
    }
    if (auto change = request_of<ffactions::training_request_t>(from, ffactions::block_change_password)) {
      notice(ffactions::notice_send_data, qvtest::block_of_record(change_notice(change->request_id)));
      step("password change data notice (notice 4)");
    }
  }

  // The first block of `code` sent since `from`, decoded.
  template <class Record>
  std::optional<Record> request_of(std::size_t from, std::int32_t code) {
    for (std::size_t i = from; i < channel->blocks.size(); ++i) {
      Record r;
      if (channel->blocks[i].code == std::uint32_t(code) && decode_block(channel->blocks[i].bytes, r)) return r;
    }
    return std::nullopt;
  }

  // The answers of the page queries: recognition's, the page state cache's and the handlers'.
  void queries(nsIDOMDocument* doc) {
    recognition::page_facts_t facts = window.recognition().page_facts(doc, true);
    std::string loaded;
    for (const std::string& name : facts.loaded_filenames) loaded += (loaded.empty() ? "" : "|") + name;
    line("facts: state " + std::to_string(facts.has_state) + " trained " + std::to_string(facts.trained) +
         " password change " + std::to_string(facts.password_change) + " loaded [" + loaded + "] first [" +
         facts.first_recognized + "]");
    line("domain: " + utf8(window.recognition().web_domain_name(doc)));
    chooser->offered = 0;
    std::optional<manifests::manifest> manifest = window.recognition().recognized_manifest(doc);
    line("recognized manifest: " +
         (manifest ? manifests::full_name(*manifest) + " form " + std::to_string(manifest->currentform) : "none") +
         ", the user chose among " + std::to_string(chooser->offered));
    recognition::CPageStateCache& states = window.page_states();
    vocabulary::manifest_icon_options_t options = states.page_manifest_options(doc);
    line("cache: trained " + std::to_string(states.page_is_trained(doc)) + " password change " +
         std::to_string(states.screen_is_password_change(doc)) + " good for logon " +
         std::to_string(states.page_is_good_for_logon(doc)) + " icon [" + options.icon_key + "|" +
         options.icon_location + "]");
    if (ffagent_window::ffcomm_t* protocol = owner()) {
      handlers::page_queries_t& pages = window.page_queries();
      ffagent_window::manifest_options_t handler_options = pages.thepage_manifestoptions();
      line("handlers: trained " + std::to_string(pages.thepage_is_trained()) + " password change " +
           std::to_string(pages.thescreen_is_passwordchange()) + " good for logon " +
           std::to_string(pages.thepage_is_goodforlogon()) + " icon [" + handler_options.icon_key + "|" +
           handler_options.icon_location + "] menu state " + hex(protocol->menu_state_word()));
    }
    step("queries");
  }

  // A line of the next step's record.
  void line(const std::string& text) { pending_ += "  " + text + "\n"; }

  // What the step sent: feedback calls, replies relayed, blocks, texts, window messages.
  void step(const char* name) {
    std::string out = std::string("step ") + name + "\n" + pending_;
    pending_.clear();
    for (; seen_.feedback < icon_->calls.size(); ++seen_.feedback)
      out += "  icon " + icon_->calls[seen_.feedback] + "\n";
    for (; seen_.relays < channel->relays.size(); ++seen_.relays) {
      const auto& r = channel->relays[seen_.relays];
      out += "  relay to " + hex(r.target) + " " + message_name(m(), r.message) + " " + hex(r.wparam) + " " +
             hex(r.lparam) + "\n";
    }
    for (; seen_.blocks < channel->blocks.size(); ++seen_.blocks)
      out += "  " + block_text(channel->blocks[seen_.blocks]);
    for (; seen_.texts < channel->texts.size(); ++seen_.texts) {
      const auto& t = channel->texts[seen_.texts];
      out += "  text to " + hex(t.target) + " " + message_name(m(), t.message) + " " + t.name + " = " + t.text + "\n";
    }
    for (; seen_.sent < windows->sent.size(); ++seen_.sent)
      out += "  sent " + message_name(m(), windows->sent[seen_.sent]) + "\n";
    for (; seen_.posted < windows->posted.size(); ++seen_.posted)
      out += "  posted " + message_name(m(), windows->posted[seen_.posted]) + "\n";
    results_ += out;
  }

  struct seen_t {
    std::size_t feedback = 0, relays = 0, blocks = 0, texts = 0, sent = 0, posted = 0;
  } seen_;
  // The Agent's message reaches the message window's procedure (the fake window system keeps
  // the window's owner as a property of the window it made).
  ffagent_window::ffcomm_t* owner() {
    for (const auto& [key, value] : windows->properties)
      if (key.second == ffagent_window::kThisProperty && windows->is_window(key.first))
        return reinterpret_cast<ffagent_window::ffcomm_t*>(value);
    return nullptr;
  }
  void forward(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    ffagent_window::ffcomm_t* owner = this->owner();
    if (!owner) {
      line("no message window");
      return;
    }
    ffagent_window::forwarded_message_t record{std::uint32_t(handlers::fixture::kTarget), message, wparam, lparam};
    owner->window_procedure(m().hook_ffwm, 0, reinterpret_cast<std::intptr_t>(&record));
  }
  void action(std::int32_t request) {
    forward(m().action_request, std::uint32_t(handlers::fixture::kRequester), std::uint32_t(request));
  }
  void notice(std::int32_t value, std::vector<std::uint8_t> block) {
    channel->block_to_ff = std::move(block);
    forward(m().agent_request, std::uint32_t(value), 0);
  }
  // The user picks the command in the icon's menu.
  void menu(std::int32_t command) {
    if (icon_->run_command) {
      icon_->run_command(command);
    } else {
      line("no icon menu");
    }
  }

  std::shared_ptr<icon_t> icon_;
  nsCOMPtr<nsIDOMEventTarget> browser_{new xpcom_test::counted_t};  // the browser the activation names
  bool created_ = false;
  std::string pending_;
  std::string results_;
};

}  // namespace

const std::string& record_t::part(std::size_t i) const {
  const std::string* parts[] = {&results, &actions, &trace, &calls};
  return *parts[i];
}

std::string record_t::text() const {
  std::string out;
  for (std::size_t i = 0; i < std::size(kParts); ++i) out += std::string("-- ") + kParts[i] + "\n" + part(i);
  return out;
}

std::string record_name(const page_case_t& page) {
  return std::string(page.stem) + (page.quick_link ? "-quick-link" : "");
}

record_t run_window(const page_case_t& page, std::uint64_t nth) {
  window_t window(page);
  return window.run(page, nth);
}

std::string digest(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace qvext::wiring
