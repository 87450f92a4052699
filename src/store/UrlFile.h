#pragma once

#include <string>

#include "model/AddressList.h"

namespace sorvane::store {

// One date field of URL.dat: "D:" and the day count with "%5.9f", cut to 17
// characters ("D:38000.500000000").
std::string FormatDayField(double days);

// URL.dat's bytes: "%s %s %s\r\n" of the added date, the last date and the
// URL per entry from the head of the list; an empty list is a single blank.
// (The lines are read by ReadTextLines and taken apart by the URL list.)
std::string FormatUrlFile(const model::AddressList& list);

}  // namespace sorvane::store
