// Tracer benchmarks with their references in the same run.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_report.h"
#include "platform/platform.h"
#include "tracecore/file_output.h"
#include "tracecore/trace.h"

namespace {

std::filesystem::path bench_file(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("qv-trace-bench-") + std::to_string(platform::process_id()) + "-" + name);
}

// The reference for a call that does nothing: it cannot be inlined or removed.
__attribute__((noinline)) void empty_function(int value) { asm volatile("" : : "r"(value) : "memory"); }

void BM_TraceCallWhileOff(benchmark::State& state) {
  tracecore::set_output(nullptr, tracecore::mode_nowhere);
  int i = 0;
  for (auto _ : state) {
    QV_TRACE("found %d controls in frame %s", i, "main");
    ++i;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceCallWhileOff);

void BM_EmptyFunctionCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    empty_function(i);
    ++i;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EmptyFunctionCall);

// Entering and leaving a traced function while tracing is off: the name is pushed and popped
// and the refresh deadline is checked.
void BM_TraceScopeWhileOff(benchmark::State& state) {
  tracecore::set_output(nullptr, tracecore::mode_nowhere);
  for (auto _ : state) {
    QV_SCOPE("Mozilla::OnLoad");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceScopeWhileOff);

constexpr const char* kUrl = "https://accounts.example.com/login?continue=%2Fhome";

// One formatted record: date/time stamps when they change, the record lock, encoding, the
// transform and the write. flush_each: every record is handed to the system at once.
void BM_TracerFileRecord(benchmark::State& state) {
  bool flush_each = state.range(0) != 0;
  auto path = bench_file("tracer.trc3");
  tracecore::set_output(std::make_unique<tracecore::outputstoragestdfile_t>(
                            path, "trace3\r\nTrace Ver: 3.0.2\r\n.\r\n", true, flush_each),
                        tracecore::mode_file_new);
  tracecore::scope_t scope("QVIntrn::onfillin");
  int i = 0;
  for (auto _ : state) {
    QV_TRACE("found %d controls in frame %s of %s", i, "main", kUrl);
    ++i;
  }
  tracecore::set_output(nullptr, tracecore::mode_nowhere);
  std::filesystem::remove(path);
}
BENCHMARK(BM_TracerFileRecord)->ArgName("flush_each")->Arg(0)->Arg(1);

// The same text through spdlog's synchronous basic file sink, with time and thread in its line.
void BM_SpdlogFileRecord(benchmark::State& state) {
  bool flush_each = state.range(0) != 0;
  auto path = bench_file("spdlog.log");
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
  auto logger = std::make_shared<spdlog::logger>("bench", sink);
  logger->set_pattern("%t %H:%M:%S.%e %v");
  if (flush_each) logger->flush_on(spdlog::level::trace);
  int i = 0;
  for (auto _ : state) {
    logger->info("found {} controls in frame {} of {}", i, "main", kUrl);
    ++i;
  }
  logger->flush();
  logger.reset();
  sink.reset();
  std::filesystem::remove(path);
}
BENCHMARK(BM_SpdlogFileRecord)->ArgName("flush_each")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return qvbench::run(argc, argv,
                      {
                          {"one record through the file output, buffered", "BM_TracerFileRecord/flush_each:0",
                           "BM_SpdlogFileRecord/flush_each:0", 1.0},
                          {"the same, flushed every record", "BM_TracerFileRecord/flush_each:1",
                           "BM_SpdlogFileRecord/flush_each:1", 1.0},
                          {"a trace call while off / an empty call", "BM_TraceCallWhileOff", "BM_EmptyFunctionCall", 0},
                          {"a traced scope while off / an empty call", "BM_TraceScopeWhileOff", "BM_EmptyFunctionCall", 0},
                      });
}
