// qvfflab show: what the component sees on a page, drawn (picture.h).
//   show PAGE [--manifest FILE ... | --lookup IMAGE] [--url ADDRESS] [--train] [--profile FILE]
//        [--show-values] -o OUT.html
// Draws every collected control at its rectangle over the page's screenshot (PAGE with ".png"
// for its extension, as `tools/capture --screenshot` writes it) or over the boxes of its layout;
// with manifests, the recognised form's fields and why the other candidates lost; with --train,
// the roles training chose and the controls it left out; with --profile (a profiles file of
// the development Agent), which control each profile item would be written into and where the
// fill-in submits. Values of the profile never appear: passwords as dots always, anything else
// only with --show-values. Exit status 1 when the page or a file cannot be read, 2 for a usage
// error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dev-agent/profiles.h"
#include "docmodel/page.h"
#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/controls/FillIn.h"
#include "include_extension/recognition/address_match.h"
#include "platform/platform.h"
#include "platform/secret.h"
#include "platform/utf.h"
#include "qvfflab/commands.h"
#include "qvfflab/lab_output.h"
#include "qvfflab/lab_page.h"
#include "qvfflab/lab_recognition.h"
#include "qvfflab/lab_training.h"
#include "qvfflab/page_picture.h"
#include "qvfflab/picture.h"

