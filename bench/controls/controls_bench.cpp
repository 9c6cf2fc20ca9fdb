// Collecting the controls of a large framed page and matching 50 manifest forms against it,
// next to two references over the same document model in the same run: a bare walk that
// touches every element once through the same DOM interfaces (frames, element lists, one call
// per element), and the page calls collection cannot do without (the same lists, and per
// input the type, form, name, id, value or check and the two sizes, through the same
// interface queries), with nothing kept.
#include <benchmark/benchmark.h>

#include "bench_report.h"
#include "page_calls.h"

#include <string>
#include <vector>

#include "docmodel/page.h"
#include "include_extension/controls/ControlKey.h"
#include "include_extension/controls/Controls.h"

using qvext::controls::encode_key;
using qvext::controls::ffcontrol;
using qvext::controls::ffcontrols;
using qvext::controls::key_record_t;
using qvext::controls::keys_match;

namespace {

constexpr int kFrames = 5;
constexpr int kInputsPerFrame = 400;  // 2,000 in all; the doubled page shows the growth is linear
constexpr int kFormsPerFrame = 20;

// Five frame documents under a top document; each frame holds 20 forms of 20 inputs (text,
// password, check box, radio, a few hidden and submit inputs), with a caption before each.
docmodel::page_t build_page(int inputs_per_frame) {
  docmodel::page_t page("https://big.test/");
  auto& body = page.top().body();
  body.add("h1").add_text("Portal");
  for (int f = 0; f < kFrames; ++f) {
    std::string url = "https://big.test/frame" + std::to_string(f);
    auto& doc = body.add("iframe", {{"name", "f" + std::to_string(f)}}).attach_document(url);
    auto& fbody = doc.body();
    const int per_form = inputs_per_frame / kFormsPerFrame;
    for (int k = 0; k < kFormsPerFrame; ++k) {
      std::string form = "form" + std::to_string(f) + "_" + std::to_string(k);
      auto& fe = fbody.add("form", {{"name", form}});
      for (int i = 0; i < per_form; ++i) {
        std::string id = "c" + std::to_string(f) + "_" + std::to_string(k) + "_" + std::to_string(i);
        const char* type = i % 10 == 1 ? "password" : i % 10 == 2 ? "checkbox" : i % 10 == 3 ? "radio"
                         : i % 10 == 8 ? "hidden" : i % 10 == 9 ? "submit" : "text";
        auto& row = fe.add("div");
        row.add("span").add_text("Caption " + id);
        row.add("input", {{"type", type}, {"id", id}, {"name", "n" + id}});
      }
    }
  }
  return page;
}

// 50 forms of a user field, a password field and a button; every fifth names a control that
// does not exist, so it fails at its second field. Fields point all over the page, the last
// frames included.
std::vector<manifests::form> build_forms() {
  std::vector<manifests::form> forms;
  for (int n = 0; n < 50; ++n) {
    int f = n % kFrames, k = (n * 7) % kFormsPerFrame;
    std::string form = "form" + std::to_string(f) + "_" + std::to_string(k);
    std::string stem = "c" + std::to_string(f) + "_" + std::to_string(k) + "_";
    manifests::form mf;
    auto add = [&](const std::string& id, std::int32_t type, bool password) {
      manifests::field fl;
      fl.type = type;
      fl.password = password;
      fl.path = encode_key(key_record_t::for_control(form, id, "n" + id), nullptr);
      mf.fields.push_back(fl);
    };
    add(stem + "0", manifests::ft_edit, false);
    add(n % 5 == 4 ? stem + "missing" : stem + "1", manifests::ft_edit, true);
    add(stem + "9", manifests::ft_button, false);
    forms.push_back(std::move(mf));
  }
  return forms;
}

// The page, and the heap its document model takes (what the collection's heap is set beside).
struct measured_page_t {
  std::size_t heap = 0;
  docmodel::page_t page;
  explicit measured_page_t(int per_frame) : page(build(per_frame, heap)) {}
  static docmodel::page_t build(int per_frame, std::size_t& heap) {
    qvbench::heap_meter_t meter;
    docmodel::page_t p = build_page(per_frame);
    heap = meter.net();
    return p;
  }
};

struct shared_t {
  docmodel::page_t page = build_page(kInputsPerFrame);
  measured_page_t doubled_page{2 * kInputsPerFrame};
  docmodel::page_t& doubled = doubled_page.page;
  std::vector<manifests::form> forms = build_forms();
  nsCOMPtr<nsIDOMDocument> document(int per_frame) const {
    return per_frame == kInputsPerFrame ? page.document() : doubled.document();
  }
};

shared_t& shared() {
  static shared_t s;
  return s;
}

void BM_BareWalk(benchmark::State& state) {
  auto doc = shared().document(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qvbench::bare_walk(doc));
  state.counters["elements"] = double(qvbench::bare_walk(doc));
}

void BM_RequiredCalls(benchmark::State& state) {
  auto doc = shared().document(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qvbench::collection_calls(doc));
  state.counters["visible"] = double(qvbench::collection_calls(doc));
}

void BM_CollectControls(benchmark::State& state) {
  const int per_frame = int(state.range(0));
  auto doc = shared().document(per_frame);
  std::size_t n = 0;
  for (auto _ : state) {
    ffcontrols c(doc);
    n = c.count();
    benchmark::DoNotOptimize(n);
  }
  state.counters["controls"] = double(n);
  if (per_frame == 2 * kInputsPerFrame) {
    std::size_t peak = 0;
    {
      qvbench::heap_meter_t heap;
      {
        ffcontrols c(doc);
        benchmark::DoNotOptimize(c.count());
      }
      peak = heap.peak();
    }
    state.counters["peak_heap_bytes"] = double(peak);
    qvbench::report_heap("collect controls, doubled page (input: its model)", peak, shared().doubled_page.heap);
  }
}

// How many of the forms match the collected controls.
template <class Forms>
int match_all(ffcontrols& c, const Forms& forms) {
  int matched = 0;
  for (const auto& f : forms) matched += c.form_match(f, nullptr);
  return matched;
}

// What recognition does: collect, then match every form.
void BM_CollectAndMatch50(benchmark::State& state) {
  auto doc = shared().page.document();
  const auto& forms = shared().forms;
  int matched = 0;
  for (auto _ : state) {
    ffcontrols c(doc);
    matched = match_all(c, forms);
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = matched;
}

// The 50 matches alone on a collection already built (its index built on the first match).
void BM_Match50(benchmark::State& state) {
  auto doc = shared().page.document();
  const auto& forms = shared().forms;
  ffcontrols c(doc);
  int matched = 0;
  for (auto _ : state) {
    matched = match_all(c, forms);
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = matched;
}

// For comparison only: the same 50 matches finding each field's control by scanning the
// controls in order and decoding every key, as the rule reads without an index.
void BM_Match50_Scan(benchmark::State& state) {
  auto doc = shared().page.document();
  const auto& forms = shared().forms;
  ffcontrols c(doc);
  int matched = 0;
  for (auto _ : state) {
    matched = 0;
    for (const auto& f : forms) {
      bool ok = !f.fields.empty();
      std::size_t hits = 0;
      for (const auto& field : f.fields) {
        if (field.type == manifests::ft_button) continue;
        bool found = false;
        for (const ffcontrol& x : c.controls())
          if (keys_match(x.key, &c.key_table(), field.path, nullptr)) {
            found = true;
            break;
          }
        if (!found) {
          ok = false;
          break;
        }
        ++hits;
      }
      matched += ok && hits > 0;
    }
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = matched;
}

// One form of 20,000 text inputs side by side, each after its caption: the page on which
// label discovery once read the whole child list per control.
docmodel::page_t build_sibling_page(int inputs) {
  docmodel::page_t page("https://wide.test/");
  auto& form = page.top().body().add("form", {{"name", "wide"}});
  for (int i = 0; i < inputs; ++i) {
    form.add_text("Caption " + std::to_string(i));
    form.add("input", {{"type", "text"}, {"name", "w" + std::to_string(i)}});
  }
  return page;
}

constexpr int kSiblingInputs = 20000;

docmodel::page_t& sibling_page() {
  static docmodel::page_t page = build_sibling_page(kSiblingInputs);
  return page;
}

void BM_BareWalk_SiblingInputs(benchmark::State& state) {
  auto doc = sibling_page().document();
  for (auto _ : state) benchmark::DoNotOptimize(qvbench::bare_walk(doc));
  state.counters["elements"] = double(qvbench::bare_walk(doc));
}

void BM_CollectControls_SiblingInputs(benchmark::State& state) {
  auto doc = sibling_page().document();
  std::size_t n = 0;
  for (auto _ : state) {
    ffcontrols c(doc);
    n = c.count();
    benchmark::DoNotOptimize(n);
  }
  state.counters["controls"] = double(n);
}

// Collection and a label for every control, as training does.
void BM_CollectAndLabel_SiblingInputs(benchmark::State& state) {
  auto doc = sibling_page().document();
  std::size_t n = 0;
  for (auto _ : state) {
    ffcontrols c(doc);
    n = c.snapshot("").size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["controls"] = double(n);
}

BENCHMARK(BM_BareWalk)->Arg(kInputsPerFrame)->Arg(2 * kInputsPerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequiredCalls)->Arg(kInputsPerFrame)->Arg(2 * kInputsPerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectControls)->Arg(kInputsPerFrame)->Arg(2 * kInputsPerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectAndMatch50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Match50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Match50_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWalk_SiblingInputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectControls_SiblingInputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectAndLabel_SiblingInputs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qvbench::run(
      argc, argv,
      {
          {"collect controls, 5 frames / bare walk", "BM_CollectControls/400", "BM_BareWalk/400", 3.0},
          {"the same, doubled page / bare walk", "BM_CollectControls/800", "BM_BareWalk/800", 3.0},
          {"collect + 50 form matches / bare walk", "BM_CollectAndMatch50", "BM_BareWalk/400", 3.5},
          {"collect controls / the calls the rules make", "BM_CollectControls/400", "BM_RequiredCalls/400", 0},
          {"the same, doubled page", "BM_CollectControls/800", "BM_RequiredCalls/800", 0},
          {"doubled page / page (linear: 2)", "BM_CollectControls/800", "BM_CollectControls/400", 0},
          {"bare walk, doubled page / page", "BM_BareWalk/800", "BM_BareWalk/400", 0},
          {"label every control / bare walk, 20,000 inputs", "BM_CollectAndLabel_SiblingInputs",
           "BM_BareWalk_SiblingInputs", 0},
      });
}
