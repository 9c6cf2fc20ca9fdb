/*
 * Tests nsCOMPtr and its helpers (getter_AddRefs, do_QueryInterface, SameCOMIdentity) against
 * counted_t, whose refs field and the global g_live_objects count make every AddRef, Release and
 * destruction visible. The fixture's TearDown checks after each test that no counted object is
 * alive, so a test that leaks a reference fails there even when all its own checks pass.
 */
#include <gtest/gtest.h>

#include "test_object.h"
#include "xpcom/nsCOMPtr.h"

namespace {

using xpcom_test::counted_t;
using xpcom_test::g_live_objects;

class ComPtr : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(g_live_objects, 0) << "an object was leaked"; }
};

TEST_F(ComPtr, CopyMoveAndResetKeepTheCountExact) {
  auto* raw = new counted_t;
  {
    nsCOMPtr<nsIDOMEventTarget> a(raw);
    EXPECT_EQ(raw->refs, 1u);
    nsCOMPtr<nsIDOMEventTarget> b = a;
    EXPECT_EQ(raw->refs, 2u);
    // A move hands b's reference to c without an AddRef, so the count stays at 2 and b is left
    // empty.
    nsCOMPtr<nsIDOMEventTarget> c = std::move(b);
    EXPECT_EQ(raw->refs, 2u);
    EXPECT_EQ(b.get(), nullptr);
    a = a.get();  // assigning what it holds must not free the object on the way
    EXPECT_EQ(raw->refs, 2u);
    a = c;
    EXPECT_EQ(raw->refs, 2u);
    c = nullptr;
    EXPECT_EQ(raw->refs, 1u);
    nsIDOMEventTarget* out = nullptr;
    // forget passes a's reference to out without a Release, so refs stays 1 and out now owns it;
    // attach below takes it back without an AddRef, so leaving the scope releases that last
    // reference.
    a.forget(&out);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(raw->refs, 1u);
    a.attach(out);
  }
  // All three pointers are gone here; a count of 0 means the object was destroyed exactly once,
  // neither leaked nor freed twice.
  EXPECT_EQ(g_live_objects, 0);
}

// The out slot is the pointer itself: a check later in the same expression already sees it.
TEST_F(ComPtr, GetterAddRefsFillsThePointerAtOnce) {
  nsCOMPtr<counted_t> holder(new counted_t);
  nsCOMPtr<nsIDOMEventTarget> target;
  bool seen_during_expression = holder->GetSelf(getter_AddRefs(target)) == NS_OK && target != nullptr;
  EXPECT_TRUE(seen_during_expression);
  // One reference is held by holder and one was handed to target by GetSelf.
  EXPECT_EQ(holder->refs, 2u);
  // Filling it again releases the old reference first.
  EXPECT_EQ(holder->GetSelf(getter_AddRefs(target)), NS_OK);
  // GetSelf raises the count to 3 and the reference target held before is dropped, so it is back
  // at 2 rather than 3.
  EXPECT_EQ(holder->refs, 2u);
}

TEST_F(ComPtr, QueryInterfaceGivesViewsAndStatus) {
  nsCOMPtr<nsIDOMEventTarget> target(new counted_t);
  nsresult rv = NS_ERROR_FAILURE;
  // rv starts as NS_ERROR_FAILURE, so the check below shows that do_QueryInterface wrote the
  // status itself.
  nsCOMPtr<nsIInterfaceRequestor> req = do_QueryInterface(target, &rv);
  EXPECT_EQ(rv, NS_OK);
  ASSERT_TRUE(req);
  // counted_t hands out its two interfaces as different base subobjects at different addresses, so
  // this check compares identity rather than the raw pointers.
  EXPECT_TRUE(SameCOMIdentity(req, target));

  // counted_t does not implement nsIFactory, so the query fails and leaves the pointer null.
  nsCOMPtr<nsIFactory> none = do_QueryInterface(target, &rv);
  EXPECT_EQ(rv, NS_ERROR_NO_INTERFACE);
  EXPECT_EQ(none.get(), nullptr);

  nsIDOMEventTarget* null_source = nullptr;
  // A null source yields NS_ERROR_NULL_POINTER, which is distinct from the NS_ERROR_NO_INTERFACE
  // of a failed query.
  nsCOMPtr<nsIInterfaceRequestor> from_null = do_QueryInterface(null_source, &rv);
  EXPECT_EQ(rv, NS_ERROR_NULL_POINTER);
  EXPECT_EQ(from_null.get(), nullptr);

  nsCOMPtr<nsISupports> via_void;
  // getter_AddRefs also serves as the void** out argument of a plain QueryInterface call.
  EXPECT_EQ(target->QueryInterface(nsISupports::kIID, getter_AddRefs(via_void)), NS_OK);
  EXPECT_TRUE(SameCOMIdentity(via_void, req));
  // A null pointer never shares the identity of a live object.
  EXPECT_FALSE(SameCOMIdentity(via_void, nullptr));
}

}  // namespace