namespace {

using qvext::controls::ffcontrols;
using qvext::recognition::candidate_t;
using qvext::recognition::page_state_t;
namespace pic = qvfflab::picture;

// The text printed after every usage error. Options in brackets may be left out, --manifest may
// repeat, and --manifest and --lookup are alternatives.
constexpr char kUsage[] =
    "usage: qvfflab show PAGE [--manifest FILE ... | --lookup IMAGE] [--url ADDRESS] [--train] [--profile FILE] "
    "[--show-values] -o OUT.html";

// Prints the reason and then the usage text to standard error, and returns 2, the usage-error
// status, so a caller can write "return usage(...)".
int usage(const std::string& why) {
  std::fprintf(stderr, "qvfflab show: %s\n%s\n", why.c_str(), kUsage);
  return 2;
}

// The parsed command line. The pointers point into argv and stay null for options not given.
// manifests holds each --manifest path converted to UTF-16, in the order given.
struct options_t {
  const char* page = nullptr;
  const char* out = nullptr;
  const char* url = nullptr;
  const char* lookup = nullptr;
  const char* profile = nullptr;
  std::vector<std::u16string> manifests;
  bool train = false;
  bool show_values = false;
};

// Formats a value as "0x" followed by at least four upper-case hex digits, zero-padded: 42 gives
// "0x002A".
std::string hex4(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// The picture refers to a control by its collection index after "#", so index 3 reads "#3". This
// is the same number as the first column of the Controls table.
std::string control_ref(std::size_t index) { return "#" + std::to_string(index); }

// Wraps the text in curly double quotes.
std::string quoted(const std::string& s) { return "\u201C" + s + "\u201D"; }

// The screenshot beside a snapshot: the same name with ".png".
std::string screenshot_beside(const std::string& page) {
  std::filesystem::path p = qvfflab::path_arg(page.c_str());
  p.replace_extension(".png");
  std::error_code ec;
  // The error_code overload keeps a missing or inaccessible path from throwing. That case returns
  // empty, and so does a failed read below; run_show then has no screenshot to draw over.
  if (!std::filesystem::is_regular_file(p, ec)) return {};
  auto bytes = platform::read_file(p);
  return bytes ? *bytes : std::string();
}

// Returns the index of the page control that a manifest field designates, or nothing. The form's
// key table is built on each call and passed when the form has one; otherwise null is passed.
std::optional<std::size_t> designated(const ffcontrols& controls, const manifests::form& form,
                                      const manifests::field& field) {
  const std::optional<qvext::controls::key_table_t> table = qvext::controls::form_key_table(form);
  return controls.find_control_index(field, table ? &*table : nullptr);
}

// Why a candidate did not win, in the terms recognition decided by.
std::string why_lost(const page_state_t& state, const candidate_t& c, const ffcontrols& controls,
                     const candidate_t* winner) {
  // The checks run in a fixed order: address match, then the content flag, then rank against the
  // winner. The first one that applies gives the reason.
  if (!qvext::recognition::takes_part(c.url_match))
    return std::string("address: ") + qvfflab::url_match_name(c.url_match) + " (the form is not matched against the page)";
  const manifests::form& form = state.form_of(c);
  // Without cf_content, the form's fields did not match. The reason given is the first non-button
  // field that finds no control. If every such field found one, the reason left is the page's
  // password-field count.
  if (!(c.flags & qvext::recognition::cf_content)) {
    if (form.fields.empty()) return "fields: the form has none";
    for (const manifests::field& f : form.fields) {
      if (f.type == manifests::ft_button) continue;
      if (!designated(controls, form, f)) return "fields: " + quoted(f.displayname) + " designates no control of the page";
    }
    return "fields: the page has " + std::to_string(controls.password_field_count()) +
           " password fields, more than the form's matched password fields";
  }
  // From here on the candidate matched on content. Without a winner there is nothing to compare
  // its rank with.
  if (!winner) return "not recognised";
  // The ranking is reported by option word. The field score is added only when it is lower, e.g.
  // "option word 0x0003 against 0x0005, field score 2 against 4".
  std::string why = "ranked lower: option word " + hex4(qvext::recognition::option_word(c)) + " against " +
                    hex4(qvext::recognition::option_word(*winner));
  if (c.field_score < winner->field_score)
    why += ", field score " + std::to_string(c.field_score) + " against " + std::to_string(winner->field_score);
  return why;
}

// Labels a candidate by its manifest's name without directories (either slash counts) plus its
// form number: "a/b/login" with form 2 gives "login form 2".
std::string candidate_name(const page_state_t& state, const candidate_t& c) {
  const std::string name = manifests::full_name(state.manifest_of(c));
  const std::size_t slash = name.find_last_of("\\/");
  return (slash == std::string::npos ? name : name.substr(slash + 1)) + " form " + std::to_string(c.form);
}

// Adds the Recognition table with one row per candidate, the table of the recognised forms'
// fields, and two summary lines. The winner is the first recognised candidate. Control indices
// come from the same controls the picture was built from, so p.controls[*at] addresses the right
// box.
void add_recognition(pic::picture_t& p, const qvfflab::recognition_run_t& run, const ffcontrols& controls) {
  const page_state_t& state = run.state;
  const candidate_t* winner = state.recognized.empty() ? nullptr : &state.recognized.front();
  pic::section_t candidates{"Recognition", "", {"manifest", "form", "choose name", "address", "flags", "field score",
                                                  "option word", "outcome"}, {}};
  for (const candidate_t& c : state.candidates) {
    // A candidate counts as won if it equals any recognised candidate, not only the first. Every
    // other candidate gets its reason from why_lost.
    const bool won = std::find(state.recognized.begin(), state.recognized.end(), c) != state.recognized.end();
    const std::uint16_t word = qvext::recognition::option_word(c);
    char flags[8];
    // The flags are shown as at least two hex digits, e.g. "0x05".
    std::snprintf(flags, sizeof flags, "0x%02X", unsigned(c.flags));
    candidates.rows.push_back({manifests::full_name(state.manifest_of(c)), std::to_string(c.form),
                               state.form_of(c).options.choosename, qvfflab::url_match_name(c.url_match), flags,
                               std::to_string(c.field_score),
                               hex4(word) + " " + qvext::recognition::option_text(word),
                               won ? "recognised" : "lost: " + why_lost(state, c, controls, winner)});
  }
  // These notes explain an empty table. Having no manifest at all is reported in preference to a
  // page that gave no candidates.
  if (state.manifests.empty()) candidates.note = "No manifest was loaded for the page.";
  else if (state.candidates.empty()) candidates.note = "The page has no controls: nothing was matched.";
  p.sections.push_back(std::move(candidates));

  pic::section_t fields{"Fields of the recognised form", "", {"form", "field", "display name", "dbname", "type", "control"}, {}};
  // Each recognised form adds its fields. Buttons are listed but never looked up. The candidate's
  // name goes into a mark only when several forms were recognised, to tell their marks apart.
  for (const candidate_t& c : state.recognized) {
    const manifests::form& form = state.form_of(c);
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
      const manifests::field& f = form.fields[i];
      std::string where;
      if (f.type == manifests::ft_button) {
        where = "(buttons are not matched)";
      } else if (auto at = designated(controls, form, f)) {
        where = control_ref(*at);
        std::string text = "field " + quoted(f.displayname) + " (" + f.dbname + ")";
        if (state.recognized.size() > 1) text += " of " + candidate_name(state, c);
        p.controls[*at].marks.push_back({pic::mark_kind_t::field, text});
      } else {
        where = "none";
      }
      fields.rows.push_back({candidate_name(state, c), std::to_string(i), f.displayname, f.dbname,
                             qvext::controls::field_type_name(f.type), where});
    }
  }
  // The fields section is added only when something was recognised. The summary names the first
  // winner and counts the rest: three recognised forms add " and 2 more".
  if (winner) {
    p.sections.push_back(std::move(fields));
    std::string s = "recognised: " + candidate_name(state, *winner) + " (" + qvfflab::url_match_name(winner->url_match) +
                    " address, field score " + std::to_string(winner->field_score) + ", option word " +
                    hex4(qvext::recognition::option_word(*winner)) + ")";
    if (state.recognized.size() > 1) s += " and " + std::to_string(state.recognized.size() - 1) + " more";
    p.summary.push_back(s);
  } else {
    p.summary.push_back("not recognised");
  }
  // Every candidate that was not recognised counts as lost: 5 candidates with 1 recognised give "4
  // candidates lost".
  const std::size_t lost = state.candidates.size() - state.recognized.size();
  p.summary.push_back(std::to_string(lost) + (lost == 1 ? " candidate lost" : " candidates lost"));
}

void add_training(pic::picture_t& p, const qvfflab::training_run_t& run, const ffcontrols& controls) {
  // Only the manifest's last form is read; its fields and the role indices below refer to it.
  const manifests::form& form = run.manifest.forms.back();
  const std::optional<qvext::controls::key_table_t> table = qvext::controls::form_key_table(form);
  // kept collects every control that some field designates. Every other control of the picture is
  // marked as left out below.
  std::set<std::size_t> kept;
  pic::section_t fields{"Training", "", {"field", "display name", "type", "dbname", "role", "control"}, {}};
  // Roles are field indices, and one field may hold several. If the user-name and submit roles
  // both name field 1, its role reads "user name, submit".
  auto role_of = [&](std::int32_t i) {
    std::vector<std::string> roles;
    if (i == run.roles.user_name) roles.push_back("user name");
    if (i == run.roles.password) roles.push_back("password");
    if (i == run.roles.submit) roles.push_back("submit");
    std::string out;
    for (const std::string& r : roles) out += (out.empty() ? "" : ", ") + r;
    return out;
  };
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    const manifests::field& f = form.fields[i];
    const auto at = controls.find_control_index(f, table ? &*table : nullptr);
    const std::string role = role_of(std::int32_t(i));
    if (at) {
      kept.insert(*at);
      if (!role.empty()) p.controls[*at].marks.push_back({pic::mark_kind_t::role, "trained as " + role});
    }
    fields.rows.push_back({std::to_string(i), f.displayname, qvext::controls::field_type_name(f.type), f.dbname,
                           role, at ? control_ref(*at) : "none"});
  }
  // dropped counts the picture's controls that no field of the trained form designates.
  std::size_t dropped = 0;
  for (pic::control_view_t& c : p.controls) {
    if (kept.count(c.index)) continue;
    c.marks.push_back({pic::mark_kind_t::dropped, "left out by training"});
    ++dropped;
  }
  // E.g. a form of 3 fields on a page of 5 controls, each field designating a different control,
  // reads "has 3 fields; 2 of the page's controls are left out".
  fields.note = "The manifest training would send has " + std::to_string(form.fields.size()) + " fields; " +
                std::to_string(dropped) + " of the page's controls are left out.";
  p.sections.push_back(std::move(fields));
  // A negative role index means training chose no field for that role. A chosen field that
  // designates no control is named by its field number instead of a control reference.
  auto who = [&](const char* name, std::int32_t i) {
    if (i < 0) return std::string(name) + " none";
    const auto at = controls.find_control_index(form.fields[std::size_t(i)], table ? &*table : nullptr);
    return std::string(name) + " " + (at ? control_ref(*at) : "field " + std::to_string(i));
  };
  p.summary.push_back("trained: " + who("user name", run.roles.user_name) + ", " + who("password", run.roles.password) +
                      ", " + who("submit", run.roles.submit) + "; " + std::to_string(dropped) + " left out");
}

