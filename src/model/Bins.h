#pragma once

#include <optional>
#include <string>

#include "model/ListStore.h"

namespace sorvane::model {

// The six views over the message chain, in the order of their index.
enum class Bin { AllMessages = 0, Accepted = 1, NewJunk = 2, AllJunk = 3, Unmarked = 4, Deleted = 5 };
inline constexpr int kBinCount = 6;

const char* BinName(Bin bin);
// Whether the bin lists this record.
bool BinShows(Bin bin, const MailMessage& message);
// Junk categories that count as new junk.
bool IsNewJunkCategory(const std::string& category);

// The counts of the bins list, as the refresh takes them over the chain.
struct BinCounts {
  int total = 0;
  int accepted = 0;
  int junk = 0;
  int newJunk = 0;
  int unmarked = 0;
  int deleted = 0;
  int shown = 0;  // records the current bin lists
};
BinCounts CountBins(const ListStore::Chain& chain, Bin current);

// The bins list: a name row and a count row per bin with empty rows between
// ("New Junk (%d)" is one row). Which bin a row belongs to, if any.
std::optional<Bin> BinAtRow(int row);
// Row that shows the bin's count.
int BinCountRow(Bin bin);
int BinNameRow(Bin bin);

}  // namespace sorvane::model
