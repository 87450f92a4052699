#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "model/MailAccount.h"
#include "model/MailMessage.h"

namespace sorvane::model {

// The one data store: the message chain of all accounts, the accounts and the
// totals beside them (the filter's lists join it later).
//
// Locking: one mutex guards everything here. Callers take it with Lock() at
// their entry points (a POP3 line, a classification step, a user command, a
// save or a refresh); the operations below never lock and expect it held.
class ListStore {
 public:
  using Chain = std::list<MailMessage>;

  ListStore() = default;
  ListStore(const ListStore&) = delete;
  ListStore& operator=(const ListStore&) = delete;

  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // The first record in chain order with this uid that is not withdrawn and,
  // when messageId is not empty, carries that message id; null when none.
  MailMessage* FindMessage(const std::string& uid, const std::string& messageId);
  // FindMessage(uid, ""), else a new record at the end of the chain with the
  // next sequence number and its saved tags applied. Never null: a record
  // that cannot be made ends the program (allocation failure).
  MailMessage* FindOrAddMessage(const std::string& uid, const std::string& account);
  // Deletes every record and zeroes the servers' total and record counter.
  void ClearMessages();
  // Unlinks and destroys the records that are withdrawn and not busy, with
  // their saved-status entries; returns how many went.
  int DestroyWithdrawn();

  Chain& messages() { return messages_; }
  const Chain& messages() const { return messages_; }
  // Bumped by ClearMessages, so a walker that let go of the lock can tell that
  // its position is gone.
  unsigned chainGeneration() const { return chainGeneration_; }

  // Accounts, newest first (configuration order reversed, as loaded).
  std::vector<MailAccount> accounts;
  // Messages on the servers: sum over accounts of the last LIST.
  int serversTotal = 0;
  // Records made since the last clear; also decreased as records go.
  int recordCounter = 0;
  std::string lastErrorText;

  // Totals the application keeps beside the store.
  int messageTotal = 0;       // the records' count at the last refresh
  int totalAtLastSound = 0;   // servers' total at the last new-mail sound
  int remainingToDelete = 0;  // records still to delete in this deletion run
  int deleteTotal = 0;        // records tagged when the deletion run began

 private:
  // Saved-status seam: applies a uid's saved tags to a new record and writes
  // its entry anew; forgets the entry of a destroyed record.
  void ApplySavedStatus(MailMessage& message);
  void ForgetSavedStatus(const MailMessage& message);

  std::mutex mutex_;
  Chain messages_;
  unsigned chainGeneration_ = 0;
};

}  // namespace sorvane::model
