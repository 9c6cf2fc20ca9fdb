// Recognizing a large framed page against the manifests a site might have, next to the
// reference: a bare walk of the same document model that touches every element once through
// the same DOM interfaces. Recognition runs at every activation on the browser's user-interface
// thread, so its cost is kept within a small multiple of the walk; BM_RecognitionOverBareWalk
// reports that multiple as the counter "ratio", and BM_RecognitionOverCollection recognition's
// over the collection alone. BM_RequiredCalls makes only the page calls
// recognition's rules make, with nothing kept: what no recognition on this model can go below.
// BM_Collection collects the page's controls and nothing more: recognition's cost over it is
// what the manifests add.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "page_calls.h"
#include "docmodel/page.h"
#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/Controls.h"
#include "include_extension/recognition/recognizer.h"

using qvext::controls::encode_key;
using qvext::controls::key_record_t;
using qvext::recognition::CPageStateCache;
using qvext::recognition::fixed_manifests_t;
using qvext::recognition::page_recognizer_t;
using qvext::recognition::page_state_t;

namespace {

constexpr int kFrames = 5;
constexpr int kFormsPerFrame = 20;
constexpr int kInputsPerForm = 20;  // 2,000 controls in all
constexpr int kManifests = 100;
constexpr char kAddress[] = "https://www.big.test/portal/login";

// Five frame documents under a top document; each frame holds 20 forms of 20 controls (text,
// password, check box and radio inputs), each with a caption before it.
docmodel::page_t build_page() {
  docmodel::page_t page(kAddress);
  auto& body = page.top().body();
  body.add("h1").add_text("Portal");
  for (int f = 0; f < kFrames; ++f) {
    auto& doc = body.add("iframe", {{"name", "f" + std::to_string(f)}})
                    .attach_document("https://www.big.test/frame" + std::to_string(f));
    auto& fbody = doc.body();
    for (int k = 0; k < kFormsPerFrame; ++k) {
      std::string form = "form" + std::to_string(f) + "_" + std::to_string(k);
      auto& fe = fbody.add("form", {{"name", form}});
      for (int i = 0; i < kInputsPerForm; ++i) {
        std::string id = "c" + std::to_string(f) + "_" + std::to_string(k) + "_" + std::to_string(i);
        const char* type = i % 10 == 1 ? "password" : i % 10 == 2 ? "checkbox" : i % 10 == 3 ? "radio" : "text";
        auto& row = fe.add("div");
        row.add("span").add_text("Caption " + id);
        row.add("input", {{"type", type}, {"id", id}, {"name", "n" + id}});
      }
    }
  }
  return page;
}

manifests::field field_for(const std::string& form, const std::string& id, bool password) {
  manifests::field fl;
  fl.type = manifests::ft_edit;
  fl.password = password;
  fl.useit = true;
  fl.path = encode_key(key_record_t::for_control(form, id, "n" + id), nullptr);
  return fl;
}

// 100 manifests of the site, each with a logon form and a password-change form. The address
// patterns vary (the page itself, another path of the site, another host of it); every tenth
// logon form names a control that is not there.
std::vector<manifests::manifest> build_manifests() {
  std::vector<manifests::manifest> all;
  for (int n = 0; n < kManifests; ++n) {
    int f = n % kFrames, k = (n * 7) % kFormsPerFrame;
    std::string form = "form" + std::to_string(f) + "_" + std::to_string(k);
    std::string stem = "c" + std::to_string(f) + "_" + std::to_string(k) + "_";
    manifests::manifest m;
    m.filename = "site" + std::to_string(n) + ".xml";
    manifests::form logon;
    logon.fcontext.name = 0;
    logon.detection.web_checkurl = true;
    logon.detection.web_murl = n % 3 == 0 ? kAddress : n % 3 == 1 ? "https://www.big.test/other" : "https://login.big.test/portal/login";
    logon.options.choosename = "Site " + std::to_string(n);
    logon.fields.push_back(field_for(form, stem + "0", false));
    logon.fields.push_back(field_for(form, n % 10 == 9 ? stem + "missing" : stem + "1", true));
    manifests::form change;
    change.fcontext = {2, 1, 0};
    change.detection = logon.detection;
    change.fields.push_back(field_for(form, stem + "1", true));
    change.fields.push_back(field_for(form, stem + "11", true));
    change.fields.push_back(field_for(form, stem + "4", false));
    m.forms = {logon, change};
    all.push_back(std::move(m));
  }
  return all;
}

struct shared_t {
  docmodel::page_t page = build_page();
  std::shared_ptr<CPageStateCache> cache =
      std::make_shared<CPageStateCache>([](nsISupports* d, bool) -> std::uint32_t { return d ? 1 : 0; });
  page_recognizer_t recognizer{cache, {.manifests = std::make_shared<fixed_manifests_t>(build_manifests())}};
};

shared_t& shared() {
  static shared_t s;
  return s;
}

void BM_BareWalk(benchmark::State& state) {
  auto doc = shared().page.document();
  for (auto _ : state) benchmark::DoNotOptimize(qvbench::bare_walk(doc));
  state.counters["elements"] = double(qvbench::bare_walk(doc));
}

// The page calls recognition's rules make (the collection's: recognition finds no labels), with
// nothing kept: the floor under any recognition of this page on this model.
void BM_RequiredCalls(benchmark::State& state) {
  auto doc = shared().page.document();
  for (auto _ : state) benchmark::DoNotOptimize(qvbench::collection_calls(doc));
  state.counters["visible"] = double(qvbench::collection_calls(doc));
}

// The collection of the page's controls alone, as recognition makes it: what recognition adds
// to it (the manifests' candidates, their address and field matches, the page state kept) is
// the cost of recognizing beside the cost of looking at the page at all.
void BM_Collection(benchmark::State& state) {
  auto doc = shared().page.document();
  for (auto _ : state) {
    qvext::controls::ffcontrols controls(doc.get());
    benchmark::DoNotOptimize(controls.count());
  }
}

void BM_Recognition(benchmark::State& state) {
  auto doc = shared().page.document();
  page_state_t page_state;
  for (auto _ : state) benchmark::DoNotOptimize(shared().recognizer.recognize_page(doc, page_state));
  state.counters["candidates"] = double(page_state.candidates.size());
  state.counters["recognized"] = double(page_state.recognized.size());
  state.counters["controls"] = double(page_state.summary.controls);
}

// A reference and recognition in turn in every iteration, timed apart: the counter "ratio" is
// recognition's time over the reference's, both taken under the same load of the machine.
template <class Reference>
void recognition_over(benchmark::State& state, Reference reference) {
  using clock = std::chrono::steady_clock;
  auto doc = shared().page.document();
  page_state_t page_state;
  clock::duration theirs{}, recognize{};
  for (auto _ : state) {
    auto t0 = clock::now();
    reference(doc.get());
    auto t1 = clock::now();
    benchmark::DoNotOptimize(shared().recognizer.recognize_page(doc, page_state));
    auto t2 = clock::now();
    theirs += t1 - t0;
    recognize += t2 - t1;
  }
  state.counters["ratio"] = double(recognize.count()) / double(theirs.count());
}

void BM_RecognitionOverBareWalk(benchmark::State& state) {
  recognition_over(state, [](nsIDOMDocument* doc) { benchmark::DoNotOptimize(qvbench::bare_walk(doc)); });
}

void BM_RecognitionOverCollection(benchmark::State& state) {
  recognition_over(state, [](nsIDOMDocument* doc) {
    qvext::controls::ffcontrols controls(doc);
    benchmark::DoNotOptimize(controls.count());
  });
}

}  // namespace

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequiredCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognitionOverBareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecognitionOverCollection)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return qvbench::run(argc, argv,
                      {
                          {"recognition, 2,000 controls, 100 manifests / bare walk", "BM_Recognition", "BM_BareWalk", 3.0},
                          {"recognition / the collection alone, same page", "BM_Recognition", "BM_Collection", 1.3},
                          {"recognition / the calls its rules make", "BM_Recognition", "BM_RequiredCalls", 0},
                          {"the calls its rules make / bare walk", "BM_RequiredCalls", "BM_BareWalk", 0},
                      });
}
