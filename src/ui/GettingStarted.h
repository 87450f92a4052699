#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::ui {

// What the user did (or a list refresh found) that the tutorial follows.
enum class TutorialEvent {
  CheckMail,           // pressed Check Mail
  UnmarkedBinClicked,  // clicked the "Unmarked" bin
  MessageClicked,      // clicked a message
  Tagged,              // Junk, Delete, Accept or Friend
  AllJunkBinClicked,   // clicked the "All Junk" bin
  RemoveDeleted,       // pressed Remove Deleted
  LaunchEmailApp,      // pressed Launch email App
  StopTutorial,        // pressed Stop Tutorial
  GettingStartedDone,  // completed the Getting Started wizard
};

// The control a hint points at; the window knows which widget that is.
enum class TutorialTarget {
  None,  // the hint has no arrow
  CheckMailButton,
  BinsList,
  MessageList,
  TagButtons,
  RemoveDeletedButton,
  LaunchEmailAppButton,
  OptionsArea,
};

// What a refresh of the message list found, for the steps that wait on one.
struct ListRefreshFacts {
  bool anyTaggedForDeletion = false;
  bool anyAccountChecking = false;
  long serverMessages = 0;  // the servers' message total
};

// The getting-started tutorial: which hint shows, and the step the user's
// actions lead to. Steps 0 to 7 walk through the working cycle (check,
// Unmarked bin, select, tag, All Junk bin, Remove Deleted, wait, launch the
// mail program); 20 is the empty-mailbox hint; 99 is a finished tutorial.
// It has no window of its own: the window reports events and then shows the
// current hint (ShowTutorialStep in ui/TutorialHint.h).
class GettingStarted {
 public:
  static constexpr std::int32_t kFinished = 99;
  static constexpr std::int32_t kEmptyMailbox = 20;

  struct Hint {
    std::string text;
    TutorialTarget target = TutorialTarget::None;
  };

  // Keeps the step in `tutorialSetting`, the `Tutorial` setting as the
  // settings loader left it (an unfinished tutorial starts again at 0, and
  // ends for good after three starts), so saving the settings saves it.
  explicit GettingStarted(std::int32_t& tutorialSetting) : step_(tutorialSetting) {}

  std::int32_t step() const { return step_; }

  // Follows one event; true when the step changed (the window then shows
  // the new step).
  bool On(TutorialEvent event);
  // Follows a refresh of the message list: step 6 goes on to 7 once nothing
  // is tagged for deletion; once per run, empty servers while no account is
  // checking show the empty-mailbox hint (20) unless the tutorial is
  // finished; from 20, mail on the servers goes back to 1. True when the
  // step changed.
  bool OnListRefresh(const ListRefreshFacts& facts);
  // When the step is `from`, makes it `to`; true when it did.
  bool Advance(std::int32_t from, std::int32_t to);

  // The hint of the current step; none when the tutorial is finished or the
  // step has no hint. The empty-mailbox hint depends on whether mail is
  // checked automatically (a check interval above 0).
  std::optional<Hint> CurrentHint(bool automaticCheck) const;
  // Whether "Stop Tutorial" is shown: while the tutorial is not finished.
  bool StopButtonShown() const { return step_ != kFinished; }

 private:
  std::int32_t& step_;
  bool emptyHintShown_ = false;
};

}  // namespace sorvane::ui
