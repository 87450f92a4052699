#pragma once

#include <string>
#include <string_view>

#include "model/DateTime.h"
#include "model/ListStore.h"
#include "store/AddressFile.h"

namespace sorvane::store {

// Status.dat: an optional "Ver:n" line, then one entry a line, up to the end
// or a line "---". Lines of version 0 files ("uid flags" or "uid") are
// rewritten to the current form ("- flags uid"); each line is handed on in
// the current form ("date flags uid").
void ReadStatusLines(std::string_view bytes, const LineHandler& handle, const Pump& pump = {});

// Status.dat's bytes: "Ver:1.00", then "%s %s %s\r\n" of date, flags and uid
// per entry from the head of the list. Entries without flags get "-" and
// undated ones (no date or "-") today's date; an entry whose date plus 15
// days is not later than `now` has expired: it is left out and its flags are
// emptied. Dates are read in the given order (an unreadable one is today).
std::string FormatStatusFile(model::ListStore::StatusList& list, const model::DateTime& now, bool monthFirst);

}  // namespace sorvane::store
