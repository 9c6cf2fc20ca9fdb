/*
 * Tests nsID, the 128-bit identifier of interfaces and classes: building one at compile time from
 * text with NS_IID, writing it with ToString, reading it back with Parse, and rejecting malformed
 * text. It also pins the exact text of the identifiers the host and the engine versions are asked
 * by, and checks that no two interface identifiers in the headers are equal. Parse's result tests
 * false when the text is refused and compares equal to an nsID when it is accepted.
 */
#include <gtest/gtest.h>

#include "xpcom/dom/dom.h"
#include "xpcom/nsID.h"
#include "xpcom/nsIFactory.h"
#include "xpcom/nsIModule.h"

namespace {

TEST(NsId, LiteralAndTextRoundTrip) {
  // The first group of eight hex digits becomes m0, the next two groups m1 and m2, and the last
  // two groups the eight bytes of m3; for example "994E" gives m3[0] = 0x99 and m3[1] = 0x4E, and
  // the final "EE" gives m3[7].
  constexpr nsID id = NS_IID("{7392d032-5371-11d3-994E-00805FD26FEE}");
  EXPECT_EQ(id.m0, 0x7392D032u);
  EXPECT_EQ(id.m1, 0x5371);
  EXPECT_EQ(id.m2, 0x11D3);
  EXPECT_EQ(id.m3[0], 0x99);
  EXPECT_EQ(id.m3[7], 0xEE);
  // ToString always writes upper-case hex inside braces, whatever case the literal used.
  EXPECT_EQ(id.ToString(), "{7392D032-5371-11D3-994E-00805FD26FEE}");
  auto parsed = nsID::Parse(id.ToString());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, id);
  // The braces are optional, and lower-case digits are accepted.
  EXPECT_EQ(nsID::Parse("7392d032-5371-11d3-994e-00805fd26fee"), id);
}

TEST(NsId, ParseRejectsMalformedText) {
  // In order, the refused texts are: empty, empty braces, one digit short, a non-hex digit, a
  // wrong separator, the wrong kind of brackets, and a missing closing brace.
  for (const char* bad : {"", "{}", "{7392D032-5371-11D3-994E-00805FD26FE}", "{7392D032-5371-11D3-994E-00805FD26FEG}",
                          "{7392D032+5371-11D3-994E-00805FD26FEE}", "(7392D032-5371-11D3-994E-00805FD26FEE)",
                          "{7392D032-5371-11D3-994E-00805FD26FEE"}) {
    EXPECT_FALSE(nsID::Parse(bad)) << bad;
  }
}

// The identifiers the host and the engine versions are asked by must be exactly these.
TEST(NsId, PublishedIdentifiers) {
  struct row_t {
    nsIID iid;
    const char* text;
  } rows[] = {
      {nsISupports::kIID, "{00000000-0000-0000-C000-000000000046}"},
      {nsIFactory::kIID, "{00000001-0000-0000-C000-000000000046}"},
      {nsIModule::kIID, "{7392D032-5371-11D3-994E-00805FD26FEE}"},
      {nsIDOMNSHTMLElement_1_8::kIID, "{DA83B2EC-8264-4410-8496-ADA3ACD2AE42}"},
      {nsIDOMNSHTMLElement_1_9::kIID, "{EAC0A4EE-2E4F-403C-9B77-5CF32CFB42F7}"},
      {nsIDOMNSHTMLElement_1_9_1::kIID, "{7F142F9A-FBA7-4949-93D6-CF08A974AC51}"},
      {nsIDOMNSElement::kIID, "{C9DA11BC-32D4-425E-A91F-7E0939C39251}"},
      {nsIDOMWindowUtils::kIID, "{6A60FDE5-A00A-4732-BBEA-2787C174C04F}"},
      {nsIDOMDocumentXBL_1_8::kIID, "{C7C0AE9B-A0BA-4F4E-9F2C-C18DEB62EE8B}"},
      {nsIDOMDocumentXBL_1_9::kIID, "{1A38762B-4DA5-4F61-80FB-9317E198CB92}"},
  };
  // Comparing the text rather than the fields means a field stored in the wrong order or byte
  // order also shows up.
  for (const auto& r : rows) EXPECT_EQ(r.iid.ToString(), r.text);
}

// Every interface must be told apart by its identifier.
TEST(NsId, InterfaceIdentifiersAreDistinct) {
  const nsIID all[] = {
      nsISupports::kIID, nsIFactory::kIID, nsIModule::kIID, nsIComponentManager::kIID, nsIFile::kIID,
      nsIDOMNode::kIID, nsIDOMNodeList::kIID, nsIDOMNamedNodeMap::kIID, nsIDOMElement::kIID,
      nsIDOMHTMLElement::kIID, nsIDOMHTMLInputElement::kIID, nsIDOMHTMLSelectElement::kIID,
      nsIDOMHTMLFormElement::kIID, nsIDOMHTMLOptionsCollection::kIID, nsIDOMDocument::kIID,
      nsIDOMHTMLDocument::kIID, nsIDOMDocumentView::kIID, nsIDOMAbstractView::kIID,
      nsIDOMDocumentEvent::kIID, nsIDOMEvent::kIID, nsIDOMKeyEvent::kIID, nsIDOMEventTarget::kIID,
      nsIDOMWindow::kIID, nsIDOMWindowCollection::kIID, nsIDOMHTMLFrameElement::kIID,
      nsIDOMHTMLIFrameElement::kIID, nsIDOMClientRect::kIID, nsIDOMNSElement::kIID,
      nsIInterfaceRequestor::kIID, nsIDOMWindowUtils::kIID, nsIDOMNSHTMLElement_1_8::kIID,
      nsIDOMNSHTMLElement_1_9::kIID, nsIDOMNSHTMLElement_1_9_1::kIID, nsIDOMDocumentXBL_1_8::kIID,
      nsIDOMDocumentXBL_1_9::kIID};
  // Every pair with i < j is checked once; the two indices are printed so that a clash names both
  // entries.
  for (std::size_t i = 0; i < std::size(all); ++i)
    for (std::size_t j = i + 1; j < std::size(all); ++j) EXPECT_FALSE(all[i] == all[j]) << i << " " << j;
}

}  // namespace
