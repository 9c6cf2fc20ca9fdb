#include <gtest/gtest.h>

#include "docmodel/page.h"
#include "include_extension/dom/DOMDocumentXBL.h"
#include "include_extension/dom/DOMNSHTMLElement.h"
#include "include_extension/dom/Utils.h"
#include "tools/docmodel/model_fixture.h"
#include "tracecore/test_sink.h"
#include "xpcom/ns_string.h"

namespace qvext::dom {

namespace {

using docmodel::page_t;
using tracecore::testing::capture_t;

class DomAccess : public dom_test::model_test_t {};

TEST_F(DomAccess, VisibilityFallsBackAcrossVersions) {
  struct row_t {
    docmodel::iface_set_t answers;
    nsresult status;
    int nsok_lines;  // adapters refused before one answered
  } rows[] = {
      {docmodel::iface_nshtml18, NS_OK, 0},
      {docmodel::iface_nshtml19, NS_OK, 1},
      {docmodel::iface_nshtml191, NS_OK, 2},
      {docmodel::iface_nselement, E_POINTER, 3},
  };
  for (const auto& r : rows) {
    page_t page;
    auto& e = page.top().body().add("input", {{"name", "u"}}).answer(r.answers);
    capture_t trace;
    bool visible = false;
    EXPECT_EQ(CDOMNSHTMLElement(e.as<nsIDOMElement>()).getVisibility(visible), r.status);
    EXPECT_EQ(visible, r.status == NS_OK);
    EXPECT_EQ(trace.count("NSOK(cpnshtml) = 0x80004003"), std::size_t(r.nsok_lines)) << trace.dump();
    EXPECT_TRUE(r.nsok_lines == 0 || trace.contains("include_extension/DOMNSHTMLElement")) << trace.dump();
  }
}

TEST_F(DomAccess, HiddenElementIsInvisibleWithoutReadingItsHeight) {
  page_t page;
  auto& e = page.top().body().add("input", {{"id", "h"}}).set_offsets(5, 5, 0, 20);
  capture_t trace;
  bool visible = true;
  EXPECT_EQ(CDOMNSHTMLElement(e.as<nsIDOMElement>()).getVisibility(visible), NS_OK);
  EXPECT_FALSE(visible);
  EXPECT_EQ(page.calls("nsIDOMNSHTMLElement::GetOffsetWidth"), 1u);
  EXPECT_EQ(page.calls("nsIDOMNSHTMLElement::GetOffsetHeight"), 0u);
  EXPECT_TRUE(trace.contains_matching(R"(^'`I02`'rb_ = 0, rv = 0, <input id="h">$)")) << trace.dump();
}

TEST_F(DomAccess, FailingWidthReadIsReportedAndMeansInvisible) {
  page_t page;
  auto& e = page.top().body().add("input");
  page.inject({.call = "nsIDOMNSHTMLElement::GetOffsetWidth", .status = E_FAIL});
  capture_t trace;
  bool visible = true;
  EXPECT_EQ(CDOMNSHTMLElement(e.as<nsIDOMElement>()).getVisibility(visible), E_FAIL);
  EXPECT_FALSE(visible);
  EXPECT_TRUE(trace.contains("getwidth = 0, ns = 80004005")) << trace.dump();
}

TEST_F(DomAccess, RectAddsOffsetsAcrossNestedFrames) {
  page_t page("https://top.test/");
  auto& top = page.top();
  auto& body = top.body().set_offsets(0, 0, 1000, 800);
  auto& frame = body.add("frame").set_offsets(100, 50, 600, 500, &body);
  auto& fdoc = frame.attach_document("https://top.test/f.html");
  auto& fbody = fdoc.body().set_offsets(0, 0, 600, 500);
  auto& iframe = fbody.add("iframe").set_offsets(20, 30, 300, 200, &fbody);
  auto& idoc = iframe.attach_document("https://top.test/i.html");
  auto& ibody = idoc.body().set_offsets(0, 0, 300, 200);
  auto& div = ibody.add("div").set_offsets(5, 6, 200, 100, &ibody);
  auto& input = div.add("input").set_offsets(7, 8, 120, 20, &div);
  idoc.set_scroll(0, 3);  // only the element's own window's scroll counts
  fdoc.set_scroll(0, 100);

  page.answer_by_default(docmodel::iface_nshtml191);
  dom_rect_t rect;
  ASSERT_EQ(CDOMNSHTMLElement(input.as<nsIDOMElement>()).getRect(rect), NS_OK);
  EXPECT_EQ(rect, (dom_rect_t{100 + 20 + 5 + 7, 50 + 30 + 6 + 8 - 3, 132 + 120, 91 + 20}));

  // A top-level element stops at its own document.
  auto& plain = body.add("input").set_offsets(11, 12, 30, 10, &body);
  ASSERT_EQ(CDOMNSHTMLElement(plain.as<nsIDOMElement>()).getRect(rect), NS_OK);
  EXPECT_EQ(rect, (dom_rect_t{11, 12, 41, 22}));
}

// A failed offset-parent read ends the chain like a missing parent, and leaves its trace line.
TEST_F(DomAccess, FailingOffsetParentReadIsTracedAndEndsTheChain) {
  page_t page;
  page.answer_by_default(docmodel::iface_nshtml191);
  auto& body = page.top().body().set_offsets(0, 0, 500, 400);
  auto& div = body.add("div").set_offsets(10, 20, 300, 200, &body);
  auto& input = div.add("input").set_offsets(3, 4, 100, 20, &div);
  page.inject({.call = "nsIDOMNSHTMLElement::GetOffsetParent", .status = E_FAIL});
  capture_t trace;
  dom_rect_t rect;
  ASSERT_EQ(CDOMNSHTMLElement(input.as<nsIDOMElement>()).getRect(rect), NS_OK);
  EXPECT_EQ(rect, (dom_rect_t{3, 4, 103, 24})) << "the chain ends at the element itself";
  EXPECT_TRUE(trace.contains_matching(
      R"(NSOK\(cpnshtml->GetOffsetParent\(getter_AddRefs\(parent\)\)\) = 0x80004005 \[\d+ : include_extension/DOMNSHTMLElement)"))
      << trace.dump();
}

TEST_F(DomAccess, ZeroSizedElementHasNoRect) {
  page_t page;
  page.answer_by_default(docmodel::iface_nshtml19);
  auto& e = page.top().body().add("input", {{"type", "hidden"}});
  capture_t trace;
  dom_rect_t rect{1, 2, 3, 4};
  EXPECT_EQ(CDOMNSHTMLElement(e.as<nsIDOMElement>()).getRect(rect), E_UNEXPECTED);
  EXPECT_EQ(rect, (dom_rect_t{1, 2, 3, 4}));
  EXPECT_TRUE(trace.contains("width = 0, height = 0"));
}

// A page whose offset parents form a cycle must not hang or overflow the stack.
TEST_F(DomAccess, CyclicOffsetChainEndsTheWalk) {
  page_t page;
  page.answer_by_default(docmodel::iface_nshtml191);
  auto& body = page.top().body();
  auto& a = body.add("div");
  auto& b = a.add("div");
  a.set_offsets(1, 1, 10, 10, &b);
  b.set_offsets(1, 1, 10, 10, &a);
  capture_t trace;
  dom_rect_t rect;
  EXPECT_EQ(CDOMNSHTMLElement(b.as<nsIDOMElement>()).getRect(rect), E_UNEXPECTED);
  EXPECT_TRUE(trace.contains("walk cut")) << trace.dump();
}

// Offsets a hostile page makes huge, summed over thousands of offset parents, must not wrap
// around: the sum is clamped to the 32-bit range.
TEST_F(DomAccess, HugeOffsetSumsAreClampedNotWrapped) {
  struct row_t {
    const char* what;
    int depth;
    std::int32_t offset;  // left and top of every element of the chain
    dom_rect_t expected;
  } rows[] = {
      {"4,000 parents of 2^20 each pass INT32_MAX", 4000, 1 << 20, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
      {"negative offsets pass INT32_MIN", 4000, -(1 << 20), {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}},
      {"two offsets near the limit", 2, INT32_MAX - 5, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}},
      {"sums that fit are exact", 100, 1000, {100 * 1000, 100 * 1000, 100 * 1000 + 50, 100 * 1000 + 20}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    page_t page;
    page.answer_by_default(docmodel::iface_nshtml191);
    docmodel::element_t* parent = &page.top().body();
    parent->set_offsets(0, 0, 100, 100);
    for (int i = 0; i < r.depth; ++i) {
      auto& e = parent->add("div");
      e.set_offsets(r.offset, r.offset, 50, 20, parent);
      parent = &e;
    }
    dom_rect_t rect;
    ASSERT_EQ(CDOMNSHTMLElement(parent->as<nsIDOMElement>()).getRect(rect), NS_OK);
    EXPECT_EQ(rect, r.expected);
  }
}

TEST_F(DomAccess, BoundingRectIsScaledAndTruncated) {
  struct row_t {
    float scale;
    float l, t, r, b;
    dom_rect_t expected;
  } rows[] = {
      {1.5f, 10.0f, 20.0f, 110.9f, 40.5f, {15, 30, 166, 60}},
      {1.0f, -3.7f, 0.2f, 9.99f, 1.0f, {-3, 0, 9, 1}},
      {2.0f, 3e38f, 0, 1e10f, 1, {INT32_MAX, 0, INT32_MAX, 2}},
  };
  for (const auto& r : rows) {
    page_t page;
    page.top().set_scale(r.scale);
    auto& e = page.top().body().add("input").set_rect(r.l, r.t, r.r, r.b);
    capture_t trace;
    dom_rect_t rect;
    EXPECT_EQ(CDOMNSHTMLElement(e.as<nsIDOMElement>()).getRect(rect), NS_OK);
    EXPECT_EQ(rect, r.expected) << r.scale;
    EXPECT_EQ(page.calls("nsIDOMNSHTMLElement::GetOffsetWidth"), 0u) << "gecko192 answers first";
  }
  // Without usable zoom the scale stays 1.
  page_t page;
  page.top().set_scale(0.0f);
  auto& e = page.top().body().add("input").set_rect(10.5f, 20, 30, 40);
  dom_rect_t rect;
  EXPECT_EQ(CDOMNSElementImpl::getBoundingClientRect(e.as<nsIDOMElement>(), rect), NS_OK);
  EXPECT_EQ(rect, (dom_rect_t{10, 20, 30, 40}));
  page.inject({.call = "nsIDOMNSElement::GetBoundingClientRect"});
  EXPECT_EQ(CDOMNSElementImpl::getBoundingClientRect(e.as<nsIDOMElement>(), rect), E_POINTER);
}

TEST_F(DomAccess, TextboxInputThroughEitherXblVersion) {
  for (auto xbl : {docmodel::iface_xbl18, docmodel::iface_xbl19}) {
    page_t page;
    page.top().answer(xbl);
    auto& box = page.top().body().add_xul("textbox", {{"id", "tb"}});
    nsCOMPtr<nsIDOMElement> input;
    capture_t trace;
    EXPECT_EQ(CDOMDocumentXBL::getTextboxInput(page.document(), box.as<nsIDOMElement>(), getter_AddRefs(input)),
              NS_OK);
    EXPECT_TRUE(input);
    EXPECT_EQ(trace.contains("'`I04`'No interface nsIDOMDocumentXBL as {C7C0AE9B"), xbl == docmodel::iface_xbl19)
        << trace.dump();
  }
  page_t page;
  auto& plain = page.top().body().add("div");
  nsCOMPtr<nsIDOMElement> input;
  EXPECT_EQ(CDOMDocumentXBL::getTextboxInput(page.document(), plain.as<nsIDOMElement>(), getter_AddRefs(input)),
            E_POINTER);
  page.top().answer(0);
  EXPECT_EQ(CDOMDocumentXBL::getTextboxInput(page.document(), plain.as<nsIDOMElement>(), getter_AddRefs(input)),
            E_POINTER);
}

TEST_F(DomAccess, DocumentAttributes) {
  page_t page;
  nsCOMPtr<nsIDOMDocument> doc = page.document();
  EXPECT_EQ(GetDocAttr(doc, u"qvffagent_docid"), u"");
  EXPECT_TRUE(RemoveDocAttr(doc, u"qvffagent_docid")) << "an absent attribute is already gone";
  EXPECT_TRUE(SetDocAttr(doc, u"qvffagent_docid", u"1a2b"));
  EXPECT_EQ(GetDocAttr(doc, u"qvffagent_docid"), u"1a2b");
  EXPECT_TRUE(RemoveDocAttr(doc, u"qvffagent_docid"));
  EXPECT_EQ(GetDocAttr(doc, u"qvffagent_docid"), u"");
  EXPECT_EQ(page.action_texts(), (std::vector<std::string>{"setAttribute html@0 qvffagent_docid = 1a2b",
                                                           "removeAttribute html@0 qvffagent_docid"}));

  struct row_t {
    const char* call;
    const char* line;
  } rows[] = {{"nsIDOMDocument::GetDocumentElement", "GetDocAttr::GetDocumentElement [80004005]"},
              {"nsIDOMElement::HasAttribute", "GetDocAttr::HasAttribute [80004005]"}};
  SetDocAttr(doc, u"k", u"v");
  for (const auto& r : rows) {
    page.clear_faults();
    page.inject({.call = r.call});
    capture_t trace;
    EXPECT_EQ(GetDocAttr(doc, u"k"), u"");
    EXPECT_TRUE(trace.contains(r.line)) << trace.dump();
  }
  page.clear_faults();
  page.inject({.call = "nsIDOMElement::SetAttribute", .status = E_UNEXPECTED});
  capture_t trace;
  EXPECT_FALSE(SetDocAttr(doc, u"k", u"w"));
  EXPECT_TRUE(trace.contains("SetDocAttr::SetAttribute [8000ffff]"));
  EXPECT_EQ(GetDocAttr(nullptr, u"k"), u"");
  EXPECT_FALSE(SetDocAttr(nullptr, u"k", u"v"));
}

TEST_F(DomAccess, NodeAttributesAndWindow) {
  page_t page;
  auto& label = page.top().body().add("label", {{"for", "user"}});
  std::u16string value;
  EXPECT_EQ(GetNodeAttr(label.as<nsIDOMNode>(), u"FOR", value), NS_OK);
  EXPECT_EQ(value, u"user");
  capture_t trace;
  EXPECT_EQ(GetNodeAttr(label.as<nsIDOMNode>(), u"control", value), E_POINTER);
  EXPECT_TRUE(trace.contains("NSOK(attr) = 0x80004003")) << trace.dump();
  EXPECT_EQ(GetNodeAttr(nullptr, u"for", value), E_POINTER);

  nsCOMPtr<nsIDOMWindow> window;
  ASSERT_EQ(GetDocumentWindow(page.document(), getter_AddRefs(window)), NS_OK);
  nsCOMPtr<nsIDOMWindow> parent;
  ASSERT_EQ(window->GetParent(getter_AddRefs(parent)), NS_OK);
  EXPECT_TRUE(SameCOMIdentity(parent, window)) << "a top window is its own parent";

  page.inject({.call = "nsIDOMDocumentView::GetDefaultView", .status = E_FAIL});
  EXPECT_EQ(GetDocumentWindow(page.document(), getter_AddRefs(window)), E_FAIL);
  EXPECT_EQ(window.get(), nullptr);
  EXPECT_TRUE(trace.contains("'`I04`'<- GetDocumentWindow rv_pwindow_ = 0x0, ns = 0x80004005")) << trace.dump();
  EXPECT_EQ(GetDocumentWindow(nullptr, getter_AddRefs(window)), E_POINTER);
}

TEST_F(DomAccess, DescribeNodeLeavesThePageAlone) {
  page_t page;
  auto& input = page.top().body().add("input", {{"type", "password"}, {"name", "p\"w"}});
  input.add_text("never shown");
  auto& p = page.top().body().add("p").add_text("Pass & word:");
  EXPECT_EQ(describeNode(input.as<nsIDOMNode>()), u"<input type=\"password\" name=\"p&quot;w\">");
  EXPECT_EQ(describeNode(p.children().front()->dom_node()), u"Pass & word:");
  EXPECT_EQ(describeNode(page.document()), u"");
  EXPECT_EQ(describeNode(nullptr), u"");
  EXPECT_TRUE(page.actions().empty());
  EXPECT_EQ(page.top().body().children().size(), 2u);
  page.inject({.call = "nsIDOMDocument::CreateElement"});
  EXPECT_EQ(describeNode(input.as<nsIDOMNode>()), u"");
}

}  // namespace

}  // namespace qvext::dom
