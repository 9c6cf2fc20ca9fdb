// Every captured fixture page: the access layer computes the rectangles and visibility that a
// real engine recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "docmodel/page.h"
#include "docmodel/snapshot.h"
#include "include_extension/dom/DOMNSHTMLElement.h"
#include "tools/docmodel/model_fixture.h"

namespace qvext::dom {

namespace {

using docmodel::element_t;

// Page names of the captured snapshots. Each one becomes one instance of the parameterized suite
// below, so every test that uses GetParam() runs once per page.
const char* const kFixtures[] = {"table-login", "iframe-login", "nested-frames",
                                 "search-and-login", "change-password", "mixed-controls"};

// Maps a fixture name to its snapshot file. For example, "table-login" becomes
// QV_FIXTURES_DIR/pages/table-login.xml.
std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(QV_FIXTURES_DIR) / "pages" / (std::string(name) + ".xml");
}

// The element's offset chain in its own document plus those of the frames hosting it.
void chain_offset(const element_t& e, std::int64_t& x, std::int64_t& y) {
  // Adds to x and y rather than overwriting them, so callers must start both at zero. Each step
  // climbs to the offset parent; where there is none, it climbs to the frame element hosting the
  // current document. The walk ends when host() gives null, or after 1000 steps, which bounds a
  // chain that loops.
  const element_t* cur = &e;
  for (int i = 0; cur && i < 1000; ++i) {
    auto b = cur->box();
    x += b.left;
    y += b.top;
    cur = b.offset_parent ? b.offset_parent : cur->owner().host();
  }
}

// Collects elements from every document of the page, frames included, that carry both recorded
// offsets and a recorded rectangle. Only these can be compared with the engine's values.
std::vector<element_t*> laid_out(docmodel::page_t& page) {
  std::vector<element_t*> out;
  for (auto* doc : page.documents())
    for (element_t* e : doc->elements_by_tag(*doc, u"*"))
      if (e->layout().has_offsets && e->layout().has_rect) out.push_back(e);
  return out;
}

class Fixture : public dom_test::model_test_t, public ::testing::WithParamInterface<const char*> {};

TEST_P(Fixture, VisibilityMatchesTheRecordedLayout) {
  docmodel::page_t page = docmodel::load_snapshot(fixture(GetParam()));
  auto elements = laid_out(page);
  // Requiring more than five laid-out elements keeps the loop below from passing on a snapshot
  // that recorded almost nothing.
  ASSERT_GT(elements.size(), 5u);
  std::size_t visible_count = 0;
  for (element_t* e : elements) {
    bool visible = false;
    ASSERT_EQ(CDOMNSHTMLElement(e->as<nsIDOMElement>()).getVisibility(visible), NS_OK) << e->locator();
    // The recording engine counts an element as visible exactly when both its recorded width and
    // height are nonzero. getVisibility must agree for every element.
    bool recorded = e->layout().width != 0 && e->layout().height != 0;
    EXPECT_EQ(visible, recorded) << e->locator();
    visible_count += visible;
  }
  // At least one element must come out visible, so a getVisibility that always answered false
  // cannot pass.
  EXPECT_GT(visible_count, 0u);
}

TEST_P(Fixture, BoundingRectanglesEqualTheRecordedOnes) {
  docmodel::page_t page = docmodel::load_snapshot(fixture(GetParam()));
  for (element_t* e : laid_out(page)) {
    const auto& l = e->layout();
    // Each recorded edge is multiplied by the owning document's scale and truncated toward zero.
    // For example, a left edge of 101 at scale 1.5 gives 151.5, which becomes 151.
    float s = e->owner().scale();
    dom_rect_t rect;
    ASSERT_EQ(CDOMNSHTMLElement(e->as<nsIDOMElement>()).getRect(rect), NS_OK) << e->locator();
    EXPECT_EQ(rect, (dom_rect_t{std::int32_t(std::trunc(double(l.rect_left) * s)),
                                std::int32_t(std::trunc(double(l.rect_top) * s)),
                                std::int32_t(std::trunc(double(l.rect_right) * s)),
                                std::int32_t(std::trunc(double(l.rect_bottom) * s))}))
        << e->locator();
  }
}

// Through the offset properties (engines before 1.9.2): the document part of each rectangle
// agrees with the engine's own rectangle to the pixel, and frames add their hosts' offsets.
TEST_P(Fixture, OffsetRectanglesAgreeWithTheEngine) {
  docmodel::page_t page = docmodel::load_snapshot(fixture(GetParam()));
  // Makes the page answer through iface_nshtml191 by default, so the rectangle is built from the
  // offset properties rather than from the engine's own rectangle.
  page.answer_by_default(docmodel::iface_nshtml191);
  std::size_t checked = 0;
  for (element_t* e : laid_out(page)) {
    const auto& l = e->layout();
    // Elements recorded with zero width or height are hidden and have no meaningful position, so
    // they are left out.
    if (l.width == 0 || l.height == 0) continue;
    // The body and root report offsets of 0 whatever their margins: nothing to compare.
    if (e->tag() == u"body" || e->tag() == u"html") continue;
    dom_rect_t rect;
    ASSERT_EQ(CDOMNSHTMLElement(e->as<nsIDOMElement>()).getRect(rect), NS_OK) << e->locator();
    std::int64_t hx = 0, hy = 0;
    // For an element inside a frame, the expected shift is the whole offset chain of its host
    // frame element, across any frames hosting that one. Elements of the top document keep a shift
    // of 0,0.
    if (element_t* host = e->owner().host()) chain_offset(*host, hx, hy);
    // Positions may differ from the recorded rectangle plus host shift by up to one pixel, but the
    // width and height checked below must match exactly.
    EXPECT_NEAR(rect.left, l.rect_left + double(hx), 1.0) << GetParam() << " " << e->locator();
    EXPECT_NEAR(rect.top, l.rect_top + double(hy), 1.0) << GetParam() << " " << e->locator();
    EXPECT_EQ(rect.right - rect.left, l.width) << e->locator();
    EXPECT_EQ(rect.bottom - rect.top, l.height) << e->locator();
    ++checked;
  }
  // More than five elements must have been compared, so skipping everything cannot pass.
  EXPECT_GT(checked, 5u);
}

// Names each instance after its page with dashes turned into underscores, since gtest names allow
// only letters, digits and underscores. For example, "search-and-login" becomes search_and_login.
INSTANTIATE_TEST_SUITE_P(Pages, Fixture, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(FixtureShape, FramesAndControlsAreWhereThePagesPutThem) {
  auto nested = docmodel::load_snapshot(fixture("nested-frames"));
  // The nested-frames snapshot must hold exactly four documents, the top one and those of its
  // frames.
  ASSERT_EQ(nested.documents().size(), 4u);
  ASSERT_NE(nested.by_id("news_email"), nullptr);
  // Two hops up from news_email's document lead to the frame element named "nav", so the field
  // sits two frame levels deep.
  EXPECT_EQ(nested.by_id("news_email")->owner().host()->owner().host()->attr("name"), "nav");
  auto inner = docmodel::load_snapshot(fixture("iframe-login"));
  ASSERT_NE(inner.by_id("pw"), nullptr);
  EXPECT_EQ(inner.top().url(), u"https://fixtures.test/iframe-login.html") << "the address given to capture";
  // The password field belongs to the second document, the iframe's, not to the top document.
  EXPECT_EQ(&inner.by_id("pw")->owner(), inner.documents()[1]);
  EXPECT_NE(inner.documents()[1]->url().find(u"iframe-login-inner.html"), std::u16string::npos);
  auto mixed = docmodel::load_snapshot(fixture("mixed-controls"));
  // Both controls are laid out yet recorded with zero width, the case the visibility test expects
  // to report hidden.
  EXPECT_EQ(mixed.by_id("trap")->layout().width, 0) << "inside a display:none block";
  EXPECT_EQ(mixed.by_id("tiny")->layout().width, 0);
}

}  // namespace

}  // namespace qvext::dom
