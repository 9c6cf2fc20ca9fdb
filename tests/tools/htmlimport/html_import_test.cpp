// The importer that turns saved HTML pages into document-model pages.
#include <gtest/gtest.h>

#include <string>

#include "include_extension/controls/controls_fixture.h"
#include "htmlimport/html_import.h"
#include "include_extension/controls/Controls.h"

using qvext::controls::ffcontrols;
using qvext::controls::kind_psw;

namespace {

using docmodel::element_t;
using platform::utf16_to_utf8;

// Every element node of the markup, counted apart from the importer.
std::size_t element_count(const xmlNode* node) {
  std::size_t count = 0;
  for (; node; node = node->next) count += (node->type == XML_ELEMENT_NODE) + element_count(node->children);
  return count;
}
std::size_t element_count(const xmlDoc& doc) { return element_count(doc.children); }

class HtmlImport : public qvext::controls::fixture::model_test_t {};

constexpr std::string_view kPage =
    "<!DOCTYPE html><HTML lang=en><head><title>Sign in</title>"
    "<script>document.write('<input type=password name=fake>');</script><style>p { color: red }</style></head>"
    "<BODY><FORM Name=\"Login\"><label for=pw>Pass&amp;word</label>"
    "<Input TYPE=\"Password\" name=\"pw\" data-Note=\"Kept As Written\" hidden>"
    "text &amp; more<!-- a note --></FORM>"
    "<iframe src=\"https://frame.test/inner\"><p>fallback</p></iframe><iframe></iframe></BODY></HTML>";

struct imported_t {
  htmlimport::html_doc_t doc;
  htmlimport::imported_page_t page;
};

imported_t import(std::string_view html) {
  htmlimport::html_doc_t doc = htmlimport::parse_html(html, "https://site.test/");
  EXPECT_TRUE(doc);
  htmlimport::imported_page_t page = htmlimport::import_page(*doc, "https://site.test/");
  return {std::move(doc), std::move(page)};
}

TEST_F(HtmlImport, KeepsElementsAttributesAndText) {
  imported_t in = import(kPage);
  docmodel::document_t& top = in.page.page.top();
  EXPECT_EQ(top.url(), u"https://site.test/");
  std::vector<element_t*> inputs = top.elements_by_tag(*top.document_element(), u"input");
  ASSERT_EQ(inputs.size(), 1u) << "the markup inside the script is not an element";
  element_t& pw = *inputs[0];
  EXPECT_EQ(pw.attr("type"), "Password");
  EXPECT_EQ(pw.attr("data-note"), "Kept As Written");
  EXPECT_TRUE(pw.attribute(u"hidden").has_value()) << "a boolean attribute is present with an empty value";
  EXPECT_EQ(pw.input_type(), u"password");
  ASSERT_NE(pw.form(), nullptr);
  EXPECT_EQ(pw.form()->attr("name"), "Login");

  // Text and comments follow the input as written, entities decoded.
  const auto& siblings = pw.parent()->children();
  auto at = std::find(siblings.begin(), siblings.end(), &pw);
  ASSERT_TRUE(at != siblings.end() && siblings.end() - at == 3);
  EXPECT_EQ(at[1]->kind(), docmodel::node_kind_t::text);
  EXPECT_EQ(at[1]->text(), u"text & more");
  EXPECT_EQ(at[2]->kind(), docmodel::node_kind_t::comment);
  EXPECT_EQ(at[2]->text(), u" a note ");

  // Script and style content is never shown, so it is left out.
  for (const char16_t* tag : {u"script", u"style"}) {
    std::vector<element_t*> found = top.elements_by_tag(*top.document_element(), tag);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->children().empty()) << "<" << utf16_to_utf8(tag) << "> kept its content";
  }

  // Each element maps to its markup and back; only the frame's fallback paragraph is left out.
  EXPECT_EQ(in.page.element_of.size(), element_count(*in.doc) - 1);
  EXPECT_EQ(in.page.markup_of.size(), in.page.element_of.size());
  for (const auto& [markup, element] : in.page.element_of) EXPECT_EQ(in.page.markup_of.at(element), markup);
}

TEST_F(HtmlImport, FramesGetEmptyDocumentsOfTheirOwn) {
  imported_t in = import(kPage);
  const auto& documents = in.page.page.documents();
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_EQ(documents[1]->url(), u"https://frame.test/inner");
  EXPECT_EQ(documents[2]->url(), u"about:blank");
  for (std::size_t i = 1; i < documents.size(); ++i) {
    ASSERT_NE(documents[i]->host(), nullptr);
    EXPECT_TRUE(documents[i]->elements_by_tag(*documents[i]->document_element(), u"p").empty())
        << "the fallback content of a frame is not what it shows";
  }
}

TEST_F(HtmlImport, PagesWithoutLayoutShowWhatIsNotHidden) {
  // The hidden attribute hides the only password field; without it the field is collected.
  imported_t hidden = import(kPage);
  EXPECT_EQ(ffcontrols(hidden.page.page.document()).count(), 0u);
  std::string shown(kPage);
  shown.erase(shown.find(" hidden>"), 7);
  imported_t visible = import(shown);
  ffcontrols controls(visible.page.page.document());
  ASSERT_EQ(controls.count(), 1u);
  EXPECT_EQ(controls.controls()[0].type, kind_psw);
  EXPECT_EQ(controls.controls()[0].form_name, "Login");
}

TEST_F(HtmlImport, DeepAndLargePagesImportWithoutRecursion) {
  // Far deeper than any call stack allows for a recursive walk.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<span>";
  deep += "<input type=password name=p>";
  imported_t in = import(deep);
  EXPECT_EQ(in.page.element_of.size(), element_count(*in.doc));

  std::string wide = "<form name=f>";
  for (int i = 0; i < 20000; ++i) wide += "<input type=text name=t" + std::to_string(i) + "><br>";
  imported_t large = import(wide);
  EXPECT_EQ(large.page.element_of.size(), element_count(*large.doc));
  EXPECT_EQ(ffcontrols(large.page.page.document()).count(), 20000u);
}

TEST(HtmlImportText, BrokenAndEmptyInputDoNotFail) {
  for (std::string_view html : {std::string_view(""), std::string_view("<<<>>>"), std::string_view("\0\xff\xfe", 3),
                                std::string_view("<table><tr><td><form><input name=a></td></tr></form>")}) {
    htmlimport::html_doc_t doc = htmlimport::parse_html(html, "https://site.test/");
    if (!doc) continue;  // nothing to import
    htmlimport::imported_page_t page = htmlimport::import_page(*doc, "https://site.test/");
    EXPECT_EQ(page.element_of.size(), element_count(*doc));
  }
}

}  // namespace
