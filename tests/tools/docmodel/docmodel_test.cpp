#include <gtest/gtest.h>

#include <functional>

#include "docmodel/page.h"
#include "docmodel/snapshot.h"
#include "tools/docmodel/model_fixture.h"
#include "xpcom/dom/dom.h"
#include "xpcom/ns_string.h"

namespace {

using docmodel::page_t;
using xpcom::ns_string_t;

class DocModel : public dom_test::model_test_t {};


TEST_F(DocModel, InputTypeFollowsTheEngineRule) {
  struct row_t {
    const char* attr;  // nullptr: no type attribute
    const char16_t* expected;
  } rows[] = {{nullptr, u"text"},      {"PassWord", u"password"}, {"checkbox", u"checkbox"}, {"RADIO", u"radio"},
              {"submit", u"submit"},   {"image", u"image"},       {"reset", u"reset"},       {"button", u"button"},
              {"hidden", u"hidden"},   {"file", u"file"},         {"email", u"text"},        {"tel", u"text"},
              {"search", u"text"},     {"number", u"text"},       {"", u"text"}};
  page_t page;
  for (const auto& r : rows) {
    auto& e = page.top().body().add("input");
    if (r.attr) e.set("type", r.attr);
    auto input = e.as<nsIDOMHTMLInputElement>();
    ASSERT_TRUE(input);
    ns_string_t type;
    ASSERT_EQ(input->GetType(type), NS_OK);
    EXPECT_EQ(type.view(), std::u16string_view(r.expected)) << (r.attr ? r.attr : "(none)");
  }
}

TEST_F(DocModel, NamesAndInterfacesByTagAndNamespace) {
  page_t page;
  auto& form = page.top().body().add("Form", {{"NAME", "login"}});
  auto& sel = form.add("select", {{"name", "country"}});
  auto& box = form.add_xul("textbox", {{"id", "tb"}, {"value", "pre"}});

  ns_string_t name;
  auto form_el = form.as<nsIDOMElement>();
  ASSERT_EQ(form_el->GetTagName(name), NS_OK);
  EXPECT_EQ(name.view(), u"FORM");
  ASSERT_EQ(form_el->GetNodeName(name), NS_OK);
  EXPECT_EQ(name.view(), u"FORM");
  ASSERT_EQ(form_el->GetAttribute(ns_string_t(u"name"), name), NS_OK);  // attribute names ignore case
  EXPECT_EQ(name.view(), u"login");
  EXPECT_TRUE(form.as<nsIDOMHTMLFormElement>());
  EXPECT_FALSE(form.as<nsIDOMHTMLInputElement>());
  EXPECT_TRUE(sel.as<nsIDOMHTMLSelectElement>());

  // A XUL element keeps its case and is no HTML element; its inner input is one.
  auto box_el = box.as<nsIDOMElement>();
  ASSERT_EQ(box_el->GetNodeName(name), NS_OK);
  EXPECT_EQ(name.view(), u"textbox");
  EXPECT_FALSE(box.as<nsIDOMHTMLElement>());
  nsCOMPtr<nsIDOMDocumentXBL_1_9> xbl = do_QueryInterface(page.document());
  ASSERT_TRUE(xbl);
  nsCOMPtr<nsIDOMElement> inner;
  ASSERT_EQ(xbl->GetAnonymousElementByAttribute(box_el, ns_string_t(u"anonid"), ns_string_t(u"input"),
                                                getter_AddRefs(inner)),
            NS_OK);
  nsCOMPtr<nsIDOMHTMLInputElement> inner_input = do_QueryInterface(inner);
  ASSERT_TRUE(inner_input);
  ASSERT_EQ(inner_input->GetValue(name), NS_OK);
  EXPECT_EQ(name.view(), u"pre");
  // Only the default version answers unless told otherwise.
  nsCOMPtr<nsIDOMDocumentXBL_1_8> old_xbl = do_QueryInterface(page.document());
  EXPECT_FALSE(old_xbl);
}

TEST_F(DocModel, ElementsByTagInDocumentOrderAcrossDepths) {
  page_t page;
  auto& body = page.top().body();
  body.add("div").add("input", {{"id", "a"}});
  body.add("INPUT", {{"id", "b"}});
  body.add("p").add("span").add("input", {{"id", "c"}});
  nsCOMPtr<nsIDOMNodeList> list;
  ASSERT_EQ(page.document()->GetElementsByTagName(ns_string_t(u"input"), getter_AddRefs(list)), NS_OK);
  PRUint32 n = 0;
  ASSERT_EQ(list->GetLength(&n), NS_OK);
  ASSERT_EQ(n, 3u);
  const char16_t* ids[] = {u"a", u"b", u"c"};
  for (PRUint32 i = 0; i < n; ++i) {
    nsCOMPtr<nsIDOMNode> node;
    ASSERT_EQ(list->Item(i, getter_AddRefs(node)), NS_OK);
    nsCOMPtr<nsIDOMElement> el = do_QueryInterface(node);
    ns_string_t id;
    el->GetAttribute(ns_string_t(u"id"), id);
    EXPECT_EQ(id.view(), std::u16string_view(ids[i]));
  }
  nsCOMPtr<nsIDOMNode> beyond;
  EXPECT_EQ(list->Item(3, getter_AddRefs(beyond)), NS_OK);
  EXPECT_EQ(beyond.get(), nullptr);
}

// The document keeps its elements in order between lists; a list asked for after a change
// to the tree must show the change.
TEST_F(DocModel, ElementsByTagFollowChangesToTheTree) {
  page_t page;
  auto& body = page.top().body();
  auto& first = body.add("div");
  first.add("input", {{"id", "a"}});
  auto& second = body.add("div");
  second.add("input", {{"id", "b"}});
  nsCOMPtr<nsIDOMNode> keep_second = second.as<nsIDOMNode>();  // alive while taken out
  auto ids = [&] {
    nsCOMPtr<nsIDOMNodeList> list;
    PRUint32 n = 0;
    std::u16string out;
    if (page.document()->GetElementsByTagName(ns_string_t(u"input"), getter_AddRefs(list)) != NS_OK ||
        list->GetLength(&n) != NS_OK)
      return std::u16string(u"(failed)");
    for (PRUint32 i = 0; i < n; ++i) {
      nsCOMPtr<nsIDOMNode> node;
      list->Item(i, getter_AddRefs(node));
      nsCOMPtr<nsIDOMElement> el = do_QueryInterface(node);
      ns_string_t id;
      el->GetAttribute(ns_string_t(u"id"), id);
      out += id.view();
    }
    return out;
  };
  EXPECT_EQ(ids(), u"ab");
  first.add("input", {{"id", "c"}});
  EXPECT_EQ(ids(), u"acb") << "an element appended after the first list";
  body.remove(&second);
  EXPECT_EQ(ids(), u"ac") << "a subtree taken out";
  first.append(&second);
  EXPECT_EQ(ids(), u"acb") << "and put back inside another element";
  body.append(&first);
  EXPECT_EQ(ids(), u"acb") << "moved to the end, where it already was";
  body.add("input", {{"id", "d"}});
  EXPECT_EQ(ids(), u"acbd");
}

TEST_F(DocModel, ActionLogRecordsChangesAndEvents) {
  page_t page("https://site.test/login");
  auto& form = page.top().body().add("form");
  auto& user = form.add("input", {{"type", "text"}, {"name", "user"}});
  auto& r1 = form.add("input", {{"type", "radio"}, {"name", "g"}, {"id", "r1"}, {"checked", ""}});
  auto& r2 = form.add("input", {{"type", "radio"}, {"name", "g"}, {"id", "r2"}});
  auto& sel = form.add("select", {{"id", "s"}});
  sel.add("option").add_text("A");
  sel.add("option").add_text("B");

  auto in = user.as<nsIDOMHTMLInputElement>();
  EXPECT_EQ(in->Focus(), NS_OK);
  EXPECT_EQ(in->SetValue(ns_string_t(u"alice")), NS_OK);
  EXPECT_EQ(r2.as<nsIDOMHTMLInputElement>()->SetChecked(PR_TRUE), NS_OK);
  EXPECT_FALSE(r1.checked());  // one radio of a group is checked
  auto s = sel.as<nsIDOMHTMLSelectElement>();
  PRInt32 idx = -2;
  ASSERT_EQ(s->GetSelectedIndex(&idx), NS_OK);
  EXPECT_EQ(idx, 0);  // a single list shows its first option
  EXPECT_EQ(s->SetSelectedIndex(5), NS_OK);  // out of range clears the selection
  ASSERT_EQ(s->GetSelectedIndex(&idx), NS_OK);
  EXPECT_EQ(idx, -1);

  nsCOMPtr<nsIDOMDocumentEvent> de = do_QueryInterface(page.document());
  nsCOMPtr<nsIDOMEvent> ev;
  ASSERT_EQ(de->CreateEvent(ns_string_t(u"KeyboardEvent"), getter_AddRefs(ev)), NS_OK);
  nsCOMPtr<nsIDOMKeyEvent> key = do_QueryInterface(ev);
  ASSERT_TRUE(key);
  nsCOMPtr<nsIDOMEventTarget> target = user.as<nsIDOMEventTarget>();
  PRBool ok = PR_FALSE;
  EXPECT_NE(target->DispatchEvent(ev, &ok), NS_OK) << "an uninitialised event is refused";
  nsCOMPtr<nsIDOMAbstractView> view;
  nsCOMPtr<nsIDOMDocumentView> dv = do_QueryInterface(page.document());
  ASSERT_EQ(dv->GetDefaultView(getter_AddRefs(view)), NS_OK);
  ASSERT_EQ(key->InitKeyEvent(ns_string_t(u"keydown"), PR_TRUE, PR_TRUE, view, 0, 0, 0, 0, 13, 0), NS_OK);
  EXPECT_EQ(target->DispatchEvent(ev, &ok), NS_OK);
  EXPECT_EQ(ok, PR_TRUE);

  EXPECT_EQ(page.action_texts(), (std::vector<std::string>{
                                     "focus input[name=user]",
                                     "value input[name=user] = alice",
                                     "checked #r2 = 1",
                                     "selectedIndex #s = -1",
                                     "createEvent KeyboardEvent",
                                     "dispatch keydown -> input[name=user] key=13 char=0 bubbles=1 cancelable=1 view=1 mods=0000",
                                 }));
  EXPECT_EQ(page.actions()[1].document, "https://site.test/login");
}

TEST_F(DocModel, FaultsFireOnTheChosenCallOrAtASeededRate) {
  page_t page;
  auto& e = page.top().body().add("input", {{"id", "x"}});
  auto ns = e.as<nsIDOMNSHTMLElement_1_9_1>();
  ASSERT_TRUE(ns);
  PRInt32 v = 0;

  page.inject({.call = "nsIDOMNSHTMLElement::GetOffsetWidth", .status = NS_ERROR_UNEXPECTED, .nth = 2});
  EXPECT_EQ(ns->GetOffsetWidth(&v), NS_OK);
  EXPECT_EQ(ns->GetOffsetWidth(&v), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(ns->GetOffsetWidth(&v), NS_OK);
  EXPECT_EQ(ns->GetOffsetHeight(&v), NS_OK);
  EXPECT_EQ(page.calls("nsIDOMNSHTMLElement::GetOffsetWidth"), 3u);
  page.clear_faults();

  // The same seed fails the same calls; roughly the chosen share fails.
  auto run = [&](std::uint64_t seed) {
    page.clear_faults();
    page.inject({.call = "*", .status = NS_ERROR_FAILURE, .rate = 0.25, .seed = seed});
    std::vector<bool> failed;
    for (int i = 0; i < 400; ++i) failed.push_back(ns->GetOffsetTop(&v) != NS_OK);
    return failed;
  };
  auto a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  auto share = double(std::count(a.begin(), a.end(), true)) / double(a.size());
  EXPECT_GT(share, 0.15);
  EXPECT_LT(share, 0.35);

  // A fault limited to one node leaves the others alone.
  page.clear_faults();
  auto& other = page.top().body().add("input");
  page.inject({.call = "*", .node = other.serial()});
  EXPECT_EQ(ns->GetOffsetTop(&v), NS_OK);
  EXPECT_EQ(other.as<nsIDOMNSHTMLElement_1_9_1>()->GetOffsetTop(&v), NS_ERROR_FAILURE);
}

// References outlive the page handle safely, and detached nodes end with their last reference.
TEST_F(DocModel, ReferenceCountsAreExact) {
  std::uint64_t before = docmodel::live_objects();
  nsCOMPtr<nsIDOMElement> kept;
  {
    page_t page;
    page.top().body().add("input", {{"id", "k"}});
    ASSERT_EQ(page.document()->GetElementById(ns_string_t(u"k"), getter_AddRefs(kept)), NS_OK);
    nsCOMPtr<nsIDOMElement> div;
    ASSERT_EQ(page.document()->CreateElement(ns_string_t(u"div"), getter_AddRefs(div)), NS_OK);
    nsCOMPtr<nsIDOMNode> clone;
    ASSERT_EQ(kept->CloneNode(PR_FALSE, getter_AddRefs(clone)), NS_OK);
    nsCOMPtr<nsIDOMNode> appended;
    ASSERT_EQ(div->AppendChild(clone, getter_AddRefs(appended)), NS_OK);
    EXPECT_TRUE(page.actions().empty()) << "building outside the tree changes nothing";
  }
  // The page lives on while an element of it is referenced.
  nsCOMPtr<nsIDOMDocument> doc;
  ASSERT_EQ(kept->GetOwnerDocument(getter_AddRefs(doc)), NS_OK);
  ASSERT_TRUE(doc);
  EXPECT_GT(docmodel::live_objects(), before);
  doc = nullptr;
  kept = nullptr;
  EXPECT_EQ(docmodel::live_objects(), before);
}

TEST_F(DocModel, AppendChildRefusesCycles) {
  page_t page;
  auto& outer = page.top().body().add("div");
  auto& inner = outer.add("span");
  nsCOMPtr<nsIDOMNode> result;
  EXPECT_NE(inner.as<nsIDOMNode>()->AppendChild(outer.as<nsIDOMNode>(), getter_AddRefs(result)), NS_OK);
  EXPECT_EQ(result.get(), nullptr);
  EXPECT_EQ(inner.parent(), &outer);
}

TEST_F(DocModel, DefaultLayoutHidesTheObviousCases) {
  page_t page;
  auto& body = page.top().body();
  struct row_t {
    docmodel::element_t* e;
    bool visible;
  } rows[] = {
      {&body.add("input", {{"type", "text"}}), true},
      {&body.add("input", {{"type", "hidden"}}), false},
      {&body.add("input", {{"style", "color: red; DISPLAY : none"}}), false},
      {&body.add("div", {{"style", "visibility:hidden"}}).add("input"), false},
      {&body.add("div", {{"hidden", ""}}).add("select"), false},
      {&body.add("input", {{"style", "display:none-ish"}}), true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto b = rows[i].e->box();
    EXPECT_EQ(b.width > 0 && b.height > 0, rows[i].visible) << i;
  }
}

// Sizes are worked out once and kept: every change a script can make to the markup or the
// tree after a first question must show in the next answer.
TEST_F(DocModel, DefaultLayoutFollowsChangesAfterAFirstQuestion) {
  page_t page;
  auto& body = page.top().body();
  auto& outer = body.add("div");
  auto& middle = outer.add("div");
  auto& input = middle.add("input", {{"type", "text"}});
  auto& hiding = body.add("div", {{"style", "display:none"}});
  nsCOMPtr<nsIDOMElement> outer_dom = outer.as<nsIDOMElement>();
  nsCOMPtr<nsIDOMElement> input_dom = input.as<nsIDOMElement>();
  nsCOMPtr<nsIDOMNode> keep_middle = middle.as<nsIDOMNode>();  // alive while taken out
  const struct {
    const char* change;
    std::function<void()> make;
    bool visible;
  } steps[] = {
      {"as built", [] {}, true},
      {"an ancestor's style hides it",
       [&] { outer_dom->SetAttribute(ns_string_t(u"style"), ns_string_t(u"visibility: hidden")); }, false},
      {"the style is taken away", [&] { outer_dom->RemoveAttribute(ns_string_t(u"style")); }, true},
      {"its own type becomes hidden",
       [&] { input_dom->SetAttribute(ns_string_t(u"type"), ns_string_t(u"hidden")); }, false},
      {"and text again", [&] { input_dom->SetAttribute(ns_string_t(u"type"), ns_string_t(u"text")); }, true},
      {"its parent moves under a hidden element", [&] { hiding.append(&middle); }, false},
      {"and back", [&] { outer.append(&middle); }, true},
      {"its parent is taken out of the document", [&] { outer.remove(&middle); }, false},
      {"and put back", [&] { outer.append(&middle); }, true},
  };
  for (const auto& step : steps) {
    step.make();
    for (int ask = 0; ask < 2; ++ask) {
      auto b = input.box();
      EXPECT_EQ(b.width > 0 && b.height > 0, step.visible) << step.change << ", question " << ask + 1;
    }
  }
}

// "tag[name=n]" names every element of that name; the frame path and the position in
// document order name one, in the top document and in frames alike.
TEST_F(DocModel, ActionsCarryALocatorThatNamesOneElement) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<snapshot version="1">
  <document url="https://top.test/">
    <element tag="html"><element tag="head"/><element tag="body">
      <element tag="form"><element tag="input"><attr name="name" value="email"/></element></element>
      <element tag="iframe"><document url="https://top.test/ad.html"><element tag="html"/></document></element>
      <element tag="FRAME"><document url="https://top.test/login.html">
        <element tag="html"><element tag="body">
          <element tag="input"><attr name="name" value="email"/></element>
          <element tag="input"><attr name="name" value="email"/></element>
        </element></element>
      </document></element>
    </element></element>
  </document>
</snapshot>)";
  page_t page = docmodel::parse_snapshot(xml);
  auto inputs_of = [&](std::size_t doc) {
    std::vector<docmodel::element_t*> inputs;
    for (auto* e : page.documents()[doc]->elements_by_tag(*page.documents()[doc], u"input")) inputs.push_back(e);
    return inputs;
  };
  const auto top = inputs_of(0);
  const auto framed = inputs_of(2);
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(framed.size(), 2u);
  ASSERT_EQ(top[0]->as<nsIDOMHTMLInputElement>()->SetValue(ns_string_t(u"a")), NS_OK);
  ASSERT_EQ(framed[1]->as<nsIDOMHTMLInputElement>()->SetValue(ns_string_t(u"b")), NS_OK);
  ASSERT_EQ(framed[0]->as<nsIDOMHTMLInputElement>()->Focus(), NS_OK);
  nsCOMPtr<nsIDOMDocumentEvent> de = do_QueryInterface(page.documents()[2]->dom_node());
  nsCOMPtr<nsIDOMEvent> ev;
  ASSERT_EQ(de->CreateEvent(ns_string_t(u"HTMLEvents"), getter_AddRefs(ev)), NS_OK);

  const auto& a = page.actions();
  ASSERT_EQ(a.size(), 4u);
  struct row_t {
    const char* target;
    std::vector<std::uint32_t> frame_path;
    std::int32_t position;
    const char* tag;
  } rows[] = {
      {"input[name=email]", {}, 4, "input"},        // html head body form input
      {"input[name=email]", {1}, 3, "input"},       // the second frame of the top document
      {"input[name=email]", {1}, 2, "input"},
      {"document", {1}, -1, ""},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].target, rows[i].target);
    EXPECT_EQ(a[i].frame_path, rows[i].frame_path);
    EXPECT_EQ(a[i].position, rows[i].position);
    EXPECT_EQ(a[i].tag, rows[i].tag);
  }
  // A node taken out of the tree has no position.
  page.clear_actions();
  nsCOMPtr<nsIDOMHTMLInputElement> detached = framed[0]->as<nsIDOMHTMLInputElement>();
  framed[0]->parent()->remove(framed[0]);
  ASSERT_EQ(detached->Focus(), NS_OK);
  ASSERT_EQ(page.actions().size(), 1u);
  EXPECT_EQ(page.actions()[0].position, -1);
}

