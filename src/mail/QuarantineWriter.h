#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ErrorReporter.h"
#include "mail/QuarantineSettings.h"
#include "mail/QuarantineStep.h"
#include "mail/QuarantineStore.h"
#include "model/ListStore.h"

namespace sorvane::mail {

// The quarantine step of the POP3 delete sequence: one file per message in
// the quarantine folder, named after its unique id, and its index line in
// Quarantine.lst. The copy is written to a file without a name (or, where
// the file system cannot make one, under a hidden temporary name) and gets
// its own name only once it is complete and on the disk; then its index
// line is appended. So neither the folder nor the index ever shows a
// partial copy, also when the program is killed in the middle; a copy that
// cannot be completed is dropped.
//
// One writer serves every account: each worker thread has its own copy in
// progress. Calls come with the store lock held (the account list is read).
class QuarantineWriter : public QuarantineStep {
 public:
  QuarantineWriter(model::ListStore& store, QuarantineSettings settings, common::ErrorReporter& errors);
  ~QuarantineWriter() override;

  // Quarantining is on, the record has no copy yet, and it is not a "Virus"
  // while those are skipped.
  bool Wants(const model::MailMessage& message) const override;
  // Creates the copy's temporary file and checks that the index can be
  // opened; on failure reports "Unable to Quarantine Message:" + path or
  // "Unable to open Quarantine Message List".
  bool Begin(const model::MailMessage& message) override;
  void Write(std::string_view bytes) override;
  // Syncs the copy, gives it its name (a new one, never an existing file's),
  // appends its index line and syncs the folder, reporting a failure as
  // Begin does: true only when all of it is on disk.
  bool Finish(const model::MailMessage& message) override;
  void Abandon() override;
  // As Finish, without the syncs: those come for all such copies at once.
  bool FinishUnsynced(const model::MailMessage& message) override;
  bool SyncFinished() override;

  const QuarantineSettings& settings() const { return settings_; }

 private:
  struct Copy {
    std::FILE* file = nullptr;
    std::string path;          // the copy's name, once it has one
    std::string temporary;     // the hidden name meanwhile; "" for a file without one
    int writeError = 0;
  };
  // Opens a new temporary file in the folder; 0, or the error number.
  int OpenTemporary(Copy& copy) const;
  // Gives the complete copy a free name made from `name`; 0, or the error number.
  int Name(Copy& copy, const std::string& name) const;
  // Closes and deletes this thread's copy, if any.
  void Drop(Copy& copy);
  // Closes the copy (synced when `sync`), gives it its name (stored in
  // `named` when given) and appends its index line; false, with the failure
  // reported and the copy dropped, when that failed.
  bool Complete(const model::MailMessage& message, bool sync, std::string* named = nullptr);
  std::string AccountAddress(const std::string& accountName) const;

  model::ListStore& store_;
  QuarantineSettings settings_;
  common::ErrorReporter& errors_;
  QuarantineStore index_;
  std::mutex mutex_;
  std::map<std::thread::id, Copy> copies_;
  // Per thread, the copies completed without a sync.
  std::map<std::thread::id, std::vector<std::string>> unsynced_;
};

}  // namespace sorvane::mail