// The profile the fill-in would get, as the development Agent chooses it; its values stay in
// the file's buffers only as long as this runs.
struct chosen_profile_t {
  // Set only when a profile serves the form. It holds the profile's values, which run_show wipes
  // after the fill-in.
  std::optional<dev_agent::profile_t> profile;
  // The reason given in the summary and the Fill-in section when profile is empty.
  std::string why_none;
};

// Throws runtime_error when the file cannot be read or parsed. Otherwise it picks in one of three
// ways: nothing when there is no form; the first profile adapted to the trained manifest under
// --train; or dev_agent::choose_profile by the manifest's full name.
chosen_profile_t choose_profile(const char* path, const manifests::manifest* to_fill, bool trained) {
  chosen_profile_t out;
  auto text = platform::read_file(qvfflab::path_arg(path));
  if (!text) throw std::runtime_error(std::string("cannot read ") + path);
  std::string error;
  auto profiles = dev_agent::parse_profiles(*text, error);
  // The raw text is wiped right after parsing and before the result is checked, so it is cleared
  // whether or not the parse succeeded.
  platform::secure_wipe(text->data(), text->size());
  if (!profiles) throw std::runtime_error(std::string(path) + ": " + error);
  if (!to_fill) {
    out.why_none = "no form to fill: nothing recognised";
  } else if (trained) {
    // As the development Agent stores a trained page: the first profile, its items "username"
    // and "password" renamed to the trained fields.
    if (profiles->empty()) out.why_none = "the profiles file holds no profile";
    else out.profile = dev_agent::profile_for_trained_manifest(profiles->front(), *to_fill, "trained", out.why_none);
  } else if (const dev_agent::profile_t* p = dev_agent::choose_profile(*profiles, manifests::full_name(*to_fill), -1)) {
    // The chosen profile is copied out of the parsed list, because the list's values are wiped
    // before returning.
    out.profile = *p;
  } else {
    out.why_none = "no profile of the file serves " + manifests::full_name(*to_fill);
  }
  // Every parsed profile's values are wiped, including the one just copied. Only the copy in out
  // keeps its values.
  for (dev_agent::profile_t& p : *profiles)
    for (dev_agent::profile_item_t& item : p.items) platform::secure_wipe(item.value.data(), item.value.size());
  return out;
}

