// Pictures of both dialogs as they show, written as PNG files beside the test program
// (docs/dialogs.md shows them): the dialog's window is copied from its own device context.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/choose_manifest_win32.h"
#include "dialogs/dialogs_fixture.h"
#include "dialogs/form_items.h"
#include "dialogs/icon_settings_win32.h"
#include "dialogs/resource_ids.h"
#include "platform/win32_raii.h"

namespace {

// An empty picture (zero size, no pixels) is what capture returns when it fails; pixel (x, y) is
// at index y * width + x.
struct picture_t {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// The window as it is drawn now, frame included.
picture_t capture(HWND window) {
  picture_t picture;
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RECT box{};
  ::GetWindowRect(window, &box);
  // GetWindowRect and GetWindowDC both cover the frame, so the copy's origin (0,0) is the frame's
  // top-left corner.
  picture.width = box.right - box.left;
  picture.height = box.bottom - box.top;
  // A zero or negative size gives an empty picture, which the width and height assertions then
  // reject.
  if (picture.width <= 0 || picture.height <= 0) return {};
  platform::win32::unique_window_dc source(window, ::GetWindowDC(window));
  platform::win32::unique_dc target(::CreateCompatibleDC(source.get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  // A negative height makes the DIB top-down, so memory starts with the top row as picture_t
  // expects.
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  platform::win32::unique_gdi bitmap(::CreateDIBSection(target.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Each handle sits in an owning wrapper before this check, so an early return releases whichever
  // ones were created.
  if (!source || !target || !bitmap) return {};
  // BitBlt writes into the DIB only while it is selected into the memory DC; the old object is put
  // back before the wrappers free the bitmap.
  HGDIOBJ old = ::SelectObject(target.get(), bitmap.get());
  ::BitBlt(target.get(), 0, 0, picture.width, picture.height, source.get(), 0, 0, SRCCOPY);
  ::GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  picture.pixels.assign(p, p + static_cast<std::size_t>(picture.width) * picture.height);
  for (auto& px : picture.pixels) px &= 0x00FFFFFFu;
  ::SelectObject(target.get(), old);
  return picture;
}

// A PNG without compression (deflate's stored blocks): no library needed, and the pictures are
// small enough for that.
class png_writer_t {
 public:
  // Each row becomes filter byte 0 followed by 3 bytes per pixel, so a 200×100 picture gives 100 ×
  // 601 = 60100 raw bytes.
  static void write(const std::string& path, const picture_t& picture) {
    std::string raw;
    for (int y = 0; y < picture.height; ++y) {
      raw.push_back(0);  // filter: none
      for (int x = 0; x < picture.width; ++x) {
        std::uint32_t px = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
        raw.push_back(char((px >> 16) & 0xFF));
        raw.push_back(char((px >> 8) & 0xFF));
        raw.push_back(char(px & 0xFF));
      }
    }
    std::string header;
    be32(header, std::uint32_t(picture.width));
    be32(header, std::uint32_t(picture.height));
    // IHDR's fixed 13 bytes are the width and height followed by these five fields.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib_stored(raw));
    chunk(out, "IEND", "");
  }

 private:
  static void be32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  }
  // Bitwise CRC-32 with PNG's reflected polynomial; 0u - (c & 1u) is all ones when the low bit is
  // set and zero otherwise.
  static std::uint32_t crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  }
  // A zlib header, then stored blocks, then Adler-32. Empty input still yields one empty final
  // block thanks to the do-while. 100000 bytes become a 65535-byte block and a 34465-byte final
  // block.
  static std::string zlib_stored(const std::string& data) {
    std::string z("\x78\x01", 2);
    std::size_t at = 0;
    do {
      // A stored block's length field has 16 bits, so 65535 is the most one block can carry.
      std::size_t n = std::min<std::size_t>(65535, data.size() - at);
      bool last = at + n == data.size();
      // Bit 0 marks the final block; the zero type bits select a stored block.
      z.push_back(last ? 1 : 0);
      z.push_back(char(n & 0xFF));
      z.push_back(char(n >> 8));
      // The length is repeated as its ones' complement, low byte first like the length itself.
      z.push_back(char(~n & 0xFF));
      z.push_back(char((~n >> 8) & 0xFF));
      z.append(data, at, n);
      at += n;
    } while (at < data.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char ch : data) {
      a = (a + ch) % 65521;
      b = (b + a) % 65521;
    }
    // Adler-32 goes after the blocks with sum b in the high half, big-endian.
    be32(z, (b << 16) | a);
    return z;
  }
  // The length counts only the body; the CRC covers the four type bytes and the body, not the
  // length.
  static void chunk(std::ofstream& out, const char* type, const std::string& body) {
    std::string length;
    be32(length, std::uint32_t(body.size()));
    std::string typed = std::string(type, 4) + body;
    std::string sum;
    be32(sum, crc(typed));
    // Writing std::string with << keeps embedded zero bytes, which the binary chunks contain.
    out << length << typed << sum;
  }
};

// Distinct pixel values: a blank or flat window gives very few.
std::size_t colours(const picture_t& picture) {
  return std::set<std::uint32_t>(picture.pixels.begin(), picture.pixels.end()).size();
}

class Screenshots : public qvtest::dialogs_test_t {};

TEST_F(Screenshots, BothDialogsDrawTheirControls) {
  // A negative value is what commercial_edition reads as not commercial.
  settings.values[u"is_commercialZR"] = u"-1";  // with the product icon
  picture_t choose, icon;
  (void)qvtest::drive_dialog(
      [&] {
        // Four forms, two of them sharing a name, so the list has several rows to draw.
        return dialogs::choose_form(nullptr, modules, settings,
                                    {qvtest::named_form("Personal mail", 0), qvtest::named_form("Sign in", 1),
                                     qvtest::named_form("Sign in", 2), qvtest::unnamed_form("Personal mail", 3)});
      },
      [&](HWND dialog) {
        // The picture is taken while the dialog is showing; cancelling then closes it so
        // drive_dialog returns.
        choose = capture(dialog);
        qvtest::click(dialog, IDCANCEL);
      });
  (void)qvtest::drive_dialog([&] { return dialogs::icon_settings(nullptr, modules, settings, 1); },
                             [&](HWND dialog) {
                               icon = capture(dialog);
                               qvtest::click(dialog, IDCANCEL);
                             });
  struct shot_t {
    const char* what;
    // A reference: choose and icon outlive kShots, which exists only in this test's scope.
    const picture_t& picture;
    const char* file;
  };
  const shot_t kShots[] = {
      {.what = "form selection", .picture = choose, .file = "dialog-choose-form.png"},
      {.what = "icon settings", .picture = icon, .file = "dialog-icon-settings.png"},
  };
  for (const auto& s : kShots) {
    SCOPED_TRACE(s.what);
    // ASSERT leaves the test, so a failed capture writes no PNG.
    ASSERT_GT(s.picture.width, 100);
    ASSERT_GT(s.picture.height, 50);
    // Text, frame, buttons and list are drawn: far more than a blank or single-colour window.
    EXPECT_GT(colours(s.picture), 8u);
    // A bare file name, so the PNG lands in the working directory.
    png_writer_t::write(s.file, s.picture);
  }
}

}  // namespace
