/*
 * Builds the message-list commands as QActions bound to member functions, and runs them on the
 * table's current or selected rows through the tag commands. Each tagging command first notes the
 * current row and the key of the row below it, then tags, calls the refresh callback and selects
 * again by that key or position, because the refresh can remove or shift rows. ShowStateOf copies
 * the record's tags onto the checkable actions. View, forward and redirect go through the window
 * hooks and stay disabled when their hook is empty.
 */
#include "ui/MessageActions.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include "common/BoxKind.h"
#include "filter/MessageCategory.h"
#include "ui/MessageBoxes.h"
#include "ui/MessageTable.h"
#include "ui/ReplyLink.h"
#include "ui/WaitCursor.h"

namespace sorvane::ui {

MessageActions::MessageActions(MessageTable& table, app::TagCommands& tags, const WindowHooks& hooks, QWidget* window,
                               std::function<void()> refresh, std::function<model::Bin()> bin)
    : QObject(window),
      table_(table),
      tags_(tags),
      hooks_(hooks),
      window_(window),
      refresh_(std::move(refresh)),
      bin_(std::move(bin)) {
  junk = Make("Junk", "Tag/Untag message as Junk", QKeySequence(Qt::CTRL | Qt::Key_J), &MessageActions::Junk);
  remove = Make("Delete", "Tag/UnTag Message for Deletion", QKeySequence(Qt::Key_Delete), &MessageActions::Delete);
  accept = Make("Accept", "Accept Message", QKeySequence(Qt::CTRL | Qt::Key_K), &MessageActions::Accept);
  makeFriend = Make("Friend", "Mark/Unmark Sender as a Friend", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                    &MessageActions::Friend);
  // Only Junk, Delete and Friend are checkable, and ShowStateOf sets their checked state; Accept
  // stays a plain button.
  for (QAction* toggle : {junk, remove, makeFriend}) toggle->setCheckable(true);
  blacklist = Make("Add to Blacklist", "Add the sender to the Blacklist", QKeySequence(Qt::CTRL | Qt::Key_B),
                   &MessageActions::Blacklist);
  blacklistDomain = Make("Add Domain to BlackList", "Add the sender's domain to the Blacklist",
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), &MessageActions::BlacklistDomain);
  addFriend = Make("Add to Friends", "Add the sender to the Friends List", QKeySequence(Qt::CTRL | Qt::Key_L),
                   &MessageActions::AddFriend);
  addFriendDomain = Make("Add Domain to Friends", "Add the sender's domain to the Friends List",
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &MessageActions::AddFriendDomain);
  markRead = Make("Mark as Read", "Mark as Read/Unread", QKeySequence(Qt::CTRL | Qt::Key_U), &MessageActions::MarkRead);
  reply = Make("Reply", "Reply to Message", QKeySequence(Qt::CTRL | Qt::Key_R), &MessageActions::Reply);
  view = Make("View Message", "View Message in detail", QKeySequence(), &MessageActions::View);
  forward = Make("Forward", "Forward the message", QKeySequence(), &MessageActions::Forward);
  redirect = Make("Redirect", "Redirect the message", QKeySequence(), &MessageActions::Redirect);
  next = Make("Next", "Next Message", QKeySequence(Qt::CTRL | Qt::Key_N), &MessageActions::Next);
  previous = Make("Previous", "Previous Message", QKeySequence(Qt::CTRL | Qt::Key_P), &MessageActions::Previous);
  // An empty hook leaves its action disabled; OpenHook also checks the hook, so a trigger reaching
  // it anyway does nothing.
  view->setEnabled(static_cast<bool>(hooks_.viewMessage));
  forward->setEnabled(static_cast<bool>(hooks_.forwardMessage));
  redirect->setEnabled(static_cast<bool>(hooks_.redirectMessage));

  // The context menu is parented to the window and lists neither the four tags nor next and
  // previous.
  contextMenu_ = new QMenu(window_);
  contextMenu_->setObjectName("messageMenu");
  contextMenu_->addActions({view, markRead});
  contextMenu_->addSeparator();
  contextMenu_->addActions({redirect, forward, reply});
  contextMenu_->addSeparator();
  contextMenu_->addActions({blacklist, blacklistDomain});
  contextMenu_->addSeparator();
  contextMenu_->addActions({addFriend, addFriendDomain});
}

