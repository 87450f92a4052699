/*
 * Shows a legend of message colours. For each sample it builds a temporary message with a category
 * and accept and delete tags, then paints a row with the colour CategoryColour gives that message.
 * A first row uses the palette's selection colours.
 */
#include "ui/ColourLegend.h"

#include <QPalette>

#include "filter/MessageCategory.h"
#include "ui/ListColours.h"

namespace sorvane::ui {
namespace {

namespace category = filter::category;

struct Sample {
  const char* text;
  const char* category;
  bool accepted;
  bool deleted;
  // Passed as CategoryColour's second argument. The first five samples use true and the last six
  // false.
  bool simple;
};

constexpr Sample kSamples[] = {
    {"Friend", category::kFriend, false, false, true},
    {"Accepted", "", true, false, true},
    {"Deleted", "", false, true, true},
    {"Junk", category::kJunk, false, true, true},
    {"Virus", category::kVirus, false, true, true},
    {"Spam", category::kSpam, false, true, false},
    {"Junk", category::kJunk, false, true, false},
    {"Blacklisted", category::kBlacklisted, false, true, false},
    {"URL", category::kUrl, false, true, false},
    {"DNSBL", category::kDnsbl, false, true, false},
    {"Virus", category::kVirus, false, true, false},
};

}  // namespace

ColourLegend::ColourLegend(QWidget* parent) : QListWidget(parent) {
  setObjectName("colourLegend");
  setToolTip("Legend");
  setSelectionMode(NoSelection);
  setFocusPolicy(Qt::NoFocus);

  auto* selected = new QListWidgetItem("Selected", this);
  // The "Selected" row takes the current palette's highlight colours.
  selected->setBackground(palette().color(QPalette::Highlight));
  selected->setForeground(palette().color(QPalette::HighlightedText));
  for (const Sample& sample : kSamples) {
    model::MailMessage message;
    message.category = sample.category;
    message.acceptTag = sample.accepted;
    message.deleteTag = sample.deleted;
    auto* item = new QListWidgetItem(QString::fromLatin1(sample.text), this);
    PaintItem(*item, filter::CategoryColour(message, sample.simple));
  }
}

}  // namespace sorvane::ui
