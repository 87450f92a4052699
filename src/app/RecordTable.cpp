#include "app/RecordTable.h"

#include "model/StatusFlags.h"

namespace sorvane::app {

int PrintRecordTable(const model::ListStore& store, std::ostream& out) {
  int lines = 0;
  for (const model::MailMessage& m : store.messages()) {
    if (m.withdrawn) continue;
    std::string flags = model::StatusFlags(m);
    out << m.account << '\t' << m.uid << '\t' << m.fromAddress << '\t' << m.subject << '\t' << m.category << '\t'
        << m.reason << '\t' << (flags.empty() ? "-" : flags) << '\n';
    ++lines;
  }
  out.flush();
  return lines;
}

}  // namespace sorvane::app
