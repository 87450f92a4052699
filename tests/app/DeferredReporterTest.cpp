/*
 * Checks that DeferredReporter holds back every error and message box, answers each box at once
 * without waiting for a person, and then shows what it held in its original order, once. It also
 * checks that a flood of errors is cut off at kMaxHeld and that one counting line stands in for
 * the rest.
 */
#include <gtest/gtest.h>

#include "app/DeferredReporter.h"
#include "common/BoxKind.h"
#include "support/RecordingSinks.h"

namespace sorvane::app {
namespace {

TEST(DeferredReporterTest, ShowsNothingUntilAskedThenEverythingInOrder) {
  test::RecordingErrors shown;
  DeferredReporter deferred(shown);

  // ReportError gives back the same text that FormatErrorText makes with an empty third argument,
  // even though nothing is shown yet.
  EXPECT_EQ(deferred.ReportError("Acct:Home\nPop Socket Error", 111),
            common::FormatErrorText("Acct:Home\nPop Socket Error", 111, ""));
  EXPECT_EQ(deferred.ShowAppMessage("Saved", "Message", common::BoxButtons::Ok), common::BoxAnswer::Ok);
  // Nobody is there to answer: the safe answer.
  EXPECT_EQ(deferred.ShowAppMessage("Delete?", "Warning", {common::BoxButtons::YesNo, common::BoxIcon::Exclamation}),
            common::BoxAnswer::No);
  // With a Cancel button on offer, Cancel is the answer, not No.
  EXPECT_EQ(deferred.ShowAppMessage("Save?", "Warning", common::BoxButtons::YesNoCancel), common::BoxAnswer::Cancel);
  EXPECT_EQ(shown.Transcript(), "");

  deferred.ShowPending();
  test::RecordingErrors expected;
  expected.ReportError("Acct:Home\nPop Socket Error", 111);
  expected.ShowAppMessage("Saved", "Message", common::BoxButtons::Ok);
  expected.ShowAppMessage("Delete?", "Warning", {common::BoxButtons::YesNo, common::BoxIcon::Exclamation});
  expected.ShowAppMessage("Save?", "Warning", common::BoxButtons::YesNoCancel);
  EXPECT_EQ(shown.Transcript(), expected.Transcript());

  deferred.ShowPending();  // shown once only
  EXPECT_EQ(shown.Transcript(), expected.Transcript());
}

TEST(DeferredReporterTest, AFloodIsCountedNotKept) {
  test::RecordingErrors shown;
  DeferredReporter deferred(shown);
  // There are five reports more than can be held, so the five beyond kMaxHeld are dropped and only
  // counted.
  for (size_t i = 0; i < DeferredReporter::kMaxHeld + 5; ++i) deferred.ReportError("POP Socket Error", 0);
  deferred.ShowPending();
  // This is the kMaxHeld kept errors plus one line that counts the dropped ones.
  ASSERT_EQ(shown.errors().size(), DeferredReporter::kMaxHeld + 1);
  EXPECT_EQ(shown.errors().back(), "5 more messages were not shown");
}

}  // namespace
}  // namespace sorvane::app
