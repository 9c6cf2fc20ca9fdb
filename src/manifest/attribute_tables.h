// How each attribute of a manifest element sets the model, and the words both directions share.
// The reader applies attributes one at a time in document order; the writer uses the words.
#pragma once

#include <cstdint>
#include <string_view>

#include "manifest/model.h"

namespace manifests {

// Conversions.
bool flag_value(std::string_view v) noexcept;            // exactly "1"
std::int32_t number_value(std::string_view v) noexcept;  // decimal, clamped; unreadable 0

// Words.
const char* field_type_word(std::int32_t type) noexcept;  // nullptr outside 1..7
std::int32_t field_type_of(std::string_view word) noexcept;
// The options attributes that have a member of their own.
bool is_options_member(std::string_view name) noexcept;

// One attribute each; unknown names are ignored, except on options where they go to `extra`.
void apply_descriptor_attribute(manifest& m, std::string_view name, std::string_view value);
void apply_fcontext_attribute(fcontext& fc, std::string_view name, std::string_view value);
void apply_detection_attribute(detection& d, std::string_view name, std::string_view value);
void apply_options_attribute(options& o, std::string_view name, std::string_view value);
void apply_field_attribute(field& f, std::string_view name, std::string_view value);
// A "type" word of the process tree, optionally prefixed "+" (set) or "-" (clear).
void apply_flag_word(std::uint32_t& flags, std::string_view word) noexcept;

}  // namespace manifests