TEST_F(DocModel, SnapshotWithFramesAndLayout) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<snapshot version="1">
  <document url="https://top.test/" scroll="0 5" scale="1.25">
    <element tag="html" ref="1">
      <element tag="body" ref="2" offsets="0 0 800 600">
        <text>Hello &amp; welcome</text>
        <element tag="iframe" ref="3" offsets="10 20 300 200" offset-parent="2" rect="10 15 310 215">
          <attr name="src" value="inner.html"/>
          <document url="https://top.test/inner.html" answers="nshtml18 xbl18">
            <element tag="html"><element tag="body">
              <element tag="input" ref="1" offsets="4 6 100 20" answers="nshtml19"><attr name="id" value="u"/></element>
            </element></element>
          </document>
        </element>
      </element>
    </element>
  </document>
</snapshot>)";
  page_t page = docmodel::parse_snapshot(xml);
  ASSERT_EQ(page.documents().size(), 2u);
  auto& top = page.top();
  EXPECT_EQ(top.scroll_y(), 5);
  EXPECT_FLOAT_EQ(top.scale(), 1.25f);
  auto* inner_doc = page.documents()[1];
  EXPECT_FLOAT_EQ(inner_doc->scale(), 1.25f) << "a frame inherits the page's zoom";
  auto* input = page.by_id("u");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->box().width, 100);
  EXPECT_EQ(input->ifaces(), docmodel::iface_nshtml19);
  EXPECT_TRUE(inner_doc->ifaces() & docmodel::iface_xbl18);
  auto* iframe = inner_doc->host();
  ASSERT_NE(iframe, nullptr);
  EXPECT_EQ(iframe->box().offset_parent, top.body().as_element());
  nsCOMPtr<nsIDOMWindow> w;
  nsCOMPtr<nsIDOMAbstractView> v;
  nsCOMPtr<nsIDOMDocumentView> dv = do_QueryInterface(page.document());
  ASSERT_EQ(dv->GetDefaultView(getter_AddRefs(v)), NS_OK);
  w = do_QueryInterface(v);
  nsCOMPtr<nsIDOMWindowCollection> frames;
  ASSERT_EQ(w->GetFrames(getter_AddRefs(frames)), NS_OK);
  PRUint32 n = 0;
  frames->GetLength(&n);
  EXPECT_EQ(n, 1u);
  ns_string_t inner_html;
  ASSERT_EQ(top.body().as<nsIDOMNSHTMLElement_1_9_1>()->GetInnerHTML(inner_html), NS_OK);
  EXPECT_EQ(inner_html.view(), u"Hello &amp; welcome<iframe src=\"inner.html\"></iframe>");
}

