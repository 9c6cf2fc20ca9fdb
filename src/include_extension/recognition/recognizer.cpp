/*
 * Recognizes a browser page against the manifests loaded for its address. recognize_page makes one
 * candidate per form of every manifest, and match_candidates scores those candidates by address
 * and by the page's controls. The survivors are ranked, and those tied with the best option word
 * become the recognized forms; the state is then stored in the shared page-state cache.
 * update_page_state erases the document's entry and recognizes anew, page_facts and
 * recognized_manifest read the cached state back, and feedback_decision turns a verdict into
 * whether and how the feedback display shows. The constructor replaces null collaborators with
 * do-nothing defaults.
 */
#include "include_extension/recognition/recognizer.h"

#include <algorithm>
#include <utility>

#include "include_extension/controls/Controls.h"
#include "include_extension/documents/DocumentAddress.h"
#include "include_extension/dom/status_check.h"
#include "include_extension/recognition/address_match.h"
#include "manifest/sites/address.h"
#include "platform/utf.h"
#include "tracecore/levels.h"
#include "tracecore/trace.h"
#include "xpcom/dom/nsIDOMDocument.h"
#include "xpcom/nsCOMPtr.h"

QV_TRACE_SOURCE("include_extension/Recognition.cpp");

namespace qvext::recognition {
namespace {

// Default manifest source: an empty list, so recognize_page returns false at "nothing loaded".
class no_manifests_t final : public manifest_source_t {
 public:
  std::vector<manifests::manifest> load_for_address(std::u16string_view) override {
    QV_TRACE("nothing to load");
    return {};
  }
};

// Default don't-prompt list: no address is listed, so feedback_decision never stops on it.
class empty_dont_prompt_list_t final : public dont_prompt_list_t {
 public:
  bool listed(std::u16string_view) override { return false; }
};

// Default chooser: always declines, so recognized_manifest gives none whenever several forms are
// recognized.
class no_choice_t final : public form_chooser_t {
 public:
  std::optional<std::size_t> choose(const page_state_t&) override { return std::nullopt; }
};

// The field score is the number of fields marked useit; a form with user name, password and submit
// marked scores 3.
std::int32_t useit_count(const manifests::form& form) {
  return std::int32_t(std::count_if(form.fields.begin(), form.fields.end(), [](const manifests::field& f) { return f.useit; }));
}

// Steps 7 to 9: the address and the fields of every candidate, then the highest field score.
std::vector<candidate_t> match_candidates(page_state_t& state, const controls::ffcontrols& controls,
                                          std::u16string_view address) {
  // Parsed once and reused for every candidate's address match.
  const page_address_t page(address);
  std::vector<candidate_t> matched;
  for (candidate_t& c : state.candidates) {
    const manifests::form& form = state.form_of(c);
    c.url_match = form_url_match(form.detection, page);
    // The caption score is zeroed when the address does not match; whether the candidate still
    // competes is decided separately by takes_part.
    if (!address_matches(c.url_match)) c.caption = 0;
    if (state.manifest_of(c).alien) c.flags |= cf_alien;
    if (!takes_part(c.url_match)) continue;
    // The key table is optional; without one, form_match gets a null pointer.
    std::optional<controls::key_table_t> table = controls::form_key_table(form);
    if (controls.form_match(form, table ? &*table : nullptr)) {
      c.flags |= cf_content;
      c.field_score = useit_count(form);
    }
  }
  // Second pass: the highest field score among content-matched, participating candidates. With
  // scores 2, 3 and 3, both 3s get cf_most_fields, and the 2 is still returned without the flag.
  std::int32_t highest = 0;
  for (const candidate_t& c : state.candidates)
    if ((c.flags & cf_content) && takes_part(c.url_match)) highest = std::max(highest, c.field_score);
  // The copies pushed here carry the flags set above; state.candidates keeps its own updated
  // entries too.
  for (candidate_t& c : state.candidates) {
    if (!(c.flags & cf_content) || !takes_part(c.url_match)) continue;
    if (c.field_score == highest) c.flags |= cf_most_fields;
    matched.push_back(c);
  }
  return matched;
}

}  // namespace

page_recognizer_t::page_recognizer_t(std::shared_ptr<CPageStateCache> cache, recognizer_sources_t sources)
    : cache_(std::move(cache)), sources_(std::move(sources)) {
  // Filling null sources here lets later calls go through sources_ unchecked; settings stays null
  // and is checked where it is read.
  if (!sources_.manifests) sources_.manifests = std::make_shared<no_manifests_t>();
  if (!sources_.prompt_list) sources_.prompt_list = std::make_shared<empty_dont_prompt_list_t>();
  if (!sources_.chooser) sources_.chooser = std::make_shared<no_choice_t>();
}

bool page_recognizer_t::recognize_page(nsISupports* document, page_state_t& state, page_verdict_t* stored) {
  QV_SCOPE("QVIntrn::recognizePage");
  nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(document);
  if (!doc) {
    QV_TRACE(QV_LEVEL(04) "null entry[startup] document.");
    return false;
  }
  const std::u16string address = documents::document_address(doc);
  if (address.empty()) {
    QV_TRACE_ERROR("url is empty", NS_ERROR_FAILURE);
    return false;
  }
  documents::trace_document("document ", doc);

  // The state is cleared only once a document and address exist; every later early return leaves
  // it partly filled and caches nothing.
  state.reset();
  const address_parts_t parts = split_address(platform::utf16_to_utf8(address));
  if (!manifests::sites::is_web_scheme(parts.scheme) || parts.host.empty()) {
    // about:blank, data: or javascript: name no site, whatever their path or fragment says, so
    // no site's manifests are loaded for them.
    QV_TRACE(QV_LEVEL(04) "no manifests: a '%s' address belongs to no site, only http and https addresses do",
             parts.scheme.c_str());
    return false;
  }
  state.page_host = parts.host;
  // Manifests are kept in state because candidates refer to them by position.
  state.manifests = sources_.manifests->load_for_address(address);
  if (state.manifests.empty()) {
    QV_TRACE("nothing loaded");
    return false;
  }
  // Sequences rise in manifest-then-form order: manifests with 2 and 1 forms give (0,0), (0,1) and
  // (1,0) numbered kFirstSequence, +1 and +2.
  std::uint32_t sequence = kFirstSequence;
  for (std::size_t m = 0; m < state.manifests.size(); ++m)
    for (std::size_t f = 0; f < state.manifests[m].forms.size(); ++f) {
      candidate_t c;
      c.manifest = m;
      c.form = f;
      c.sequence = sequence++;
      state.candidates.push_back(c);
    }

  // Candidates are built before this check, so a page without controls returns with candidates in
  // state but nothing cached.
  controls::ffcontrols controls(doc);
  if (controls.count() == 0) {
    QV_TRACE("no controls on this page");
    return false;
  }

  std::vector<candidate_t> matched = match_candidates(state, controls, address);
  // Sorted best first; the ranking is traced only when two or more candidates survive and tracing
  // is on.
  std::sort(matched.begin(), matched.end(), ranks_before_t(state));
  if (matched.size() >= 2 && tracecore::on()) {
    for (const candidate_t& c : matched) {
      const manifests::form& form = state.form_of(c);
      const std::uint16_t word = option_word(c);
      QV_TRACE(QV_LEVEL(0B) "Name '%15s' form[%d] score[%04x]: %s", form.options.choosename.c_str(),
               int(form.fcontext.name), unsigned(word), option_text(word).c_str());
    }
  }
  // Every candidate whose option word equals the front one's is recognized, so ties give several
  // recognized forms for the chooser to settle.
  if (!matched.empty()) {
    const std::uint16_t best = option_word(matched.front());
    for (const candidate_t& c : matched)
      if (option_word(c) == best) state.recognized.push_back(c);
  }
  // The current form is a position in the manifest's forms: form numbers need not be distinct
  // nor equal to positions.
  if (state.recognized.size() == 1) {
    const candidate_t& only = state.recognized.front();
    state.manifest_of(only).currentform = std::int32_t(only.form);
  }
  if (state.recognized.empty())
    QV_TRACE("Not recognized");
  else
    QV_TRACE("Recognized %d form(s)", int(state.recognized.size()));

  // sf_filled replaces any earlier flags; the two password flags are always set together when a
  // password control exists.
  state.summary.flags = sf_filled;
  if (controls.has_password_field()) state.summary.flags |= sf_password | sf_password_too;
  state.summary.passwords = controls.password_field_count();
  state.summary.controls = controls.count();

  // Inserting also fills `stored` with the verdict; a failed insert makes the call false even when
  // forms were recognized.
  if (!cache_->cached_state(document, state, true, stored)) {
    QV_TRACE(QV_LEVEL(04) "null cached_insert.");
    return false;
  }
  return !state.recognized.empty();
}

page_verdict_t page_recognizer_t::update_page_state(nsISupports* active_document) {
  QV_SCOPE("CExtensionImpl::updatePageState");
  nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(active_document);
  if (!doc) {
    QV_TRACE(QV_LEVEL(04) "null entry[startup] document.");
    return {};
  }
  // Erasing first means an early end leaves no cached state for the document, and the default
  // verdict (has_state false) is returned. The boolean result is discarded; callers read the
  // verdict.
  cache_->cached_erase(doc);
  page_state_t state;
  page_verdict_t verdict;  // has_state stays false when nothing is stored
  (void)recognize_page(doc, state, &verdict);
  return verdict;
}

std::optional<manifests::manifest> page_recognizer_t::recognized_manifest(const page_state_t& state) {
  if (state.recognized.empty()) return std::nullopt;
  std::optional<manifests::manifest> chosen;
  // A single recognized form keeps the currentform that recognize_page set on its manifest.
  if (state.recognized.size() == 1) {
    chosen = state.manifest_of(state.recognized.front());
  } else {
    std::optional<std::size_t> pick = sources_.chooser->choose(state);
    // A pick outside the recognized list is treated like a cancel.
    if (!pick || *pick >= state.recognized.size()) return std::nullopt;
    const candidate_t& c = state.recognized[*pick];
    chosen = state.manifest_of(c);
    // chosen holds a copy, so setting currentform here leaves the cached manifest as it was.
    chosen->currentform = std::int32_t(c.form);
  }
  // The Agent names the fields to fill by accid.
  for (manifests::form& form : chosen->forms)
    for (manifests::field& field : form.fields) field.accid = field.fieldid;
  return chosen;
}

page_facts_t page_recognizer_t::page_facts(nsISupports* active_document, bool site_manifest_names) {
  page_facts_t facts;
  page_verdict_t verdict;
  // A null document gives facts with has_state false.
  if (!active_document) return facts;
  if (site_manifest_names) {
    page_state_t state;
    // The whole state is read only to name the site's manifests; otherwise only the verdict is
    // looked up.
    if (!cache_->cached_state(active_document, state, false)) return facts;
    verdict = verdict_of(state);
    // Only the page's own site's manifests are named to the Agent (see site_manifests).
    for (const manifests::manifest* m : site_manifests(state)) facts.loaded_filenames.push_back(m->filename);
  } else if (!cache_->cached_verdict(active_document, verdict)) {
    return facts;
  }
  facts.has_state = true;
  facts.trained = verdict.recognized != 0;
  facts.password_change = verdict.password_change;
  // Moved out of the local verdict, which is not used afterwards.
  facts.first_recognized = std::move(verdict.first_recognized);
  return facts;
}

std::optional<manifests::manifest> page_recognizer_t::recognized_manifest(nsISupports* active_document) {
  page_state_t state;
  if (!active_document || !cache_->cached_state(active_document, state, false)) return std::nullopt;
  return recognized_manifest(state);
}

bool page_recognizer_t::feedback_decision(nsISupports* active_document, const page_verdict_t& verdict,
                                          feedback_mode& mode) {
  QV_SCOPE("CExtensionImpl::isShowFeedback");
  mode = feedback_mode::trained;
  // A recognized page always shows in trained mode, whatever the settings say.
  if (verdict.recognized != 0) return true;
  // A value that is 0, not a number or missing counts as on, like a failed read.
  const bool prompt = sources_.settings ? sources_.settings->query_flag(u"show_training_prompt", true) : true;
  if (!prompt) return false;
  // A password-change screen shows even for an address on the don't-prompt list, because that list
  // is consulted only after this.
  if (verdict.password_change) {
    mode = feedback_mode::password_change;
    return true;
  }
  nsCOMPtr<nsIDOMDocument> doc = do_QueryInterface(active_document);
  if (!doc) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return false;
  }
  const std::u16string address = documents::document_address(doc);
  if (address.empty()) {
    QV_TRACE_ERROR("documenturl is empty", NS_ERROR_FAILURE);
    return false;
  }
  if (sources_.prompt_list->listed(address)) return false;
  // A stored state counted the page's password controls already; only a page recognition
  // stopped early on (no manifests for its site) is looked at.
  const bool password = verdict.has_state ? verdict.good_for_logon : controls::ffcontrols(doc).has_password_field();
  // The training prompt shows only for a page with a password control; without one, nothing shows.
  if (!password) return false;
  mode = feedback_mode::training_prompt;
  return true;
}

std::u16string page_recognizer_t::web_domain_name(nsISupports* active_document) {
  QV_SCOPE("QVIntrn::getwebdomainname");
  if (!active_document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return {};
  }
  const std::u16string address = documents::document_address(active_document);
  if (address.empty()) {
    QV_TRACE_ERROR("empty url", NS_ERROR_FAILURE);
    return {};
  }
  // An empty domain means the address names no site; the address is split again only to put its
  // scheme in the trace.
  std::u16string domain = address_domain(address);
  if (domain.empty())
    QV_TRACE(QV_LEVEL(04) "no domain: a '%s' address belongs to no site",
             split_address(platform::utf16_to_utf8(address)).scheme.c_str());
  return domain;
}

}  // namespace qvext::recognition
