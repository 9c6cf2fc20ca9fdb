// Manifest reading and writing, each beside a bare Expat parse of the same bytes (empty element
// handlers), so that the cost of the model and the normalisation shows as a ratio.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_report.h"
#include "manifest/model.h"
#include "manifest/reader.h"
#include "manifest/writer.h"
#include "platform/platform.h"

namespace {

// Reads the fixture once, on first use, into a function-local static. A missing file aborts the
// whole run, so no benchmark ever times an empty text.
const std::string& realistic() {
  static const std::string text = [] {
    auto t = platform::read_file(std::string(QV_FIXTURES_DIR) + "/manifests/logon_pchange.xml");
    if (!t) {
      std::fprintf(stderr, "fixture missing\n");
      std::abort();
    }
    return *t;
  }();
  return text;
}

// About 5 MB: 100 forms of 100 fields with every kind of attribute.
const std::string& large() {
  // Built once. 100 forms of 100 fields give 10,000 field elements. id runs across all forms, so
  // each dbname tail is unique, from 100000000000 to 100000009999. rfieldindex cycles through 0, 1
  // and 2.
  static const std::string text = [] {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest><descriptor id=\"large\"/><forms>\n";
    int id = 0;
    for (int f = 0; f < 100; ++f) {
      x += "<form><fcontext name=\"" + std::to_string(f) + "\"/><detection caption=\"[m0]:2:3:Sign in ^2dot; " +
           std::to_string(f) + "\" web_murl=\"https://host" + std::to_string(f) +
           ".example.com/login\" names_ext=\"a%09b%0ac\"/><options choosename=\"Site\" vendor=\"x\"/><fields>\n";
      for (int i = 0; i < 100; ++i, ++id)
        x += "<field displayname=\"Field &quot;" + std::to_string(i) + "&quot;\" type=\"edit\" dbname=\"{5B1D1F58-8E1A-4C8B-9B6E-" +
             std::to_string(100000000000 + id) + "}\" path_ext=\"[sid]1:login:f" + std::to_string(i) +
             ":text\" value=\"%41%0a\" rfield=\"in\" rfieldindex=\"" + std::to_string(i % 3) + "\" useit=\"1\"/>\n";
      x += "</fields></form>\n";
    }
    x += "</forms></manifest>\n";
    return x;
  }();
  return text;
}

// About 1.3 MB: one form whose options carry 120,000 attributes without a member of their own.
const std::string& unknown_options() {
  // The attribute names x0 to x119999 are all distinct, since XML rejects a repeated attribute in
  // one element. The values cycle from v0 to v99.
  static const std::string text = [] {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest><forms><form><options";
    for (int i = 0; i < 120000; ++i) x += " x" + std::to_string(i) + "=\"v" + std::to_string(i % 100) + "\"";
    x += "/><fields><field dbname=\"u\"/></fields></form></forms></manifest>\n";
    return x;
  }();
  return text;
}

// With empty element handlers, Expat still calls back for every start and end tag. The reference
// therefore pays for tokenizing and dispatch but builds nothing.
void XMLCALL empty_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL empty_end(void*, const XML_Char*) {}

// The parser is created and freed inside the loop, so its setup counts in every iteration. The
// zero-length call with XML_TRUE ends the document. The int cast limits the text to INT_MAX bytes.
void bare_expat(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, empty_start, empty_end);
    XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_FALSE);
    XML_Parse(p, "", 0, XML_TRUE);
    XML_ParserFree(p);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// A fresh manifest is made each iteration, so nothing from the previous load is reused. A failed
// load is reported as an error instead of being timed as a short path.
void load(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    manifests::manifest m;
    bool ok = manifests::loadM_properlyS("bench.xml", text, m);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void write(benchmark::State& state, const std::string& text) {
  manifests::manifest m;
  // The manifest is loaded once, outside the timed loop, so only write_manifest is measured.
  if (!manifests::loadM_properlyS("bench.xml", text, m)) state.SkipWithError("load failed");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = manifests::write_manifest(m);
    // Throughput here counts the written text, not the input. bytes keeps the size of the last
    // output, and every output is written from the same model.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// The three benchmarks for each input share its cached text, so each text is built or read once
// per process.
void BM_RealisticExpatBare(benchmark::State& s) { bare_expat(s, realistic()); }
void BM_RealisticLoad(benchmark::State& s) { load(s, realistic()); }
void BM_RealisticWrite(benchmark::State& s) { write(s, realistic()); }
void BM_LargeExpatBare(benchmark::State& s) { bare_expat(s, large()); }
void BM_LargeLoad(benchmark::State& s) { load(s, large()); }
void BM_LargeWrite(benchmark::State& s) { write(s, large()); }
void BM_UnknownOptionsExpatBare(benchmark::State& s) { bare_expat(s, unknown_options()); }
void BM_UnknownOptionsLoad(benchmark::State& s) { load(s, unknown_options()); }
void BM_UnknownOptionsWrite(benchmark::State& s) { write(s, unknown_options()); }

}  // namespace

BENCHMARK(BM_RealisticExpatBare);
BENCHMARK(BM_RealisticLoad);
BENCHMARK(BM_RealisticWrite);
BENCHMARK(BM_LargeExpatBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownOptionsExpatBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownOptionsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownOptionsWrite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Each row names a benchmark and its reference by the names registered with BENCHMARK, so
  // renaming a function means changing its row as well. The last row sets writing the realistic
  // manifest against reading it with bare Expat.
  return qvbench::run(argc, argv,
                      {
                          {"manifest load, realistic", "BM_RealisticLoad", "BM_RealisticExpatBare", 1.2},
                          {"manifest load, 5 MB", "BM_LargeLoad", "BM_LargeExpatBare", 0},
                          {"manifest load, 120,000 unknown options", "BM_UnknownOptionsLoad",
                           "BM_UnknownOptionsExpatBare", 0},
                          {"manifest write, realistic / bare Expat read", "BM_RealisticWrite", "BM_RealisticExpatBare", 0},
                      });
}