TEST_F(DocModel, SnapshotErrorsAreReportedNotCrashed) {
  struct row_t {
    const char* xml;
    const char* message;
  } rows[] = {
      {"", "no element"},
      {"<snapshot/>", "no document"},
      {"<page/>", "<snapshot>"},
      {"<snapshot><document><element tag='html' offsets='1 2 3'/></document></snapshot>", "4 numbers"},
      {"<snapshot><document><element tag='html' offsets='a b c d'/></document></snapshot>", "bad number"},
      {"<snapshot><document><element tag='div'><document/></element></document></snapshot>", "frame"},
      {"<snapshot><document><element tag='html' offsets='0 0 1 1' offset-parent='9'/></document></snapshot>",
       "offset-parent 9"},
      {"<!DOCTYPE x [<!ENTITY a 'b'>]><snapshot/>", "document type"},
      {"<snapshot><document><element tag='html' answers='gecko3'/></document></snapshot>", "interface"},
      {"<snapshot><document><bogus/></document></snapshot>", "unknown element"},
  };
  for (const auto& r : rows) {
    try {
      (void)docmodel::parse_snapshot(r.xml);
      ADD_FAILURE() << "accepted: " << r.xml;
    } catch (const docmodel::snapshot_error& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
  // Deep nesting is refused, not recursed into.
  std::string deep = "<snapshot><document>";
  for (int i = 0; i < 2000; ++i) deep += "<element tag='div'>";
  EXPECT_THROW((void)docmodel::parse_snapshot(deep), docmodel::snapshot_error);
}

}  // namespace
