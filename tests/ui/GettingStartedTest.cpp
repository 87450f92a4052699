/*
 * Table-driven checks of GettingStarted, the tutorial's step machine. Each instance works on a
 * caller's int32 setting held by reference and keeps that setting equal to its step. On() moves a
 * step forward on that step's own event, and the stop and restart events move it from any step.
 * OnListRefresh moves the steps that wait on the list, and CurrentHint gives each step's text and
 * the control it points at; the steps run 0 to 7, with kEmptyMailbox and kFinished beside them.
 */
#include "ui/GettingStarted.h"

#include <gtest/gtest.h>

namespace sorvane::ui {
namespace {

using Event = TutorialEvent;
constexpr std::int32_t kFinished = GettingStarted::kFinished;
constexpr std::int32_t kEmpty = GettingStarted::kEmptyMailbox;

TEST(GettingStarted, EachStepWaitsForItsOwnAction) {
  struct Case {
    std::int32_t from;
    Event event;
    std::int32_t to;
  } cases[] = {
      // The working cycle, step by step.
      {0, Event::CheckMail, 1},
      {1, Event::UnmarkedBinClicked, 2},
      {2, Event::MessageClicked, 3},
      {3, Event::Tagged, 4},
      {4, Event::AllJunkBinClicked, 5},
      {5, Event::RemoveDeleted, 6},
      {7, Event::LaunchEmailApp, kFinished},
      // Another step's action changes nothing.
      {0, Event::Tagged, 0},
      {1, Event::CheckMail, 1},
      {3, Event::MessageClicked, 3},
      {6, Event::RemoveDeleted, 6},
      {6, Event::LaunchEmailApp, 6},
      {kEmpty, Event::CheckMail, kEmpty},
      {kFinished, Event::CheckMail, kFinished},
      // Stop from any step; Getting Started starts again from any.
      {0, Event::StopTutorial, kFinished},
      {kEmpty, Event::StopTutorial, kFinished},
      {4, Event::GettingStartedDone, 0},
      {kFinished, Event::GettingStartedDone, 0},
  };
  // Neither RemoveDeleted nor LaunchEmailApp moves step 6; it moves on a list refresh, as the next
  // test shows.
  for (const Case& c : cases) {
    std::int32_t setting = c.from;
    GettingStarted tutorial(setting);
    // On() reports true exactly when the step changed, so the expected result is from != to.
    EXPECT_EQ(tutorial.On(c.event), c.from != c.to) << c.from << " " << static_cast<int>(c.event);
    EXPECT_EQ(tutorial.step(), c.to) << c.from << " " << static_cast<int>(c.event);
    EXPECT_EQ(setting, c.to) << "the Tutorial setting keeps the step";
  }
}

TEST(GettingStarted, ListRefreshesMoveTheWaitingSteps) {
  std::int32_t setting = 6;
  GettingStarted tutorial(setting);
  // At step 6, messages still tagged for deletion keep the step; a refresh with none tagged moves
  // it to 7.
  EXPECT_FALSE(tutorial.OnListRefresh({.anyTaggedForDeletion = true, .serverMessages = 4}));
  EXPECT_EQ(tutorial.step(), 6);
  EXPECT_TRUE(tutorial.OnListRefresh({.anyTaggedForDeletion = false, .serverMessages = 2}));
  EXPECT_EQ(tutorial.step(), 7);

  // Empty servers show the empty-mailbox hint once per run, not while a
  // check is running; mail on the servers goes back to step 1.
  EXPECT_FALSE(tutorial.OnListRefresh({.anyAccountChecking = true, .serverMessages = 0}));
  EXPECT_TRUE(tutorial.OnListRefresh({.serverMessages = 0}));
  EXPECT_EQ(tutorial.step(), kEmpty);
  EXPECT_TRUE(tutorial.OnListRefresh({.serverMessages = 3}));
  EXPECT_EQ(tutorial.step(), 1);
  // A second empty refresh in the same run does nothing, so the step stays at 1.
  EXPECT_FALSE(tutorial.OnListRefresh({.serverMessages = 0}));
  EXPECT_EQ(tutorial.step(), 1);

  std::int32_t finished = kFinished;
  GettingStarted done(finished);
  // A finished tutorial ignores refreshes, even when the servers are empty.
  EXPECT_FALSE(done.OnListRefresh({.serverMessages = 0}));
  EXPECT_EQ(done.step(), kFinished);
}

TEST(GettingStarted, HintsAndTheirTargets) {
  struct Case {
    std::int32_t step;
    bool automaticCheck;
    TutorialTarget target;
    const char* text;  // its beginning
  } cases[] = {
      {0, false, TutorialTarget::CheckMailButton, "Start by Checking your Mail"},
      {1, false, TutorialTarget::BinsList, "As mail comes in, it will be tagged and categorized.\n Unmarked"},
      {2, false, TutorialTarget::MessageList, "Click on a message to select and view it."},
      {3, false, TutorialTarget::TagButtons, "Tag each message as Junk or Friend\n"},
      {4, false, TutorialTarget::BinsList, "The first few times you use the program,\n"},
      {5, false, TutorialTarget::RemoveDeletedButton, "If there are any messages tagged for deletion, \n"},
      {6, false, TutorialTarget::None, "Now we need to wait until the deleted \n"},
      {7, false, TutorialTarget::LaunchEmailAppButton, "Now launch your email application\n"},
      {kEmpty, true, TutorialTarget::None, "You don't have any messages in your\n mailbox. Just minimize"},
      {kEmpty, false, TutorialTarget::OptionsArea, "You don't have any messages in your\n mailbox. Configure"},
  };
  for (const Case& c : cases) {
    std::int32_t setting = c.step;
    const GettingStarted tutorial(setting);
    // For kEmptyMailbox, the automatic-check flag chooses between two hints with different
    // targets, None and OptionsArea.
    const auto hint = tutorial.CurrentHint(c.automaticCheck);
    ASSERT_TRUE(hint.has_value()) << c.step;
    EXPECT_EQ(hint->target, c.target) << c.step;
    // rfind(text, 0) == 0 is a prefix test, so only the start of each long hint is fixed by the
    // test.
    EXPECT_EQ(hint->text.rfind(c.text, 0), 0u) << hint->text;
    // Every hinted step, kEmptyMailbox included, shows the Stop button.
    EXPECT_TRUE(tutorial.StopButtonShown()) << c.step;
  }
  // kFinished and the values 8 and -3, which are outside the table, give no hint.
  for (std::int32_t step : {kFinished, 8, -3}) {
    std::int32_t setting = step;
    EXPECT_FALSE(GettingStarted(setting).CurrentHint(true).has_value()) << step;
  }
  std::int32_t finished = kFinished;
  EXPECT_FALSE(GettingStarted(finished).StopButtonShown());
}

}  // namespace
}  // namespace sorvane::ui
