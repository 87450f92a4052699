#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/ListStore.h"

namespace sorvane::cli {

// One record as the table shows it.
struct RecordRow {
  std::string account;
  std::string uid;
  std::string from;  // the from address
  std::string subject;  // as a person reads it (UTF-8)
  std::string category;  // "" when none
  std::string reason;
  std::string flags;  // the status letters, "-" when none
};

// The rows of the records still held, in chain order; the caller holds the
// store lock.
std::vector<RecordRow> RecordRows(const model::ListStore& store);

// The line of field names above the tables below; `withFate` for the
// deletion table's eighth field.
std::string RecordTableHeader(bool withFate);

// One tab-separated line per record still held, in chain order: account,
// uid, from address, subject, category, reason, status letters. Returns how
// many lines were written; the caller holds the store lock.
int PrintRecordTable(const model::ListStore& store, std::ostream& out);

// The table after Remove Deleted: one line per row of `seen` (the records
// held before it ran), with an eighth field: "deleted" when the deletion
// took the record away (off the server), "kept" when the store still holds
// it. Returns how many lines were written; the caller holds the store lock.
int PrintDeletionTable(const std::vector<RecordRow>& seen, const model::ListStore& store, std::ostream& out);

}  // namespace sorvane::cli
