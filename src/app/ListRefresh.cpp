#include "app/ListRefresh.h"

#include "common/TextUtil.h"

namespace sorvane::app {

RefreshOutcome RefreshEngine(model::ListStore& store, MailDriver& driver, UserInterface& ui, model::Bin current,
                             const std::string& notifySound) {
  RefreshOutcome outcome;
  const bool checking = !driver.AllWorkersIdle();
  bool rebuild = false;
  {
    auto lock = store.Lock();
    if (!checking) store.DestroyWithdrawn();
    outcome.counts = model::CountBins(store.messages(), current);
    store.remainingToDelete = outcome.counts.deleted;

    if (driver.AnyScanning()) {
      outcome.statusText =
          common::Format("Downloading %d of %d Messages", store.recordCounter, store.serversTotal);
      if (store.serversTotal > 0) ui.SetProgress(store.recordCounter * 100 / store.serversTotal);
    }

    if (!checking) {
      ui.ShowStopControls(false);
      bool pending = false;
      for (const model::MailMessage& message : store.messages())
        pending = pending || (!message.classified && !message.withdrawn);
      if (!pending && store.serversTotal > store.totalAtLastSound) {
        store.totalAtLastSound = store.serversTotal;
        outcome.newMail = true;
      }
    }

    if (outcome.statusText.empty()) {
      store.messageTotal = store.recordCounter;
      outcome.statusText = common::Format("Shown: %d of %d Messages", outcome.counts.shown, store.recordCounter);
      if (store.serversTotal > store.recordCounter) outcome.statusText += "-- * Interrupted *";
      if (store.totalAtLastSound > store.serversTotal) store.serversTotal = store.totalAtLastSound;
      // Records are cleared only while no session holds one.
      if (!checking && outcome.counts.shown > store.serversTotal) {
        for (const model::MailMessage& message : store.messages()) store.UpdateStatus(message);
        store.ClearMessages();
        rebuild = true;
      }
    }
  }
  if (outcome.newMail && !notifySound.empty()) ui.PlaySound(notifySound);
  ui.SetStatusLabel(outcome.statusText);
  if (rebuild) {
    outcome.outOfStep = true;
    driver.CheckMail();
  }
  return outcome;
}

}  // namespace sorvane::app
