#include "include_extension/controls/Controls.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "include_extension/controls/Labels.h"
#include "include_extension/controls/text.h"
#include "include_extension/dom/TraceAddress.h"
#include "include_extension/controls/categories.h"
#include "manifest/sites/address.h"
#include "manifest/sites/public_suffix.h"

QV_TRACE_SOURCE(QV_CONTROLS_TRACE_SOURCE);

namespace qvext::controls {

using qvext::dom::GetDocumentWindow;
using qvext::dom::describeNodeUtf8;
using qvext::dom::dom_rect_t;

using text::borrow;
using text::utf8;

namespace {

// Frames nest rarely more than a few levels; a page that nests deeper is not followed further.
constexpr int kMaxFrameDepth = 32;

void errorf(nsresult status, const char* format, int value) {
  if (!tracecore::on()) return;
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  tracecore::error(text, status);
}

// The address of an HTML document (empty for any other document, or when it cannot be read).
std::u16string document_url(nsIDOMDocument* document) {
  xpcom::ns_string_t address;
  nsCOMPtr<nsIDOMHTMLDocument> cphtmldoc = do_QueryInterface(document);
  if (NS_SUCCEEDED(NSPTR(cphtmldoc)) && NS_SUCCEEDED(NSOK(cphtmldoc->GetURL(address)))) return address.u16();
  return {};
}

// The registrable domain of the page's address; none when the page belongs to no site.
std::optional<std::string> site_of(std::u16string_view address) {
  const std::string text = utf8(address);
  const manifests::sites::address_t parsed = manifests::sites::parse_address(text);
  if (!manifests::sites::names_site(parsed)) return std::nullopt;
  return manifests::sites::registrable_domain(parsed.host);
}

// Whether a frame's document takes part in the page's controls. A frame of another site (an
// advertisement, a widget, a comment box) may carry a form with the same form, id and name as
// the site's own, or extra password fields; its controls would then receive the site's
// credentials, or change which of the site's forms match. So only documents of the page's own
// registrable domain take part; a frame at about:blank or about:srcdoc, which the script of
// the document holding it built, belongs to that document's site; a frame at any other address
// (data:, javascript:, file:, none) is another site's. Each frame left out is traced with the
// reason.
bool frame_takes_part(std::u16string_view address, bool holder_takes_part, const std::optional<std::string>& page_site) {
  const std::string text = utf8(address);
  if (manifests::sites::is_blank_or_srcdoc(text)) {
    if (!holder_takes_part)
      QV_TRACE(QV_LEVEL(04) "frame '%s' left out: it lies in a frame of another site",
               qvext::dom::address_for_trace_utf8(address).c_str());
    return holder_takes_part;
  }
  const manifests::sites::address_t parsed = manifests::sites::parse_address(text);
  if (!manifests::sites::names_site(parsed)) {
    QV_TRACE(QV_LEVEL(04) "frame '%s' left out: a '%s' address belongs to no site",
             qvext::dom::address_for_trace_utf8(address).c_str(), std::string(parsed.scheme).c_str());
    return false;
  }
  const std::string site = manifests::sites::registrable_domain(parsed.host);
  if (page_site && site == *page_site) return true;
  QV_TRACE(QV_LEVEL(04) "frame '%s' left out: its site '%s' is not the page's '%s'",
           qvext::dom::address_for_trace_utf8(address).c_str(), site.c_str(), page_site ? page_site->c_str() : "");
  return false;
}

struct page_document_t {
  nsCOMPtr<nsIDOMDocument> document;
  std::u16string url;
};

// The documents of the frames of `document` that take part, depth-first, each frame's own
// frames after it. The frames of a frame left out are still walked: one of them may show the
// page's own site again.
void frame_documents(nsIDOMDocument* document, bool holder_takes_part, const std::optional<std::string>& page_site,
                     std::vector<page_document_t>& out, int depth) {
  if (depth >= kMaxFrameDepth) {
    QV_TRACE(QV_LEVEL(04) "frames nested deeper than %d levels are skipped", kMaxFrameDepth);
    return;
  }
  nsCOMPtr<nsIDOMWindow> window;
  nsCOMPtr<nsIDOMWindowCollection> frames;
  PRUint32 count = 0;
  if (NS_FAILED(NSOK(GetDocumentWindow(document, getter_AddRefs(window)))) ||
      NS_FAILED(NSOK(window->GetFrames(getter_AddRefs(frames)))) || NS_FAILED(NSPTR(frames)) ||
      NS_FAILED(NSOK(frames->GetLength(&count))))
    return;
  for (PRUint32 i = 0; i < count; ++i) {
    nsCOMPtr<nsIDOMWindow> frame;
    nsCOMPtr<nsIDOMDocument> frameDocument;
    if (NS_FAILED(NSOK(frames->Item(i, getter_AddRefs(frame)))) || NS_FAILED(NSPTR(frame)) ||
        NS_FAILED(NSOK(frame->GetDocument(getter_AddRefs(frameDocument)))))
      continue;
    if (!frameDocument) {
      out.push_back({});  // traced as a null document when its controls are collected
      continue;
    }
    std::u16string url = document_url(frameDocument);
    const bool part = frame_takes_part(url, holder_takes_part, page_site);
    if (part) out.push_back({frameDocument, std::move(url)});
    frame_documents(frameDocument, part, page_site, out, depth + 1);
  }
}

}  // namespace

const char16_t* const ffcontrols::s_aesEnumTags[3] = {u"input", u"textbox", u"select"};

// The tag lists of one document, asked for before any control is built so that the controls
// of the whole page get their room at once: growing document by document would move every
// control collected so far, strings and all, each time.
struct ffcontrols::document_lists_t {
  nsCOMPtr<nsIDOMDocument> document;
  std::u16string url;
  std::array<nsCOMPtr<nsIDOMNodeList>, 3> lists;
  std::array<PRUint32, 3> lengths{};

