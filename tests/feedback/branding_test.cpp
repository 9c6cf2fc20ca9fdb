// The branding library as the feedback display reads it: the image strip, the menu and texts.
#include <gtest/gtest.h>

#include <set>

#include "feedback/branding_resources_win32.h"
#include "feedback/feedback_test_windows.h"
#include "feedback/frame_choice.h"

namespace feedback {
namespace {

// The strip must be a 32-bit DIB section whose width and height strip_layout turns into 21 frames.
// Each frame must be transparent at its corner, drawn in its middle and distinct from the others.
TEST(Branding, ImageStripHas21FramesWithPerPixelAlpha) {
  auto branding = testing::load_branding();
  ASSERT_TRUE(branding);
  platform::win32::unique_gdi image = load_feedback_image(branding.get());
  ASSERT_TRUE(image);
  DIBSECTION dib{};
  ASSERT_EQ(::GetObjectW(image.get(), sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
  const strip_layout_t layout = strip_layout(dib.dsBm.bmWidth, dib.dsBm.bmHeight);
  EXPECT_EQ(layout.count, 21);
  ASSERT_NE(dib.dsBm.bmBits, nullptr);
  // Transparent corners, an opaque middle, and every frame different from every other.
  const auto* pixels = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
  // bmWidthBytes counts bytes per row, and dividing by four gives the row length in 32-bit pixels
  // for indexing whole rows.
  const int stride = dib.dsBm.bmWidthBytes / 4;
  std::set<std::vector<std::uint32_t>> distinct;
  for (int f = 0; f < layout.count; ++f) {
    SCOPED_TRACE(f);
    // Frames sit side by side, so frame f starts f frame widths into each row.
    const int x0 = f * layout.frame_width;
    // The top byte of each pixel is its alpha, and the frame's first pixel in memory is one of its
    // corners.
    EXPECT_EQ(pixels[x0] >> 24, 0u) << "a corner is transparent";
    // This is the frame's middle row, three pixels in from its left edge.
    const int mid = layout.frame_height / 2 * stride + x0 + 3;
    EXPECT_GT(pixels[mid] >> 24, 100u) << "the disc is drawn";
    std::vector<std::uint32_t> frame;
    for (int y = 0; y < layout.frame_height; ++y) {
      for (int x = 0; x < layout.frame_width; ++x) frame.push_back(pixels[y * stride + x0 + x]);
    }
    // The set drops equal vectors, so a final size of 21 shows that no two frames share all their
    // pixels.
    distinct.insert(frame);
  }
  EXPECT_EQ(distinct.size(), 21u);
}

// The fixed menu is the first submenu of the menu resource. The listed text ids must have strings,
// 40137 must carry a %s for the domain and 40002 has none. A null module yields neither a menu nor
// an image.
TEST(Branding, MenuAndTexts) {
  auto branding = testing::load_branding();
  ASSERT_TRUE(branding);
  platform::win32::unique_menu menu = load_icon_menu(branding.get());
  ASSERT_TRUE(menu);
  HMENU popup = ::GetSubMenu(menu.get(), 0);
  ASSERT_NE(popup, nullptr);
  std::set<unsigned> ids;
  // A set only records presence, so the count check below passes once per id however often that id
  // appears.
  for (const menu_entry_t& e : describe_menu(popup)) ids.insert(e.id);
  for (unsigned id : {32783u, 32784u, 32785u, 32786u}) EXPECT_EQ(ids.count(id), 1u) << id;
  for (unsigned id : {40000u, 40001u, 40006u, 40123u, 40124u, 40125u, 40126u, 40128u, 40135u, 40136u, 40137u,
                      40138u, 40139u, 40147u, 40148u}) {
    EXPECT_FALSE(load_text(branding.get(), id).empty()) << id;
  }
  EXPECT_NE(load_text(branding.get(), 40137).find(L"%s"), std::wstring::npos) << "a format around the domain";
  EXPECT_TRUE(load_text(branding.get(), 40002).empty());
  EXPECT_FALSE(load_icon_menu(nullptr));
  EXPECT_FALSE(load_feedback_image(nullptr));
}

// Each state word gives its own item order, with 0 standing for a separator, and its own default
// item. GetMenuDefaultItem returns -1 when the menu has no default.
TEST(Branding, ShapedMenusForTheStateWord) {
  auto branding = testing::load_branding();
  ASSERT_TRUE(branding);
  struct row_t {
    const char* what;
    std::uint32_t word;
    std::vector<unsigned> ids;
    UINT default_item;
  } rows[] = {
      {.what = "trained in personal mode: fill-in as the default, no logon manager", .word = 0x37,
       .ids = {35005, 32786, 32785, 0, 35003, 32783}, .default_item = 35005},
      {.what = "untrained password change with fingers", .word = 0x72, .ids = {32787, 35003, 0, 32783},
       .default_item = 32787},
      {.what = "trained, no personal mode: the template", .word = 0x33, .ids = {32785, 32786, 32784, 0, 32783},
       .default_item = static_cast<UINT>(-1)},
      {.what = "untrained with fingers, managed: add for the domain", .word = 0xB2,
       .ids = {32785, 35003, 0, 35004, 32783}, .default_item = 32785},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    platform::win32::unique_menu menu = build_icon_menu(branding.get(), r.word, L"bank.example", {});
    ASSERT_TRUE(menu);
    HMENU popup = ::GetSubMenu(menu.get(), 0);
    std::vector<unsigned> ids;
    for (const menu_entry_t& e : describe_menu(popup)) ids.push_back(e.id);
    EXPECT_EQ(ids, r.ids);
    EXPECT_EQ(::GetMenuDefaultItem(popup, FALSE, 0), r.default_item);
  }
  // For this word, the first item's text is built around the domain passed in.
  platform::win32::unique_menu menu = build_icon_menu(branding.get(), 0xB2, L"bank.example", {});
  const auto items = describe_menu(::GetSubMenu(menu.get(), 0));
  ASSERT_FALSE(items.empty());
  EXPECT_NE(items[0].text.find(u"bank.example"), std::u16string::npos);
}

// Extras come first in the order given, with their flags kept. A separator follows, then the items
// that state word 0x33 shapes, starting with 32785 as in the table above.
TEST(Branding, ExtraItemsGoOnTopWithASeparator) {
  auto branding = testing::load_branding();
  ASSERT_TRUE(branding);
  const std::vector<extra_item_t> extras{{u"First", 29100, false}, {u"Second", 29101, true}};
  platform::win32::unique_menu menu = build_icon_menu(branding.get(), 0x33, L"", extras);
  ASSERT_TRUE(menu);
  const auto items = describe_menu(::GetSubMenu(menu.get(), 0));
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0], (menu_entry_t{29100, u"First", false}));
  EXPECT_EQ(items[1], (menu_entry_t{29101, u"Second", true}));
  EXPECT_EQ(items[2].id, 0u) << "a separator after the extra items";
  EXPECT_EQ(items[3].id, 32785u);
}

}  // namespace
}  // namespace feedback