QAction* MessageActions::Make(const QString& text, const QString& tip, const QKeySequence& keys,
                              void (MessageActions::*run)()) {
  // Parented to this object, so every action lives as long as the MessageActions does.
  auto* action = new QAction(text, this);
  action->setToolTip(tip);
  action->setStatusTip(tip);
  action->setShortcut(keys);
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, run);
  return action;
}

void MessageActions::ShowStateOf(const std::optional<app::RecordState>& state) {
  // A virus record shows Junk as checked even without a junk tag, and Junk is disabled for virus
  // and friend records alike.
  const bool virus = state && state->category == filter::category::kVirus;
  junk->setChecked(state && (state->junkTag || virus));
  // With no record Junk stays enabled; the command then finds no current key and does nothing.
  junk->setEnabled(!state || !(state->friendTag || virus));
  makeFriend->setChecked(state && state->friendTag);
  remove->setChecked(state && state->deleteTag);
  const bool isFriend = state && state->friendTag;
  // A friend's sender cannot be blacklisted from here; with no record both blacklist actions stay
  // enabled.
  blacklist->setEnabled(!isFriend);
  blacklistDomain->setEnabled(!isFriend);
  // Only the mark "Y" counts as read; any other mark, or no record, offers "Mark as Read".
  markRead->setText(state && state->mark == "Y" ? "Mark as Unread" : "Mark as Read");
}

void MessageActions::ShowContextMenu(const QPoint& globalPosition) {
  // The state is read for the current row right before the popup, so the checks and the read label
  // match it.
  ShowStateOf(table_.CurrentKey() ? tags_.State(*table_.CurrentKey()) : std::nullopt);
  contextMenu_->popup(globalPosition);
}

template <typename Tag>
void MessageActions::TagCurrent(Then then, Tag tag) {
  const std::optional<app::MessageKey> key = table_.CurrentKey();
  if (!key) return;
  // Row and following key are taken before tagging because the refresh may drop the tagged row
  // from the bin and move the rows up.
  const int position = table_.currentIndex().row();
  const std::optional<app::MessageKey> following = table_.KeyAt(position + 1);
  {
    WaitCursor wait;
    // A failed tag returns before the refresh, leaving list and selection untouched; the wait
    // cursor ends with this block either way.
    if (!tag(*key)) return;
  }
  refresh_();
  const int rows = table_.model()->rowCount();
  // SamePosition clamps to the new last row: tagging row 4 of 5 when the message leaves the bin
  // gives 4 rows, and min(4, 3) selects row 3.
  int row = std::min(position, rows - 1);
  if (then == Then::NextRow) {
    // NextRow follows the remembered key to its new row; when there was none or it has gone,
    // position + 1 is clamped to the last row instead.
    const int followingRow = following ? table_.RowOf(*following) : -1;
    row = followingRow >= 0 ? followingRow : std::min(position + 1, rows - 1);
  }
  table_.SelectRow(row);
}

void MessageActions::Junk() {
  emit tagUsed();
  // In All Messages the selection moves to the next row; in any other bin it stays at the tagged
  // row's position.
  const Then then = bin_() == model::Bin::AllMessages ? Then::NextRow : Then::SamePosition;
  TagCurrent(then, [this](const app::MessageKey& key) { return tags_.ToggleJunk(key); });
}

void MessageActions::Accept() {
  emit tagUsed();
  // Accept keeps the position only in the Unmarked bin and moves to the next row everywhere else.
  const Then then = bin_() == model::Bin::Unmarked ? Then::SamePosition : Then::NextRow;
  TagCurrent(then, [this](const app::MessageKey& key) { return tags_.ToggleAccept(key); });
}

void MessageActions::Friend() {
  emit tagUsed();
  const std::optional<app::MessageKey> key = table_.CurrentKey();
  if (!key) return;
  const std::optional<app::RecordState> state = tags_.State(*key);
  if (!state) return;
  // Removing a friend needs Yes; on any other answer ShowStateOf resets the Friend button, which
  // the click had already toggled, to the unchanged record.
  if (state->friendTag &&
      ShowMessageBox(window_, "Remove " + state->fromAddress + " as a Friend?", "Warning!",
                     {common::BoxButtons::YesNo, common::BoxIcon::Exclamation}) != common::BoxAnswer::Yes) {
    ShowStateOf(state);
    return;
  }
  const Then then = bin_() == model::Bin::AllMessages ? Then::NextRow : Then::SamePosition;
  TagCurrent(then, [this](const app::MessageKey& tagged) { return tags_.ToggleFriend(tagged); });
}