  explicit document_lists_t(page_document_t d) : document(std::move(d.document)), url(std::move(d.url)) {
    if (!document) return;
    for (std::size_t t = 0; t < lists.size(); ++t) {
      nsCOMPtr<nsIDOMNodeList> list;
      if (NS_FAILED(NSOK(document->GetElementsByTagName(borrow(s_aesEnumTags[t]), getter_AddRefs(list)))) ||
          NS_FAILED(NSPTR(list)) || NS_FAILED(NSOK(list->GetLength(&lengths[t])))) {
        lengths[t] = 0;
        continue;
      }
      lists[t] = std::move(list);
    }
  }
  std::size_t total() const noexcept { return std::size_t(lengths[0]) + lengths[1] + lengths[2]; }
};

ffcontrols::ffcontrols(nsIDOMDocument* top) {
  QV_SCOPE("ffcontrols");
  std::vector<page_document_t> documents;
  if (top) {
    std::u16string url = document_url(top);
    frame_documents(top, true, site_of(url), documents, 0);
    documents.push_back({top, std::move(url)});
  } else {
    documents.emplace_back();
  }
  std::vector<document_lists_t> pages;
  pages.reserve(documents.size());
  std::size_t nodes = 0;
  for (page_document_t& d : documents) nodes += pages.emplace_back(std::move(d)).total();
  controls_.reserve(nodes);
  // The key table gets a text per control (a few dozen bytes), the key version once and each
  // form's name once; forms are far fewer than their controls, and a page with more grows it.
  table_.reserve(nodes + 1 + nodes / 4, 32 * nodes);
  form_memo_t forms;
  spans_.reserve(pages.size());
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const bool is_top = k + 1 == pages.size();
    if (is_top) top_begin_ = controls_.size();
    document_span_t& span = spans_.emplace_back();
    span.begin = controls_.size();
    collect(pages[k], is_top, forms);
    span.end = controls_.size();
  }
}

