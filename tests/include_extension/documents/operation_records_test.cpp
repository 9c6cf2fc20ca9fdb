// Operation records: one operation per document, refused while busy, replies matched by
// request ID, records that go only by being erased.
#include <gtest/gtest.h>

#include <stdexcept>

#include "include_extension/documents/OperationRecords.h"
#include "tracecore/test_sink.h"

namespace {

using qvext::documents::operation_records_t;

manifests::manifest named(const char* filename) {
  manifests::manifest m;
  m.filename = filename;
  return m;
}

TEST(OperationKindName, TableAndUnknown) {
  EXPECT_EQ(qvext::documents::operation_kind_name(0), "none");
  EXPECT_EQ(qvext::documents::operation_kind_name(1), "createmani");
  EXPECT_EQ(qvext::documents::operation_kind_name(2), "modifyprof");
  EXPECT_EQ(qvext::documents::operation_kind_name(3), "preparefillindata");
  EXPECT_EQ(qvext::documents::operation_kind_name(4), "changepassword");
  EXPECT_EQ(qvext::documents::operation_kind_name(5), "unknown[5]");
  EXPECT_EQ(qvext::documents::operation_kind_name(-1), "unknown[-1]");
}

TEST(OperationRecords, StartSendsWithTheDocumentIdAsRequestId) {
  tracecore::testing::capture_t trace;
  operation_records_t records;
  std::uint32_t sent_id = 0;
  EXPECT_TRUE(records.start(0x2A, qvext::documents::op_preparefillindata, named("bank.xml"), [&](std::uint32_t id) {
    sent_id = id;
    // The lock is not held while the Agent is called: a re-entrant reply can look the record up.
    EXPECT_TRUE(records.lookup(id, id).has_value());
    return true;
  }));
  EXPECT_EQ(sent_id, 0x2Au);
  EXPECT_TRUE(trace.contains("call_QVAgent for preparefillindata"));
  auto record = records.lookup(0x2A, 0x2A);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, qvext::documents::op_preparefillindata);
  EXPECT_EQ(record->manifest.filename, "bank.xml");
  EXPECT_TRUE(records.contains(0x2A));  // a lookup leaves the record in place
}

TEST(OperationRecords, BusyDocumentRefusesASecondOperationAndSendsNothing) {
  operation_records_t records;
  ASSERT_TRUE(records.start(7, qvext::documents::op_createmani, named("new.xml"), [](std::uint32_t) { return true; }));
  tracecore::testing::capture_t trace;
  int sends = 0;
  EXPECT_FALSE(records.start(7, qvext::documents::op_preparefillindata, named("other.xml"), [&](std::uint32_t) {
    ++sends;
    return true;
  }));
  EXPECT_EQ(sends, 0);
  EXPECT_TRUE(trace.contains("busy createmani"));
  EXPECT_EQ(records.lookup(7, 7)->manifest.filename, "new.xml");  // the first one continues

  // Another document is independent.
  EXPECT_TRUE(records.start(8, qvext::documents::op_preparefillindata, named("x.xml"), [](std::uint32_t) { return true; }));
}

TEST(OperationRecords, RequestThatDidNotGoOutLeavesTheDocumentIdle) {
  operation_records_t records;
  EXPECT_FALSE(records.start(9, qvext::documents::op_changepassword, named("a.xml"), [](std::uint32_t) { return false; }));
  EXPECT_FALSE(records.contains(9));
  EXPECT_TRUE(records.start(9, qvext::documents::op_changepassword, named("a.xml"), [](std::uint32_t) { return true; }));
  EXPECT_TRUE(records.contains(9));
}

TEST(OperationRecords, SendThatThrowsLeavesTheDocumentIdle) {
  operation_records_t records;
  EXPECT_THROW(static_cast<void>(records.start(12, qvext::documents::op_preparefillindata, named("a.xml"),
                             [](std::uint32_t) -> bool { throw std::runtime_error("no Agent"); })),
               std::runtime_error);
  EXPECT_FALSE(records.contains(12));
  // The page is not stuck as busy: the next fill-in goes out.
  tracecore::testing::capture_t trace;
  EXPECT_TRUE(records.start(12, qvext::documents::op_preparefillindata, named("a.xml"), [](std::uint32_t) { return true; }));
  EXPECT_FALSE(trace.contains("busy"));
}

TEST(OperationRecords, NoIdStartsNothing) {
  operation_records_t records;
  int sends = 0;
  EXPECT_FALSE(records.start(0, qvext::documents::op_createmani, {}, [&](std::uint32_t) { return ++sends, true; }));
  EXPECT_EQ(sends, 0);
  EXPECT_EQ(records.size(), 0u);
}

TEST(OperationRecords, LookupFailures) {
  operation_records_t records;
  ASSERT_TRUE(records.start(5, qvext::documents::op_createmani, {}, [](std::uint32_t) { return true; }));
  tracecore::testing::capture_t trace;
  EXPECT_FALSE(records.lookup(6, 5));
  EXPECT_TRUE(trace.contains("This is different document."));
  EXPECT_FALSE(records.lookup(11, 11));
  EXPECT_TRUE(trace.contains("We have nothing for this requestID."));
  EXPECT_FALSE(records.lookup(0, 0));
}

TEST(OperationRecords, EraseOfAnAbsentRecordIsIgnored) {
  operation_records_t records;
  records.erase(1);
  ASSERT_TRUE(records.start(1, qvext::documents::op_createmani, {}, [](std::uint32_t) { return true; }));
  records.erase(1);
  EXPECT_FALSE(records.contains(1));
  EXPECT_EQ(records.size(), 0u);
}

}  // namespace
