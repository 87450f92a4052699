/*
 * Sorts message records into six bins by their accept, friend, junk and delete tags, and maps the
 * bins list's rows to bins. kRows holds each bin's name and row pair in Bin order. BinName,
 * BinAtRow and the row look-ups index it by the enum's value.
 */
#include "model/Bins.h"

namespace sorvane::model {
namespace {
struct BinRows {
  const char* name;
  int nameRow;
  int countRow;  // equal to nameRow when name and count share the row
};
constexpr BinRows kRows[kBinCount] = {
    {"All Messages", 0, 1}, {"Accepted", 3, 4},   {"New Junk", 6, 6},
    {"All Junk", 7, 8},     {"Unmarked", 10, 11}, {"Deleted", 13, 14},
};

bool IsAccepted(const MailMessage& m) { return m.acceptTag || m.friendTag; }
bool IsJunk(const MailMessage& m) { return m.junkTag || m.junkBin; }
}  // namespace

const char* BinName(Bin bin) { return kRows[static_cast<int>(bin)].name; }

bool IsNewJunkCategory(const std::string& category) {
  return category == "DNSBL" || category == "Spam" || category == "IMG";
}

bool BinShows(Bin bin, const MailMessage& m) {
  switch (bin) {
    case Bin::AllMessages:
      return true;
    case Bin::Accepted:
      return IsAccepted(m);
    case Bin::NewJunk:
      return IsJunk(m) && IsNewJunkCategory(m.category);
    case Bin::AllJunk:
      return IsJunk(m);
    case Bin::Unmarked:
      return !IsAccepted(m) && !IsJunk(m) && !m.deleteTag;
    case Bin::Deleted:
      return m.deleteTag != 0;
  }
  // Reached only by a value outside the six enumerators.
  return false;
}

BinCounts CountBins(const ListStore::Chain& chain, Bin current) {
  BinCounts counts;
  for (const MailMessage& m : chain) {
    ++counts.total;
    // Accepted takes precedence over junk here, so a record tagged both adds to accepted only.
    // Deleted is counted on its own, while unmarked leaves deleted records out.
    if (IsAccepted(m)) {
      ++counts.accepted;
    } else if (IsJunk(m)) {
      ++counts.junk;
      if (IsNewJunkCategory(m.category)) ++counts.newJunk;
    } else if (!m.deleteTag) {
      ++counts.unmarked;
    }
    if (m.deleteTag) ++counts.deleted;
    if (BinShows(current, m)) ++counts.shown;
  }
  return counts;
}

std::optional<Bin> BinAtRow(int row) {
  // The rows between bins (2, 5, 9, 12) and any row from 15 on match no entry and give nullopt.
  for (int i = 0; i < kBinCount; ++i)
    if (row == kRows[i].nameRow || row == kRows[i].countRow) return static_cast<Bin>(i);
  return std::nullopt;
}

int BinCountRow(Bin bin) { return kRows[static_cast<int>(bin)].countRow; }
int BinNameRow(Bin bin) { return kRows[static_cast<int>(bin)].nameRow; }

}  // namespace sorvane::model
