// Shared pieces of the recognition tests: pages built with the document model, manifests
// written for them, and a harness that gives documents IDs as the component does and runs a
// recognizer over a page state cache with its collaborators handed in directly.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/settings/settings.h"
#include "docmodel/page.h"
#include "include_extension/controls/controls_fixture.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/recognition/recognizer.h"
#include "manifest/model.h"
#include "testing/memory_settings.h"

namespace qvext::recognition::fixture {

// A logon page: form "login" with a user field and `passwords` password fields (pw, pw2, pw3).
inline docmodel::page_t login_page(const std::string& url, int passwords = 1) {
  docmodel::page_t page(url);
  auto& form = page.top().body().add("form", {{"name", "login"}});
  form.add("input", {{"type", "text"}, {"name", "user"}, {"id", "user"}});
  for (int i = 0; i < passwords; ++i) {
    std::string name = i == 0 ? "pw" : "pw" + std::to_string(i + 1);
    form.add("input", {{"type", "password"}, {"name", name}, {"id", name}});
  }
  form.add("input", {{"type", "submit"}, {"name", "go"}, {"id", "go"}});
  return page;
}

// A form for the login page's user and first password field, checked against `murl` (no check
// when murl is empty).
inline manifests::form login_form(const std::string& murl, const std::string& choosename = "Site",
                                  std::int32_t number = 0) {
  manifests::form f;
  f.fcontext.name = number;
  f.detection.web_checkurl = !murl.empty();
  f.detection.web_murl = murl;
  f.options.choosename = choosename;
  f.fields.push_back(controls::fixture::field("login", "user", "user", "user"));
  f.fields.push_back(controls::fixture::field("login", "pw", "pw", "pwd", manifests::ft_edit, true));
  for (std::size_t i = 0; i < f.fields.size(); ++i) f.fields[i].fieldid = std::int32_t(i);
  return f;
}

inline manifests::manifest manifest_of(std::vector<manifests::form> forms, const std::string& filename,
                                       bool alien = false) {
  manifests::manifest m;
  m.forms = std::move(forms);
  m.filename = filename;
  m.alien = alien;
  m.origin = 0;
  return m;
}

// Settings held in memory.
using memory_settings_t = qvtest::memory_settings_t;

class listed_addresses_t final : public dont_prompt_list_t {
 public:
  std::vector<std::u16string> addresses;
  bool listed(std::u16string_view address) override {
    for (const auto& a : addresses)
      if (a == address) return true;
    return false;
  }
};

// Picks a fixed position among the recognized forms (none: the user cancels); remembers how
// many it was offered.
class fixed_choice_t final : public form_chooser_t {
 public:
  std::optional<std::size_t> pick;
  std::size_t offered = 0;
  std::optional<std::size_t> choose(const page_state_t& state) override {
    offered = state.recognized.size();
    return pick;
  }
};

// Documents with IDs as the component gives them, a cache keyed by them and a recognizer over
// it. The manifests are whatever `manifests` holds when a recognition runs.
class harness_t {
 public:
  harness_t()
      : cache_(std::make_shared<CPageStateCache>(
            [this](nsISupports* d, bool report) { return documents_.document_id(d, report); })) {
    settings = std::make_shared<memory_settings_t>();
    prompt_list = std::make_shared<listed_addresses_t>();
    chooser = std::make_shared<fixed_choice_t>();
    recognizer_ = std::make_unique<page_recognizer_t>(
        cache_, recognizer_sources_t{std::make_shared<source_t>(manifests), prompt_list, settings, chooser});
  }
  ~harness_t() { documents_.clear_active_document(); }

  // The page's top document, given an ID and made the active one.
  nsCOMPtr<nsIDOMDocument> activate(const docmodel::page_t& page) {
    nsCOMPtr<nsIDOMDocument> doc = page.document();
    EXPECT_TRUE(documents_.activate(doc));
    return doc;
  }
  std::uint32_t id_of(nsISupports* doc) const { return documents_.document_id(doc); }
  // Lets a document go as its unload does (its ID goes with it).
  void unload(nsISupports* doc) { static_cast<void>(documents_.unload(doc)); }

  page_recognizer_t& recognizer() { return *recognizer_; }
  CPageStateCache& cache() { return *cache_; }
  const std::shared_ptr<CPageStateCache>& cache_ptr() const { return cache_; }

  std::vector<manifests::manifest> manifests;
  std::shared_ptr<memory_settings_t> settings;
  std::shared_ptr<listed_addresses_t> prompt_list;
  std::shared_ptr<fixed_choice_t> chooser;

 private:
  class source_t final : public manifest_source_t {
   public:
    explicit source_t(std::vector<manifests::manifest>& held) : held_(held) {}
    std::vector<manifests::manifest> load_for_address(std::u16string_view address) override {
      return fixed_manifests_t(held_).load_for_address(address);
    }

   private:
    std::vector<manifests::manifest>& held_;
  };

  documents::document_tracker_t documents_;
  std::shared_ptr<CPageStateCache> cache_;
  std::unique_ptr<page_recognizer_t> recognizer_;
};

}  // namespace qvext::recognition::fixture