void ffcontrols::collect(const document_lists_t& page, bool top, form_memo_t& forms) {
  nsIDOMDocument* document = page.document;
  if (!document) {
    QV_TRACE_ERROR("null document", NS_ERROR_INVALID_POINTER);
    return;
  }
  const std::string url = utf8(page.url);
  QV_TRACE_CAT(cat_controls, QV_LEVEL(06) "Building for: %s", qvext::dom::address_for_trace_utf8(page.url).c_str());
  for (std::size_t t = 0; t < page.lists.size(); ++t) {
    nsIDOMNodeList* list = page.lists[t];
    if (!list) continue;
    const PRUint32 length = page.lengths[t];
    for (PRUint32 i = 0; i < length; ++i) {
      nsCOMPtr<nsIDOMNode> node;
      if (NS_FAILED(list->Item(i, getter_AddRefs(node))) || !node) {
        errorf(NS_ERROR_INVALID_POINTER, "null element: %d", int(i));
        continue;
      }
      // Built in place: a control is large, and most nodes of these lists are controls.
      ffcontrol& control = controls_.emplace_back(table_, node, document, &forms);
      if (control.type == kind_unknown) {
        controls_.pop_back();
        continue;
      }
      if (!top) control.frame_url = url;
      if (control.type == kind_psw) ++passwords_;
    }
    QV_TRACE_CAT(cat_controls, QV_LEVEL(08) "Total <%s> = %d.", utf8(s_aesEnumTags[t]).c_str(), int(length));
  }
  QV_TRACE_CAT(cat_controls, QV_LEVEL(08) "-----");
}

void ffcontrols::text_positions_t::add(std::string_view text, std::size_t position) {
  if (texts.intern(text) == first.size()) first.push_back(std::uint32_t(position));
}

std::optional<std::size_t> ffcontrols::text_positions_t::find(std::string_view text) const {
  const std::optional<std::size_t> at = texts.find(text);
  if (!at) return std::nullopt;
  return first[*at];
}

bool ffcontrols::designates_before(std::size_t a, std::size_t b) const noexcept {
  const bool a_top = a >= top_begin_, b_top = b >= top_begin_;
  return a_top != b_top ? a_top : a < b;
}

template <class Visit>
void ffcontrols::for_each_in_preference(Visit visit) const {
  for (std::size_t i = top_begin_; i < controls_.size(); ++i) visit(i);
  for (std::size_t i = 0; i < top_begin_ && i < controls_.size(); ++i) visit(i);
}

void ffcontrols::build_index() const {
  index_t index;
  index.first_by_entry.assign(table_.size(), 0);
  std::string scratch;
  // Visited in the order in which they are preferred, so that the first one recorded wins.
  for_each_in_preference([&](std::size_t i) {
    const std::optional<std::size_t> entry = key_c1_index(controls_[i].key);
    if (entry && *entry < table_.size()) {
      std::uint32_t& first = index.first_by_entry[*entry];
      if (first == 0) first = std::uint32_t(i + 1);
    } else {
      index.others.add(key_c1(controls_[i].key, &table_, scratch), i);
    }
  });
  index_ = std::move(index);
}

std::optional<std::size_t> ffcontrols::exact_position(std::string_view c1) const {
  std::optional<std::size_t> best = index_->others.find(c1);
  // The collection's table holds each text once, so the entry equal to c1 is the only one.
  if (const std::optional<std::size_t> entry = table_.find(c1);
      entry && *entry < index_->first_by_entry.size() && index_->first_by_entry[*entry] != 0) {
    const std::size_t at = index_->first_by_entry[*entry] - 1;
    if (!best || designates_before(at, *best)) best = at;
  }
  return best;
}

const ffcontrols::text_positions_t& ffcontrols::secondary(
    std::optional<text_positions_t>& map, std::optional<std::string_view> (*part)(std::string_view)) const {
  if (!map) {
    map.emplace();
    std::string scratch;
    for_each_in_preference([&](std::size_t i) {
      if (auto p = part(key_c1(controls_[i].key, &table_, scratch))) map->add(*p, i);
    });
  }
  return *map;
}

std::optional<std::size_t> ffcontrols::find_control_index(const manifests::field& field,
                                                        const key_table_t* field_table) const {
  if (!index_) build_index();
  std::string field_scratch, control_scratch;
  const std::string_view b = key_c1(field.path, field_table, field_scratch);
  std::optional<std::size_t> best = exact_position(b);
  auto consider = [&](const text_positions_t& map, std::string_view text) {
    const std::optional<std::size_t> at = map.find(text);
    if (at && (!best || designates_before(*at, *best))) best = at;
  };
  if (auto s = c1_stripped(b)) consider(secondary(index_->stripped, c1_stripped), *s);
  if (!b.empty() && b.back() == '.') consider(secondary(index_->form_and_id, c1_form_and_id), b);
  // The winner is compared once more with the full rule, which also traces how it matched.
  if (best && !c1_matches(key_c1(controls_[*best].key, &table_, control_scratch), b)) best.reset();
  return best;
}

