/*
 * Prints one line per record held in the store, skipping withdrawn records. Status letters come
 * from StatusFlags, and "-" stands in when there are none, so every line keeps seven fields.
 */
#include "app/RecordTable.h"

#include "app/TabSeparated.h"
#include "model/StatusFlags.h"

namespace sorvane::app {

int PrintRecordTable(const model::ListStore& store, std::ostream& out) {
  int lines = 0;
  for (const model::MailMessage& m : store.messages()) {
    if (m.withdrawn) continue;
    std::string flags = model::StatusFlags(m);
    out << TabSeparatedLine({m.account, m.uid, m.fromAddress, m.subject, m.category, m.reason, flags.empty() ? "-" : flags});
    ++lines;
  }
  out.flush();
  return lines;
}

}  // namespace sorvane::app
