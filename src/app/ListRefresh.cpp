/*
 * Carries out the non-drawing part of a list refresh. Under one store lock it counts the bins,
 * builds the status text and progress, and decides whether there is new mail. When the list shows
 * more than the servers hold, it clears the records. The sound, the status label and any new check
 * come after the lock is released.
 */
#include "app/ListRefresh.h"

#include "common/TextUtil.h"

namespace sorvane::app {

RefreshOutcome RefreshEngine(model::ListStore& store, ServerTotals& totals, MailDriver& driver, UserInterface& ui,
                             model::Bin current, const std::string& notifySound) {
  RefreshOutcome outcome;
  const bool checking = !driver.AllWorkersIdle();
  bool rebuild = false;
  {
    auto lock = store.Lock();
    // Withdrawn records are destroyed only while every worker is idle.
    if (!checking) store.DestroyWithdrawn();
    outcome.counts = model::CountBins(store.messages(), current);
    totals.TaggedLeft(outcome.counts.deleted);

    if (driver.AnyScanning()) {
      const int servers = totals.servers();
      outcome.statusText = common::Format("Downloading %d of %d Messages", store.recordCounter, servers);
      // Example: 30 records of 120 on the servers sets the progress to 25.
      if (servers > 0) ui.SetProgress(store.recordCounter * 100 / servers);
    }

    if (!checking) {
      ui.ShowStopControls(false);
      // New mail is taken only once every live record is classified, so the sound waits for
      // classification to finish.
      bool pending = false;
      for (const model::MailMessage& message : store.messages())
        pending = pending || (!message.classified && !message.withdrawn);
      if (!pending) outcome.newMail = totals.TakeNewMail();
    }

    if (outcome.statusText.empty()) {
      outcome.statusText = common::Format("Shown: %d of %d Messages", outcome.counts.shown, store.recordCounter);
      // More mail on the servers than records means the listing was cut short.
      if (totals.servers() > store.recordCounter) outcome.statusText += "-- * Interrupted *";
      totals.KeepLastListing();
      // Records are cleared only while no session holds one.
      if (!checking && outcome.counts.shown > totals.servers()) {
        for (const model::MailMessage& message : store.messages()) store.UpdateStatus(message);
        store.ClearMessages();
        totals.Forget();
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
