#pragma once

#include <string_view>

#include "model/MailMessage.h"

namespace sorvane::mail {

// The copy a POP3 session saves of a tagged message before it sends DELE.
// Every call happens with the store lock held.
class QuarantineStep {
 public:
  virtual ~QuarantineStep() = default;
  // Whether this record gets a copy (quarantining on, not yet quarantined, ...).
  virtual bool Wants(const model::MailMessage& message) const = 0;
  // Opens the copy; false when it cannot be made (the failure is already
  // reported): the session then ends without deleting.
  virtual bool Begin(const model::MailMessage& message) = 0;
  // Appends bytes of the message (the server's transparency dots removed).
  virtual void Write(std::string_view bytes) = 0;
  // Completes the copy and its index line, both on the disk; false when that
  // failed. Only then may the session send DELE.
  virtual bool Finish(const model::MailMessage& message) = 0;
  // Drops a copy that cannot be completed.
  virtual void Abandon() = 0;

  // A session that deletes many messages at once completes their copies with
  // FinishUnsynced and makes all of them durable with one SyncFinished
  // before any of their DELE commands. FinishUnsynced completes the copy and
  // its index line without waiting for the disk; false when that failed.
  virtual bool FinishUnsynced(const model::MailMessage& message) { return Finish(message); }
  // Makes the copies this thread completed with FinishUnsynced durable;
  // false when that failed (the failure is already reported): then none of
  // them may be deleted.
  virtual bool SyncFinished() { return true; }
};

}  // namespace sorvane::mail