void MessageActions::Delete() {
  emit tagUsed();
  const std::vector<app::MessageKey> keys = table_.SelectedKeys();
  if (keys.empty()) return;
  // Delete works on every selected key; the row after the last key in SelectedKeys order is
  // remembered for the new selection.
  const int lastRow = table_.RowOf(keys.back());
  const std::optional<app::MessageKey> following = table_.KeyAt(lastRow + 1);
  // The results of ToggleDelete are not checked, so the refresh and reselection run in any case.
  for (const app::MessageKey& key : keys) tags_.ToggleDelete(key);
  refresh_();
  const int followingRow = following ? table_.RowOf(*following) : -1;
  // Without a following row that is still listed, the last row is selected.
  table_.SelectRow(followingRow >= 0 ? followingRow : table_.model()->rowCount() - 1);
}

void MessageActions::AddSender(bool asFriend, bool wholeDomain) {
  const std::optional<app::MessageKey> key = table_.CurrentKey();
  if (!key) return;
  std::string pattern;
  // `pattern` receives what was added to the list; it is shown only for domain entries.
  const bool done = asFriend ? tags_.AddToFriends(*key, wholeDomain, &pattern)
                             : tags_.Blacklist(*key, wholeDomain, &pattern);
  if (!done) return;
  refresh_();
  // Adding a single sender confirms nothing; only domain entries get a message box.
  if (!wholeDomain) return;
  if (asFriend) {
    ShowMessageBox(window_, "Domain '" + pattern + "' added to Friends List", "Message", common::BoxButtons::Ok);
  } else {
    ShowMessageBox(window_, "Domain '" + pattern + "' added to Blacklisted List", "WARNING",
                   {common::BoxButtons::Ok, common::BoxIcon::Exclamation});
  }
}

void MessageActions::MarkRead() {
  const std::optional<app::MessageKey> key = table_.CurrentKey();
  // No current row and a failed toggle both end without a refresh.
  if (!key || !tags_.ToggleRead(*key)) return;
  refresh_();
  // The state is read again after the refresh so the read label flips between "Mark as Read" and
  // "Mark as Unread".
  ShowStateOf(tags_.State(*key));
}

void MessageActions::Reply() {
  const std::optional<app::MessageKey> key = table_.CurrentKey();
  if (!key) return;
  const std::optional<app::RecordState> state = tags_.State(*key);
  const std::optional<app::RenderedMessage> rendered = tags_.Render(*key);
  // Replying needs the record, its rendered text and headers; the mail link is built from sender,
  // subject and that text.
  if (!state || !rendered || !state->hasHeaders) return;
  const std::string link = ReplyLink(state->fromAddress, state->subject, rendered->text);
  // The link is parsed as already encoded, with TolerantMode correcting common encoding mistakes.
  QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::TolerantMode));
  // The message is marked replied after openUrl, whatever that call returned.
  tags_.MarkReplied(*key);
  refresh_();
}

void MessageActions::OpenHook(const std::function<void(QWidget*, const app::MessageKey&)>& hook) {
  const std::optional<app::MessageKey> key = table_.CurrentKey();
  if (key && hook) hook(window_, *key);
}

void MessageActions::View() { OpenHook(hooks_.viewMessage); }
void MessageActions::Forward() { OpenHook(hooks_.forwardMessage); }
void MessageActions::Redirect() { OpenHook(hooks_.redirectMessage); }

void MessageActions::Next() {
  const int rows = table_.model()->rowCount();
  // With no current row current is -1, so Next selects row 0; an empty list does nothing.
  const int current = table_.CurrentKey() ? table_.currentIndex().row() : -1;
  if (current + 1 < rows) table_.SelectRow(current + 1);
}

void MessageActions::Previous() {
  const int rows = table_.model()->rowCount();
  // With no current row current equals rows, so Previous selects the last row; an empty list does
  // nothing.
  const int current = table_.CurrentKey() ? table_.currentIndex().row() : rows;
  if (current > 0) table_.SelectRow(current - 1);
}

}  // namespace sorvane::ui
