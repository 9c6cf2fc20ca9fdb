// The common part of the console and debugger outputs: turns records into finished text lines
// "0x<thread> <time> <function>() <prefix><message>\n". The outputs open themselves on the
// first line and emit each line; the colour marker at the start of a message is removed here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tracecore/trace.h"

namespace tracecore {

// Default console colour, and the colour of error lines.
constexpr int colour_default = 7;
constexpr int colour_error = 12;

// A message may start with the marker  '`Ixx`'  (xx two hexadecimal digits 00..0F) that selects
// the console colour of its line. colour is -1 when the text carries no valid marker.
struct colour_split_t {
  int colour = -1;
  std::string_view text;
};
colour_split_t split_colour_marker(std::string_view text) noexcept;

// The leading status of an "E" record's text ("0x%08X " as the tracer writes it).
struct status_split_t {
  bool found = false;
  std::uint32_t status = 0;
  std::string_view rest;
};
status_split_t split_status(std::string_view text) noexcept;

class outputstoragetext_t : public outputstorageinterface_t {
 public:
  void write(char kind, std::string_view text, std::string_view function) override;

 protected:
  // Opens the output; called before the first line. False: the output stays silent.
  virtual bool open() = 0;
  // One finished line (UTF-8, ending in "\n") in `colour` (colour_default when none was asked).
  virtual void emit(std::string_view line, int colour) = 0;
  // The system's text for a status, without line breaks; empty when there is none.
  virtual std::string status_text(std::uint32_t status);

 private:
  enum class state_t { unopened, open, failed };
  state_t state_ = state_t::unopened;
  std::string time_;  // text of the last time stamp
};

}  // namespace tracecore
