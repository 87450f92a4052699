#pragma once

#include <string>

#include "app/MailDriver.h"
#include "app/ServerTotals.h"
#include "app/UserInterface.h"
#include "model/Bins.h"
#include "model/ListStore.h"

namespace sorvane::app {

// What a refresh of the message list found, besides drawing.
struct RefreshOutcome {
  model::BinCounts counts;
  std::string statusText;   // "Downloading ..." or "Shown: ..."
  bool newMail = false;     // the servers report more mail than at the last sound
  bool outOfStep = false;   // more records than the servers hold: cleared, checking again
};

// The parts of the list refresh that are not drawing: withdrawn records are
// destroyed while no account checks, the bins are counted, the new-mail
// sound is decided (and played through the interface when `notifySound` is
// set), and a list that shows more messages than the servers hold is
// rebuilt by a new check. Takes the store lock itself.
RefreshOutcome RefreshEngine(model::ListStore& store, ServerTotals& totals, MailDriver& driver, UserInterface& ui,
                             model::Bin current, const std::string& notifySound);

}  // namespace sorvane::app
