// The document tracker: the active document, IDs given at activation and taken back at unload,
// and the operation record that goes with a document.
#include <gtest/gtest.h>

#include "docmodel/page.h"
#include "include_extension/documents/DocumentIds.h"
#include "include_extension/documents/document_tracker.h"
#include "tracecore/test_sink.h"

namespace qvext::documents {
namespace {

using docmodel::page_t;
using tracecore::testing::capture_t;

std::uint32_t g_tick = 0x5000;
std::uint32_t next_tick() { return g_tick++; }
bool sent(std::uint32_t) { return true; }

TEST(DocumentTracker, ActivationGivesAnIdAndMakesTheDocumentActive) {
  page_t page("https://bank.test/login");
  document_tracker_t tracker(&next_tick);
  EXPECT_FALSE(tracker.has_active_document());
  ASSERT_TRUE(tracker.activate(page.document()));
  EXPECT_TRUE(tracker.has_active_document());
  EXPECT_NE(get_document_id(page.document(), false), 0u);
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
  const std::uint32_t id_a = get_document_id(a.document(), false);
  const std::uint32_t id_b = get_document_id(b.document(), false);
  ASSERT_TRUE(tracker.start_operation(a.document(), op_createmani, {}, &sent));
  ASSERT_TRUE(tracker.start_operation(b.document(), op_preparefillindata, {}, &sent));

  EXPECT_EQ(tracker.unload(a.document()), id_a);
  EXPECT_EQ(get_document_id(a.document(), false), 0u);
  EXPECT_FALSE(tracker.operations().contains(id_a));
  // The other document keeps its ID and its record.
  EXPECT_TRUE(tracker.operations().contains(id_b));
  EXPECT_EQ(get_document_id(b.document(), false), id_b);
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
  const std::uint32_t id_a = get_document_id(a.document(), false);
  ASSERT_TRUE(tracker.start_operation(a.document(), op_createmani, {}, &sent));

  auto record = tracker.lookup_operation(id_a, a.document());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->kind, op_createmani);
  // A reply carrying A's request ID never reaches B.
  EXPECT_FALSE(tracker.lookup_operation(id_a, b.document()).has_value());
  tracker.erase_operation(id_a);
  EXPECT_FALSE(tracker.lookup_operation(id_a, a.document()).has_value());
}

}  // namespace
}  // namespace qvext::documents