// Runs the component's fill-in on a copy of the page, one profile item at a time and then all
// of them with the submit, and marks which control each item reaches. The copy is written with
// stand-ins, never with the profile's values: which control an item reaches does not depend on
// its value.
void add_fill(pic::picture_t& p, const options_t& o, const manifests::manifest& to_fill,
              const dev_agent::profile_t& profile) {
  // currentform must index one of the manifest's forms. Otherwise a Fill-in section says so and
  // nothing is sent.
  if (to_fill.currentform < 0 || std::size_t(to_fill.currentform) >= to_fill.forms.size()) {
    p.sections.push_back({"Fill-in", "Nothing is filled: the manifest names no form to fill.", {}, {}});
    return;
  }
  // A second copy of the page is loaded, with the same --url, so the fill-in's actions never
  // change the page the picture was built from. Its controls are collected in the same order, so
  // indices agree.
  qvfflab::lab_page_t lab = qvfflab::load_lab_page(o.page);
  if (o.url) lab.page.top().set_url(o.url);
  ffcontrols controls(lab.page.document());
  const pic::page_geometry_t geometry(lab.page);
  // Each item is sent under its dbname with a single bullet as its value.
  auto stand_in = [](const dev_agent::profile_item_t& item) {
    qvext::controls::fill_item_t fi;
    fi.name = item.dbname;
    fi.value = platform::secret_u16_t(u"\u2022");
    return fi;
  };
  // Maps an action's control serial to that control's index in the copy, or nothing when the
  // serial names no collected control.
  auto control_of = [&](std::uint32_t serial) { return pic::control_with_serial(controls, serial); };

  pic::section_t table{"Fill-in", "", {"item", "display name", "value", "control"}, {}};
  std::size_t reached = 0;
  for (const dev_agent::profile_item_t& item : profile.items) {
    qvext::controls::fill_profile_t one;
    one.items.push_back(stand_in(item));
    // Clearing the log before each send leaves only this item's actions in it. The status of these
    // single-item sends is not used.
    lab.page.clear_actions();
    static_cast<void>(ffcontrols::send(to_fill, controls, one));
    // Every control the fill-in touched (focus, value, check state, selection) took the item.
    std::set<std::size_t> touched;
    // Clicks and dispatched events are skipped, so a control that was only clicked does not count
    // as reached.
    for (const docmodel::action_t& a : lab.page.actions())
      if (auto at = control_of(a.serial); at && a.kind != docmodel::action_kind_t::click &&
                                          a.kind != docmodel::action_kind_t::dispatch_event)
        touched.insert(*at);
    // Its value may show (with --show-values) only where it goes into no password field and
    // no field of the form marks it a password.
    bool password = touched.empty();
    // An item that reaches no control starts out as a password, so its value is treated as one.
    // Matching a password field of the form by dbname also sets the flag, and so does touching a
    // "psw" control.
    for (const manifests::field& f : to_fill.forms[std::size_t(to_fill.currentform)].fields)
      password |= f.dbname == item.dbname && f.password;
    for (std::size_t at : touched) password |= p.controls[at].kind == "psw";
    // Only here does the real item value enter the picture. The password flag and --show-values
    // decide how pic::shown_value renders it.
    const std::string shown = pic::shown_value(item.value, password, o.show_values);
    std::string where;
    for (std::size_t at : touched) {
      // Each touched control gets a mark named by the item's display name, or by its dbname when
      // that is empty.
      p.controls[at].marks.push_back(
          {pic::mark_kind_t::fill, "fill: " + (item.displayname.empty() ? item.dbname : item.displayname) + " " + shown});
      where += (where.empty() ? "" : ", ") + control_ref(at);
    }
    // Counts items that reached at least one control: 3 items of which 2 reached something give "2
    // of 3 items placed".
    reached += !touched.empty();
    table.rows.push_back({item.dbname, item.displayname, shown, where.empty() ? "none" : where});
  }

  qvext::controls::fill_profile_t all;
  // The last run sends every item at once with submit set. The log is cleared first, so only this
  // run's actions are read.
  all.submit = 1;
  for (const dev_agent::profile_item_t& item : profile.items) all.items.push_back(stand_in(item));
  lab.page.clear_actions();
  const nsresult status = ffcontrols::send(to_fill, controls, all);
  const pic::fill_log_t log = pic::read_fill_log(lab.page, controls);
  std::string submit = "no submit";
  // A failing status is shown as eight hex digits and takes precedence over anything in the log.
  if (NS_FAILED(status)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "the fill-in fails (status 0x%08X) and submits nothing", unsigned(status));
    submit = buf;
  } else if (log.submit) {
    const docmodel::action_t& a = *log.submit->action;
    // Any submit action that is not a click is described as the Enter key. The target is a control
    // reference when the action's control was collected, and the action's own target text
    // otherwise.
    submit = std::string(a.kind == docmodel::action_kind_t::click ? "submit: click on " : "submit: Enter key on ") +
             (log.submit->control ? control_ref(*log.submit->control) : a.target);
    // Only the submit is passed to mark_fill, because each item's marks were already added in the
    // loop above.
    pic::fill_log_t only_submit;
    only_submit.submit = log.submit;
    // The log of the copy is read against the copy's controls, which are the picture's (the
    // same page, collected in the same order).
    pic::mark_fill(p, geometry, lab.page, only_submit, o.show_values);
  }
  // The note names the profile, the manifest and its form number, and how the fill-in submits.
  table.note = "Profile " + quoted(profile.name) + " for " + manifests::full_name(to_fill) + " form " +
               std::to_string(to_fill.currentform) + "; " + submit + ".";
  p.sections.push_back(std::move(table));
  p.summary.push_back("fill-in: " + std::to_string(reached) + " of " + std::to_string(profile.items.size()) +
                      " items placed, " + submit);
}

}  // namespace

