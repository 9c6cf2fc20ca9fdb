// Pictures of the screen for the feedback display's screenshot test: a rectangle of the screen
// captured through GDI, kept as RGB rows, written and read as PNG (stored, uncompressed deflate
// blocks, which every viewer reads and which need no compression library), and compared with a
// tolerance that absorbs the odd anti-aliased pixel but not a wrong frame, colour or text.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32_raii.h"

namespace feedback::testing {

struct picture_t {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

  std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline picture_t capture_screen(RECT r) {
  picture_t p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  platform::win32::unique_window_dc screen = platform::win32::get_dc(nullptr);
  platform::win32::unique_dc dc(::CreateCompatibleDC(screen.get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  platform::win32::unique_gdi dib(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib || !bits) return p;
  HGDIOBJ old = ::SelectObject(dc.get(), dib.get());
  ::BitBlt(dc.get(), 0, 0, p.width, p.height, screen.get(), r.left, r.top, SRCCOPY | CAPTUREBLT);
  ::GdiFlush();
  ::SelectObject(dc.get(), old);
  const auto* src = static_cast<const std::uint8_t*>(bits);
  for (int i = 0; i < p.width * p.height; ++i) {
    p.rgb[i * 3 + 0] = src[i * 4 + 2];
    p.rgb[i * 3 + 1] = src[i * 4 + 1];
    p.rgb[i * 3 + 2] = src[i * 4 + 0];
  }
  return p;
}

// Pictures side by side, on a common height (the rest filled with grey).
inline picture_t side_by_side(const std::vector<picture_t>& parts) {
  picture_t out;
  for (const auto& p : parts) {
    out.width += p.width;
    out.height = std::max(out.height, p.height);
  }
  out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 128);
  int x0 = 0;
  for (const auto& p : parts) {
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* s = p.at(x, y);
        std::uint8_t* d = out.at(x0 + x, y);
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
    x0 += p.width;
  }
  return out;
}

namespace png_detail {

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32(out, crc32(typed.data(), typed.size()));
}

}  // namespace png_detail

inline bool write_png(const std::wstring& path, const picture_t& p) {
  using namespace png_detail;
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < p.height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), p.at(0, y), p.at(0, y) + p.width * 3);
  }
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    if (raw.empty()) break;
  }
  put32(z, b << 16 | a);
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(p.width));
  put32(header, static_cast<std::uint32_t>(p.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  std::ofstream f(std::filesystem::path(path), std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

// Reads a PNG that write_png wrote (8-bit RGB, stored deflate blocks, no filters).
inline std::optional<picture_t> read_png(const std::wstring& path) {
  using namespace png_detail;
  std::ifstream f(std::filesystem::path(path), std::ios::binary);
  if (!f) return std::nullopt;
  const std::vector<std::uint8_t> in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (in.size() < 8) return std::nullopt;
  picture_t p;
  std::vector<std::uint8_t> z;
  for (std::size_t at = 8; at + 12 <= in.size();) {
    const std::uint32_t n = get32(&in[at]);
    if (at + 12 + n > in.size()) return std::nullopt;
    const std::string type(in.begin() + at + 4, in.begin() + at + 8);
    const std::uint8_t* body = &in[at + 8];
    if (type == "IHDR" && n >= 13) {
      p.width = static_cast<int>(get32(body));
      p.height = static_cast<int>(get32(body + 4));
      if (body[8] != 8 || body[9] != 2) return std::nullopt;
    } else if (type == "IDAT") {
      z.insert(z.end(), body, body + n);
    }
    at += 12 + n;
  }
  std::vector<std::uint8_t> raw;
  for (std::size_t at = 2; at + 5 <= z.size();) {
    const std::uint8_t head = z[at];
    if ((head >> 1) != 0) return std::nullopt;  // only stored blocks
    const std::size_t n = z[at + 1] | z[at + 2] << 8;
    if (at + 5 + n > z.size()) return std::nullopt;
    raw.insert(raw.end(), z.begin() + at + 5, z.begin() + at + 5 + n);
    at += 5 + n;
    if (head & 1) break;
  }
  const std::size_t row = static_cast<std::size_t>(p.width) * 3 + 1;
  if (p.width <= 0 || p.height <= 0 || raw.size() != row * p.height) return std::nullopt;
  for (int y = 0; y < p.height; ++y) {
    if (raw[y * row] != 0) return std::nullopt;
    p.rgb.insert(p.rgb.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
  }
  return p;
}

struct difference_t {
  bool same_size = false;
  double mean = 0;          // mean absolute difference per channel
  double far_share = 0;     // share of pixels with a channel more than 48 off
};

inline difference_t compare(const picture_t& a, const picture_t& b) {
  difference_t d;
  d.same_size = a.width == b.width && a.height == b.height;
  if (!d.same_size || a.rgb.empty()) return d;
  std::uint64_t sum = 0;
  std::size_t far_off = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(int{a.rgb[i + c]} - int{b.rgb[i + c]});
      sum += static_cast<std::uint64_t>(diff);
      worst = std::max(worst, diff);
    }
    if (worst > 48) ++far_off;
  }
  d.mean = static_cast<double>(sum) / static_cast<double>(a.rgb.size());
  d.far_share = static_cast<double>(far_off) / static_cast<double>(a.rgb.size() / 3);
  return d;
}

}  // namespace feedback::testing
