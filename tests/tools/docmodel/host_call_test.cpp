// The document model called as the component calls it in the browser: through the table of
// methods, by slot, with the host's calling convention. The component is compiled against the
// interface declarations; the model implements them in another module, so a convention that
// differs between the two shows up here as wrong answers or a crash (on 32-bit Windows).
#include <gtest/gtest.h>

#include <string_view>

#include "docmodel/element.h"
#include "docmodel/page.h"
#include "tools/docmodel/model_fixture.h"
#include "xpcom/dom/dom.h"
#include "xpcom/host_call.h"
#include "xpcom/ns_string.h"

namespace {

using docmodel::page_t;
using xpcom::ns_string_t;
using xpcom_test::host_add_ref;
using xpcom_test::host_call;
using xpcom_test::host_release;

// Slots of nsIDOMHTMLInputElement: nsISupports 0-2, nsIDOMNode 3-16, nsIDOMElement 17-22,
// nsIDOMHTMLElement 23-25, then the input's own.
enum input_slot_t : std::size_t {
  kGetNodeName = 3,
  kGetNodeType = 5,
  kGetParentNode = 6,
  kGetTagName = 17,
  kGetAttribute = 18,
  kSetAttribute = 19,
  kRemoveAttribute = 20,
  kHasAttribute = 21,
  kGetId = 23,
  kGetType = 27,
  kGetName = 28,
  kGetValue = 29,
  kSetValue = 30,
  kGetChecked = 31,
  kSetChecked = 32,
};

nsAString* out(ns_string_t& s) { return &s.str(); }
const nsAString* in(const ns_string_t& s) { return &s.str(); }

class DocModelHostCall : public dom_test::model_test_t {
 protected:
  page_t page{"https://bank.test/login"};
  docmodel::element_t& form = page.top().body().add("form", {{"id", "f"}});
  docmodel::element_t& input =
      form.add("INPUT", {{"id", "user"}, {"name", "login"}, {"type", "PassWord"}, {"value", "preset"}});
  // The view the component holds: its own reference, as from QueryInterface.
  nsCOMPtr<nsIDOMHTMLInputElement> view = input.as<nsIDOMHTMLInputElement>();
};

TEST_F(DocModelHostCall, ReferenceCountAndQueryInterface) {
  ASSERT_TRUE(view);
  const std::uint32_t held = input.ref_count();
  EXPECT_EQ(host_add_ref(view.get()), held + 1);
  EXPECT_EQ(input.ref_count(), held + 1);
  EXPECT_EQ(host_release(view.get()), held);
  EXPECT_EQ(input.ref_count(), held);

  void* element = nullptr;
  ASSERT_EQ(host_call(view.get(), xpcom_test::kQueryInterface, &nsIDOMElement::kIID, &element), NS_OK);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(input.ref_count(), held + 1);
  // The answer is itself callable the same way, and gives its reference back.
  ns_string_t tag;
  EXPECT_EQ(host_call(element, kGetTagName, out(tag)), NS_OK);
  EXPECT_EQ(tag.view(), u"INPUT");
  EXPECT_EQ(host_release(element), held);

  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(host_call(view.get(), xpcom_test::kQueryInterface, &nsIDOMDocument::kIID, &none),
            NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(input.ref_count(), held);
}

TEST_F(DocModelHostCall, GettersLandOnTheirMethodWithTheirArguments) {
  struct row_t {
    const char* what;  // the method, as the model counts its calls
    std::size_t slot;
    std::u16string_view expected;
  } rows[] = {
      {.what = "nsIDOMNode::GetNodeName", .slot = kGetNodeName, .expected = u"INPUT"},
      {.what = "nsIDOMElement::GetTagName", .slot = kGetTagName, .expected = u"INPUT"},
      {.what = "nsIDOMHTMLElement::GetId", .slot = kGetId, .expected = u"user"},
      {.what = "nsIDOMHTMLInputElement::GetType", .slot = kGetType, .expected = u"password"},
      {.what = "nsIDOMHTMLInputElement::GetName", .slot = kGetName, .expected = u"login"},
      {.what = "nsIDOMHTMLInputElement::GetValue", .slot = kGetValue, .expected = u"preset"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::uint64_t calls_before = page.calls(r.what);
    ns_string_t result(u"not written");
    EXPECT_EQ(host_call(view.get(), r.slot, out(result)), NS_OK);
    EXPECT_EQ(result.view(), r.expected);
    EXPECT_EQ(page.calls(r.what), calls_before + 1);
  }

  PRUint16 type = 0;
  EXPECT_EQ(host_call(view.get(), kGetNodeType, &type), NS_OK);
  EXPECT_EQ(type, nsIDOMNode::ELEMENT_NODE);
  // An out reference through the table: the parent is the form, with a reference for the caller.
  nsIDOMNode* parent = nullptr;
  const std::uint32_t form_refs = form.ref_count();
  EXPECT_EQ(host_call(view.get(), kGetParentNode, &parent), NS_OK);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(docmodel::node_of(parent), &form);
  EXPECT_EQ(form.ref_count(), form_refs + 1);
  EXPECT_EQ(host_release(parent), form_refs);
}

TEST_F(DocModelHostCall, ChangesReachTheModel) {
  const ns_string_t name(u"autocomplete"), value(u"off");
  EXPECT_EQ(host_call(view.get(), kSetAttribute, in(name), in(value)), NS_OK);
  EXPECT_EQ(input.attr("autocomplete"), "off");
  PRBool has = PR_FALSE;
  EXPECT_EQ(host_call(view.get(), kHasAttribute, in(name), &has), NS_OK);
  EXPECT_EQ(has, PR_TRUE);
  ns_string_t read;
  EXPECT_EQ(host_call(view.get(), kGetAttribute, in(name), out(read)), NS_OK);
  EXPECT_EQ(read.view(), u"off");
  EXPECT_EQ(host_call(view.get(), kRemoveAttribute, in(name)), NS_OK);
  EXPECT_FALSE(input.attribute(u"autocomplete").has_value());
  has = PR_TRUE;
  EXPECT_EQ(host_call(view.get(), kHasAttribute, in(name), &has), NS_OK);
  EXPECT_EQ(has, PR_FALSE);

  const ns_string_t secret(u"typed by the component");
  EXPECT_EQ(host_call(view.get(), kSetValue, in(secret)), NS_OK);
  EXPECT_EQ(input.value(), u"typed by the component");

  // A 32-bit boolean by value, then read back through an out pointer.
  EXPECT_EQ(host_call(view.get(), kSetChecked, PRBool(PR_TRUE)), NS_OK);
  EXPECT_TRUE(input.checked());
  PRBool checked = PR_FALSE;
  EXPECT_EQ(host_call(view.get(), kGetChecked, &checked), NS_OK);
  EXPECT_EQ(checked, PR_TRUE);

  // Null out pointers are refused by the method itself, not by a misplaced argument.
  EXPECT_EQ(host_call(view.get(), kGetChecked, static_cast<PRBool*>(nullptr)), NS_ERROR_NULL_POINTER);
}

}  // namespace