namespace qvfflab {

// Parses the options, loads the page and draws its controls, then adds the recognition, training
// and fill-in sections that were asked for. It puts the Controls table first, writes the HTML and
// prints the summary line. Returns 0 on success, 1 when the output cannot be written, and 2 for a
// usage error.
int run_show(int argc, char** argv) {
  options_t o;
  for (int i = 1; i < argc; ++i) {
    // Takes the next argument and moves i past it. Returns null when the option is the last
    // argument; each caller reports that as a usage error.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const std::string arg = argv[i];
    if (arg == "--manifest") {
      const char* v = value();
      if (!v) return usage("--manifest needs a file");
      // Repeated --manifest options accumulate.
      o.manifests.push_back(platform::utf8_to_utf16(v));
    } else if (arg == "--lookup") {
      if (o.lookup) return usage("--lookup given twice");
      if (!(o.lookup = value())) return usage("--lookup needs a lookup table image");
    } else if (arg == "--url") {
      if (o.url) return usage("--url given twice");
      if (!(o.url = value())) return usage("--url needs an address");
    } else if (arg == "--profile") {
      if (o.profile) return usage("--profile given twice");
      if (!(o.profile = value())) return usage("--profile needs a profiles file");
    } else if (arg == "-o") {
      if (o.out) return usage("-o given twice");
      if (!(o.out = value())) return usage("-o needs a file");
    } else if (arg == "--train") {
      o.train = true;
    } else if (arg == "--show-values") {
      o.show_values = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else if (o.page) {
      return usage("expects one page");
    } else {
      o.page = argv[i];
    }
  }
  if (!o.page) return usage("expects a page");
  if (!o.out) return usage("expects -o OUT.html");
  // After the loop, page and output are required, and the two manifest sources exclude each other.
  // A profile needs some form to fill.
  if (!o.manifests.empty() && o.lookup) return usage("--manifest and --lookup exclude each other");
  if (o.profile && !o.train && o.manifests.empty() && !o.lookup)
    return usage("--profile needs a form to fill: --manifest, --lookup or --train");

  lab_page_t lab = load_lab_page(o.page);
  docmodel::page_t& page = lab.page;
  // The address is set before the controls are collected, so everything below sees the page as if
  // it had been served from it.
  if (o.url) page.top().set_url(o.url);
  // A screenshot is looked for only when the page has a layout. With no screenshot, page_picture
  // is told to draw the boxes.
  const std::string screenshot = lab.layout ? screenshot_beside(o.page) : std::string();

  ffcontrols controls(page.document());
  // The snapshot runs before page_picture so that the picture's controls carry their labels.
  controls.snapshot("");  // finds the labels
  pic::picture_t p = pic::page_picture(page, controls, screenshot.empty());
  p.page = o.page;
  p.layout = lab.layout;
  p.screenshot_png = screenshot;
  p.summary.push_back(pic::controls_summary(p));
  if (!lab.layout) {
    p.summary.push_back("no layout: document order");
    p.notes.push_back("This HTML file was read without a layout: the boxes stand one below the other in document "
                      "order, with the sizes the document model gives, not where a browser would draw them.");
  } else {
    p.summary.push_back(screenshot.empty() ? "over the layout's boxes" : "over the screenshot");
  }

  std::optional<recognition_run_t> run;
  // Recognition runs only when there is a manifest source.
  if (!o.manifests.empty() || o.lookup) {
    run = run_recognition(page.document(), lab_manifest_source(o.manifests, o.lookup));
    add_recognition(p, *run, controls);
  }
  std::optional<training_run_t> trained;
  if (o.train) {
    // If training refuses the page, the reason goes into a Training section and a summary line,
    // and the command does not fail. trained is reset so the fill-in sees no result.
    try {
      // Fixed identifiers: the same page gives the same picture.
      trained = run_training(page, controls, nullptr, true);
      add_training(p, *trained, controls);
    } catch (const std::runtime_error& e) {
      p.summary.push_back(std::string("training refuses the page: ") + e.what());
      p.sections.push_back({"Training", std::string("Training refuses the page: ") + e.what(), {}, {}});
      trained.reset();
    }
  }
  if (o.profile) {
    const manifests::manifest* to_fill = nullptr;
    // With --train, the form to fill is the trained manifest, even if recognition also ran.
    // Otherwise it is recognition's form to fill, when there is one.
    if (o.train) to_fill = trained ? &trained->manifest : nullptr;
    else if (run && run->to_fill) to_fill = &*run->to_fill;
    chosen_profile_t chosen = choose_profile(o.profile, to_fill, o.train);
    if (chosen.profile && to_fill) {
      add_fill(p, o, *to_fill, *chosen.profile);
      // The copied profile's values are wiped as soon as the fill-in section is built.
      for (dev_agent::profile_item_t& item : chosen.profile->items)
        platform::secure_wipe(item.value.data(), item.value.size());
    } else {
      p.summary.push_back("fill-in: none, " + chosen.why_none);
      p.sections.push_back({"Fill-in", "Nothing is filled: " + chosen.why_none + ".", {}, {}});
    }
  }
  // This note appears only when a profile was given and --show-values was not.
  if (!o.show_values && o.profile) p.notes.push_back("Profile values show as dots (--show-values shows all but passwords).");

  // The table lists every control with the marks that all the sections above left on it.
  pic::section_t list{"Controls", "In collection order; hover over a box for the control's record.",
                      {"#", "kind", "key", "form.id.name", "label", "frame", "visible", "rectangle", "marks"}, {}};
  for (const pic::control_view_t& c : p.controls) {
    std::string marks, rect = "none";
    for (const pic::mark_t& m : c.marks) marks += (marks.empty() ? "" : "; ") + m.text;
    // A control without a rectangle shows "none". Otherwise the text is left, top – right, bottom,
    // e.g. "10, 20 – 110, 44".
    if (c.at.rect)
      rect = std::to_string(c.at.rect->left) + ", " + std::to_string(c.at.rect->top) + " \u2013 " +
             std::to_string(c.at.rect->right) + ", " + std::to_string(c.at.rect->bottom);
    list.rows.push_back({std::to_string(c.index), c.kind, c.key, c.c1, c.label, c.frame_url, c.visible ? "yes" : "no",
                         rect, marks});
  }
  // The table is built after every other section has added its marks, then inserted at the front
  // so it comes first in the page.
  p.sections.insert(p.sections.begin(), std::move(list));

  const std::string html = pic::render_html(p);
  // Written in binary so the HTML bytes are not changed. A failed write or close shows in the
  // stream state checked below.
  std::ofstream out(path_arg(o.out), std::ios::binary);
  out.write(html.data(), std::streamsize(html.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "qvfflab: cannot write %s\n", o.out);
    return 1;
  }
  // The summary line goes to standard output only after the file has been written.
  std::printf("%s\n", pic::summary_line(p).c_str());
  return 0;
}

}  // namespace qvfflab
