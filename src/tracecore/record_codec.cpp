/*
 * Writes and reads one trace-file record, applying the record transform to the text bytes only, so
 * the 7-byte header stays plain.
 */
#include "tracecore/record_codec.h"

namespace tracecore {

std::size_t encode_record(std::span<std::uint8_t> out, std::uint32_t thread, char kind,
                          std::string_view text, const record_transform_t& transform) noexcept {
  // A 3-byte text needs 10 bytes of out; a smaller buffer, or a text over 0xFFFF bytes, writes
  // nothing.
  if (text.size() > record_max_text || out.size() < record_size(text)) return 0;
  platform::byte_writer w(out);
  w.u32(thread);
  w.u8(std::uint8_t(kind));
  w.u16(std::uint16_t(text.size()));
  w.bytes(text);
  transform.apply(out.data() + record_header_bytes, text.size());
  return record_size(text);
}

decode_status_t decode_record(platform::byte_reader& in, const record_transform_t& transform,
                              decoded_record_t& out) {
  if (in.at_end()) return decode_status_t::end;
  std::size_t start = in.position();
  auto thread = in.u32();
  auto kind = in.u8();
  auto length = in.u16();
  // Any header field that cannot be read puts the reader back where the record began, so the
  // caller sees the position at the record's start.
  if (!thread || !kind || !length) {
    in.seek(start);
    return decode_status_t::truncated;
  }
  auto text = in.bytes(*length);
  if (!text) {
    in.seek(start);
    return decode_status_t::truncated;
  }
  out.thread = *thread;
  out.kind = char(*kind);
  out.text.assign(reinterpret_cast<const char*>(text->data()), text->size());
  // The transform is its own inverse, so applying it to the copied text gives back what
  // encode_record was given.
  transform.apply(reinterpret_cast<std::uint8_t*>(out.text.data()), out.text.size());
  return decode_status_t::ok;
}

}  // namespace tracecore
