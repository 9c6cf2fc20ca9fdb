// The document tracker: the active document, IDs given at activation and taken back at unload,
// and the operation record that goes with a document.
#include <gtest/gtest.h>

#include "docmodel/page.h"
#include "include_extension/documents/DocumentIds.h"
#include "include_extension/documents/document_tracker.h"
#include "include_extension/dom/Utils.h"
#include "tracecore/test_sink.h"

namespace qvext::documents {
namespace {

using docmodel::page_t;
using tracecore::testing::capture_t;

std::uint32_t g_tick = 0x5000;
std::uint32_t next_tick() { return g_tick++; }
bool sent(std::uint32_t) { return true; }
// The ID the page shows: what the Agent and these tests read, never what the component trusts.
std::uint32_t mirror(page_t& page) { return parse_document_id(qvext::dom::GetDocAttr(page.document(), kDocIdAttribute)); }

TEST(DocumentTracker, ActivationGivesAnIdAndMakesTheDocumentActive) {
  page_t page("https://bank.test/login");
  document_tracker_t tracker(&next_tick);
  EXPECT_FALSE(tracker.has_active_document());
  ASSERT_TRUE(tracker.activate(page.document()));
  EXPECT_TRUE(tracker.has_active_document());
  EXPECT_NE(mirror(page), 0u);
  EXPECT_EQ(tracker.getActiveDocument().get(), page.document().get());
}

TEST(DocumentTracker, ADocumentThatCannotTakeAnIdIsNotActive) {
  page_t before("https://a.test/"), refusing("https://b.test/");
  document_tracker_t tracker(&next_tick);
  ASSERT_TRUE(tracker.activate(before.document()));
  refusing.inject(docmodel::fault_t{"nsIDOMElement::SetAttribute", NS_ERROR_FAILURE});
  EXPECT_FALSE(tracker.activate(refusing.document()));
  // The earlier document is not left active in its place.
  EXPECT_FALSE(tracker.has_active_document());
  EXPECT_EQ(tracker.getActiveDocument().get(), nullptr);
}

TEST(DocumentTracker, DroppingTracesTheDocumentOrTheStartupCase) {
  page_t page("https://bank.test/login?user=ann");
  document_tracker_t tracker(&next_tick);
  {
    capture_t trace;
    tracker.drop_active_document();
    EXPECT_TRUE(trace.contains("null entry[startup] document."));
  }
  ASSERT_TRUE(tracker.activate(page.document()));
  capture_t trace;
  tracker.drop_active_document();
  EXPECT_TRUE(trace.contains("Active document ["));
  EXPECT_TRUE(trace.contains("https://bank.test/login + params ..."));
  EXPECT_FALSE(trace.contains("user=ann"));
  EXPECT_FALSE(tracker.has_active_document());
}

TEST(DocumentTracker, UnloadTakesTheIdAndTheOperationRecord) {
  page_t a("https://a.test/"), b("https://b.test/");
  document_tracker_t tracker(&next_tick);
  ASSERT_TRUE(tracker.activate(a.document()));
  ASSERT_TRUE(tracker.activate(b.document()));
  const std::uint32_t id_a = mirror(a);
  const std::uint32_t id_b = mirror(b);
  ASSERT_TRUE(tracker.start_operation(a.document(), op_createmani, {}, &sent));
  ASSERT_TRUE(tracker.start_operation(b.document(), op_preparefillindata, {}, &sent));

  EXPECT_EQ(tracker.unload(a.document()), id_a);
  EXPECT_EQ(mirror(a), 0u);
  EXPECT_FALSE(tracker.operations().contains(id_a));
  // The other document keeps its ID and its record.
  EXPECT_TRUE(tracker.operations().contains(id_b));
  EXPECT_EQ(mirror(b), id_b);
  // A document without an ID unloads to 0.
  EXPECT_EQ(tracker.unload(a.document()), 0u);
}

TEST(DocumentTracker, OperationsNeedAnIdAndRepliesMatchTheirDocument) {
  page_t a("https://a.test/"), b("https://b.test/");
  document_tracker_t tracker(&next_tick);
  // Never activated: no ID, so nothing can be asked of the Agent for it.
  EXPECT_FALSE(tracker.start_operation(a.document(), op_createmani, {}, &sent));
  ASSERT_TRUE(tracker.activate(a.document()));
  ASSERT_TRUE(tracker.activate(b.document()));
  const std::uint32_t id_a = mirror(a);
  ASSERT_TRUE(tracker.start_operation(a.document(), op_createmani, {}, &sent));

  auto record = tracker.lookup_operation(id_a, a.document());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->kind, op_createmani);
  // A reply carrying A's request ID never reaches B.
  EXPECT_FALSE(tracker.lookup_operation(id_a, b.document()).has_value());
  tracker.erase_operation(id_a);
  EXPECT_FALSE(tracker.lookup_operation(id_a, a.document()).has_value());
}

// A hostile page copies the ID of the user's logon page into its own attribute, before the
// component sees it or afterwards: it still is not that page, and a reply about the logon
// page never reaches it.
TEST(DocumentTracker, APageCannotTakeAnotherDocumentsId) {
  struct row_t {
    const char* what;
    bool before_activation;
  } rows[] = {{"ID copied before the first activation", true}, {"ID copied after activation", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    page_t logon("https://bank.test/login"), hostile("https://evil.test/");
    document_tracker_t tracker(&next_tick);
    ASSERT_TRUE(tracker.activate(logon.document()));
    const std::uint32_t id_logon = mirror(logon);
    ASSERT_NE(id_logon, 0u);
    const std::u16string copied = qvext::dom::GetDocAttr(logon.document(), kDocIdAttribute);
    if (r.before_activation) {
      ASSERT_TRUE(qvext::dom::SetDocAttr(hostile.document(), kDocIdAttribute, copied));
    }
    capture_t trace;
    ASSERT_TRUE(tracker.activate(hostile.document()));
    if (!r.before_activation) {
      ASSERT_TRUE(qvext::dom::SetDocAttr(hostile.document(), kDocIdAttribute, copied));
      ASSERT_TRUE(tracker.activate(hostile.document()));
    }
    EXPECT_TRUE(trace.contains("docID attribute changed by the page")) << trace.dump();
    EXPECT_NE(mirror(hostile), id_logon) << "the mirror is written over";

    ASSERT_TRUE(tracker.start_operation(logon.document(), op_preparefillindata, {}, &sent));
    EXPECT_TRUE(tracker.lookup_operation(id_logon, logon.document()).has_value());
    EXPECT_FALSE(tracker.lookup_operation(id_logon, hostile.document()).has_value())
        << "a reply for the logon page reached the hostile page";
    EXPECT_FALSE(tracker.start_operation(hostile.document(), op_createmani, {}, &sent) &&
                 tracker.lookup_operation(id_logon, hostile.document()).has_value());
  }
}

// The tracker holds each document it gave an ID until the document unloads.
TEST(DocumentTracker, UnloadLetsTheDocumentGo) {
  const std::uint64_t live_before = docmodel::live_objects();
  document_tracker_t tracker(&next_tick);
  {
    page_t page("https://bank.test/login");
    ASSERT_TRUE(tracker.activate(page.document()));
    tracker.clear_active_document();
    EXPECT_EQ(tracker.tracked_documents(), 1u);
    const std::uint32_t id = tracker.document_id(page.document());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(tracker.unload(page.document()), id);
    EXPECT_EQ(mirror(page), 0u);
    EXPECT_EQ(tracker.document_id(page.document()), 0u);
    EXPECT_EQ(tracker.tracked_documents(), 0u);
  }
  EXPECT_EQ(docmodel::live_objects(), live_before);
}

}  // namespace
}  // namespace qvext::documents
