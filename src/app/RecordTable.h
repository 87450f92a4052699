#pragma once

#include <ostream>

#include "model/ListStore.h"

namespace sorvane::app {

// One tab-separated line per record still held, in chain order: account,
// uid, from address, subject, category ("" when none), reason, status
// letters ("-" when none). Returns how many lines were written; the caller
// holds the store lock.
int PrintRecordTable(const model::ListStore& store, std::ostream& out);

}  // namespace sorvane::app
