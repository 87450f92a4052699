/*
 * Picks a message's row colour: a non-zero colour already on the message wins, otherwise the
 * category's row in a fixed table gives it (the one simple junk grey when showSimple is set and
 * the row is junk), and then the accept and delete tags may override or fill it in.
 */
#include "filter/MessageCategory.h"

#include <string>

namespace sorvane::filter {
namespace {

// One table row per engine category: its own colour, and whether showSimple replaces that colour
// with the simple junk grey.
struct Colour {
  const char* category;
  uint32_t colour;
  bool junk;
};
constexpr Colour kColours[] = {
    {category::kFriend, 0x007F00, false},   {category::kBlacklisted, 0x00001F, true},
    {category::kRestored, 0xAF0FAF, false}, {category::kVirus, 0x3F3FEF, false},
    {category::kImage, 0x7F7FFF, true},     {category::kDnsbl, 0x1F1F1F, true},
    {category::kUrl, 0x7F7F7F, true},       {category::kTagged, 0x9F9F9F, true},
    {category::kSpam, 0x7F7FFF, true},      {category::kJunk, 0x5F5F5F, true},
};
constexpr uint32_t kSimpleJunk = 0x5F5F5F;
constexpr uint32_t kAcceptedColour = 0x00FFFF;
constexpr uint32_t kDeletedColour = 0x5F7FBF;

}  // namespace

uint32_t CategoryColour(const model::MailMessage& m, bool showSimple) {
  if (m.colour != 0) return m.colour;
  uint32_t colour = 0;
  for (const Colour& entry : kColours) {
    if (m.category == entry.category) {
      colour = showSimple && entry.junk ? kSimpleJunk : entry.colour;
      break;
    }
  }
  // An accept tag overrides the table colour, also for a category the table lacks, except on
  // Friend, Virus and Restored messages, which keep their own colours.
  if (m.acceptTag && m.category != category::kFriend && m.category != category::kVirus &&
      m.category != category::kRestored)
    colour = kAcceptedColour;
  // The delete colour only fills a gap: e.g. a deleted message with a custom category that is not
  // in the table, and without an accept tag.
  if (colour == 0 && m.deleteTag) colour = kDeletedColour;
  return colour;
}

}  // namespace sorvane::filter