const ffcontrol* ffcontrols::find_control(const manifests::field& field, const key_table_t* field_table) const {
  auto i = find_control_index(field, field_table);
  return i ? &controls_[*i] : nullptr;
}

nsresult ffcontrols::field_rect(const manifests::field& field, const key_table_t* field_table, dom_rect_t& rect) const {
  const ffcontrol* control = find_control(field, field_table);
  if (!control) return NS_ERROR_FAILURE;
  return control->getRect(rect);
}

bool ffcontrols::form_match(const manifests::form& form, const key_table_t* field_table) const {
  if (form.fields.empty()) return false;
  std::size_t matched = 0, passwordsMatched = 0;
  for (const manifests::field& field : form.fields) {
    if (field.type == manifests::ft_button) {
      QV_TRACE_CAT(cat_controls, QV_LEVEL(01) "IE field skipped: <%s>, useit = %d, isbtn = %d, path = %s",
                   field_type_name(field.type).c_str(), int(field.useit), 1, field.path.c_str());
      continue;
    }
    if (!find_control_index(field, field_table)) return false;
    ++matched;
    if (field.password) ++passwordsMatched;
  }
  if (matched > 0 && (passwords_ == 2 || passwords_ == 3) && passwordsMatched < passwords_) return false;
  return matched > 0;
}

std::vector<control_record_t> ffcontrols::snapshot(std::string_view text) {
  std::vector<control_record_t> records;
  records.reserve(controls_.size());
  label_elements_cache_t labels;  // read once per document, not once per control
  for (ffcontrol& control : controls_) {
    // A control whose label cannot be read is still recorded, without one.
    static_cast<void>(
        ffcontrol::get_label(control.element, control.type, control.name, control.id, control.label, &labels));
    records.push_back(static_cast<const control_record_t&>(control));
    if (!text.empty()) records.back().text = std::string(text);
  }
  return records;
}

bool ffcontrols::HasFirefoxControls(nsIDOMElement* element) {
  QV_SCOPE("ffcontrols::HasFirefoxControls");
  nsCOMPtr<nsIDOMDocument> document;
  if (!element || NS_FAILED(element->GetOwnerDocument(getter_AddRefs(document))) || !document) {
    QV_TRACE_ERROR("pdomelement_ is null", NS_ERROR_INVALID_POINTER);
    return false;
  }
  bool found = false;
  for (const char16_t* tag : s_aesEnumTags) {
    if (found) break;
    nsCOMPtr<nsIDOMNodeList> list;
    PRUint32 length = 0;
    if (NS_FAILED(NSOK(element->GetElementsByTagName(borrow(tag), getter_AddRefs(list)))) ||
        NS_FAILED(NSPTR(list)) || NS_FAILED(NSOK(list->GetLength(&length))))
      continue;
    for (PRUint32 i = 0; i < length && !found; ++i) {
      nsCOMPtr<nsIDOMNode> node;
      if (NS_FAILED(list->Item(i, getter_AddRefs(node))) || !node) {
        errorf(NS_ERROR_INVALID_POINTER, "null element: %d", int(i));
        continue;
      }
      key_table_t scratch;
      ffcontrol control(scratch, node, document);
      if (control.type != kind_unknown) {
        found = true;
        QV_TRACE_CAT(cat_controls, QV_LEVEL(08) "pdomnode = %s", describeNodeUtf8(node).c_str());
      }
    }
    QV_TRACE_CAT(cat_controls, QV_LEVEL(08) "Total <%s> = %d, rv = %d", utf8(tag).c_str(), int(length), int(found));
  }
  QV_TRACE_CAT(cat_controls, QV_LEVEL(02) "ok = %d", int(found));
  return found;
}

std::optional<key_table_t> form_key_table(const manifests::form& form) {
  if (form.detection.names.empty()) return std::nullopt;
  return split_key_names(form.detection.names);
}

}  // namespace qvext::controls
