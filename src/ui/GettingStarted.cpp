/*
 * Drives the getting-started tutorial as a single step number. On looks up the user's action in
 * kTransitions, OnListRefresh moves the steps that wait on the state of the message list, and
 * CurrentHint gives the text and the target of the current step. Every change goes through
 * Advance, which moves only from the expected step and returns whether the step changed, so
 * callers can redraw only on true.
 */
#include "ui/GettingStarted.h"

namespace sorvane::ui {
namespace {

// Any step but the finished one.
constexpr std::int32_t kAnyStep = -1;

// One row of the table: from step `from`, event `event` moves the tutorial to step `to`.
struct Transition {
  std::int32_t from;
  TutorialEvent event;
  std::int32_t to;
};

// The steps the user's actions lead to; the first row that matches applies.
// The steps that wait on a list refresh are in OnListRefresh.
constexpr Transition kTransitions[] = {
    {0, TutorialEvent::CheckMail, 1},
    {1, TutorialEvent::UnmarkedBinClicked, 2},
    {2, TutorialEvent::MessageClicked, 3},
    {3, TutorialEvent::Tagged, 4},
    {4, TutorialEvent::AllJunkBinClicked, 5},
    {5, TutorialEvent::RemoveDeleted, 6},
    {7, TutorialEvent::LaunchEmailApp, GettingStarted::kFinished},
    {kAnyStep, TutorialEvent::StopTutorial, GettingStarted::kFinished},
    {kAnyStep, TutorialEvent::GettingStartedDone, 0},
    {GettingStarted::kFinished, TutorialEvent::GettingStartedDone, 0},
};

struct StepHint {
  std::int32_t step;
  TutorialTarget target;
  const char* text;
};

// A step without a row here, such as kFinished, shows no hint; CurrentHint handles kEmptyMailbox
// before this table.
constexpr StepHint kHints[] = {
    {0, TutorialTarget::CheckMailButton, "Start by Checking your Mail"},
    {1, TutorialTarget::BinsList,
     "As mail comes in, it will be tagged and categorized.\n Unmarked Messages are messages that the\n system does "
     "not know what to do with.\nAt first, most messages will be shown here until\n the system learns what to do with "
     "them.\nClick on 'Unmarked' to continue."},
    {2, TutorialTarget::MessageList, "Click on a message to select and view it."},
    {3, TutorialTarget::TagButtons,
     "Tag each message as Junk or Friend\nThe program learns who your friends are\nand what you consider to be "
     "junk.\nIn a few days, it will start to really\nbecome efficient at identifying junk mail."},
    {4, TutorialTarget::BinsList,
     "The first few times you use the program,\n it's important to check rejected messages for\n messages that may "
     "have been incorrectly\n tagged. Untag any messages if necessary."},
    {5, TutorialTarget::RemoveDeletedButton,
     "If there are any messages tagged for deletion, \nthe button here will remove them from your \nmailbox. Use "
     "this button after you've checked\n and tagged all your mail."},
    {6, TutorialTarget::None,
     "Now we need to wait until the deleted \nmessages have been removed (this may\n take a while if you have a lot "
     "of messages\n or are quarantining them)."},
    {7, TutorialTarget::LaunchEmailAppButton,
     "Now launch your email application\n to pick up all messages that are left."},
};

// The empty-mailbox hint when mail is checked automatically; the other text also asks the user to
// set that up.
constexpr const char* kEmptyWithAutomaticCheck =
    "You don't have any messages in your\n mailbox. Just minimize the application.\n The icon in your tray bar will "
    "turn to\n green when new messages come in.";
constexpr const char* kEmptyWithoutAutomaticCheck =
    "You don't have any messages in your\n mailbox. Configure the program to\n check mail regularly, then\n just "
    "minimize the application.\n The icon in your tray bar will turn to \ngreen when new messages come in.";

}  // namespace

// Rows are tried in order. A row whose event matches but whose step does not is skipped, so a
// later row may still apply. Example: GettingStartedDone at step 3 matches the kAnyStep row and
// goes to 0; at kFinished it skips that row and reaches the last one, which also goes to 0. At
// step 0 the same event finds a match but returns false, because the step would not change.
bool GettingStarted::On(TutorialEvent event) {
  for (const Transition& t : kTransitions) {
    if (t.event != event) continue;
    // kAnyStep never matches once the tutorial is finished.
    const bool matches = t.from == kAnyStep ? step_ != kFinished : step_ == t.from;
    if (matches) return Advance(step_, t.to);
  }
  return false;
}

// Runs three checks in order. Finished deletions move step 6 to 7. The first idle refresh that
// finds no messages on the server moves any unfinished step to kEmptyMailbox, and once
// emptyHintShown_ is set that check does nothing more. Mail on the server moves kEmptyMailbox back
// to 1. Example: at step 0 with no account checking and 0 messages, the step becomes
// kEmptyMailbox; a later refresh with 5 messages moves it to 1.
bool GettingStarted::OnListRefresh(const ListRefreshFacts& facts) {
  bool changed = false;
  if (!facts.anyTaggedForDeletion) changed |= Advance(6, 7);
  if (!facts.anyAccountChecking && facts.serverMessages == 0 && !emptyHintShown_) {
    emptyHintShown_ = true;
    // The flag is set even at kFinished, and then the step is left alone.
    if (step_ != kFinished) changed |= Advance(step_, kEmptyMailbox);
  }
  if (facts.serverMessages > 0) changed |= Advance(kEmptyMailbox, 1);
  return changed;
}

bool GettingStarted::Advance(std::int32_t from, std::int32_t to) {
  // Returns false when the tutorial is elsewhere or would stay where it is, so callers see a
  // change only when the step really moved.
  if (step_ != from || from == to) return false;
  step_ = to;
  return true;
}

// At kEmptyMailbox the text depends on automatic checking; without it the hint points at the
// options area.
std::optional<GettingStarted::Hint> GettingStarted::CurrentHint(bool automaticCheck) const {
  if (step_ == kEmptyMailbox) {
    if (automaticCheck) return Hint{kEmptyWithAutomaticCheck, TutorialTarget::None};
    return Hint{kEmptyWithoutAutomaticCheck, TutorialTarget::OptionsArea};
  }
  for (const StepHint& hint : kHints)
    if (hint.step == step_) return Hint{hint.text, hint.target};
  return std::nullopt;
}

}  // namespace sorvane::ui
