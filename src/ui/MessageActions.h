#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "app/TagCommands.h"
#include "model/Bins.h"
#include "ui/WindowHooks.h"

class QAction;
class QMenu;
class QWidget;

namespace sorvane::ui {

class MessageTable;

// The commands on the message list's selection, as actions for the tool
// bars, the menu and the keyboard: the tags with the learning each triggers,
// adding senders to the lists, read marks, reply, view, forward, redirect,
// next and previous, and the list's context menu. A command without a
// selected row, or whose record has gone meanwhile, does nothing. After a
// command the list is refreshed and the selection moves on as the user
// expects: to the next row, or to the row now at the tagged one's place
// when the tagged message usually leaves the bin.
class MessageActions : public QObject {
  Q_OBJECT

 public:
  // `refresh` redraws the list and the bins now; `bin` tells which bin is shown.
  MessageActions(MessageTable& table, app::TagCommands& tags, const WindowHooks& hooks, QWidget* window,
                 std::function<void()> refresh, std::function<model::Bin()> bin);

  // The tag buttons show the state of the record the preview shows.
  void ShowStateOf(const std::optional<app::RecordState>& state);
  void ShowContextMenu(const QPoint& globalPosition);

  QAction* junk;
  QAction* remove;
  QAction* accept;
  QAction* makeFriend;
  QAction* blacklist;
  QAction* blacklistDomain;
  QAction* addFriend;
  QAction* addFriendDomain;
  QAction* markRead;
  QAction* reply;
  QAction* view;
  QAction* forward;
  QAction* redirect;
  QAction* next;
  QAction* previous;

 signals:
  // Junk, Delete, Accept or Friend was used.
  void tagUsed();

 private:
  enum class Then { NextRow, SamePosition };
  QAction* Make(const QString& text, const QString& tip, const QKeySequence& keys, void (MessageActions::*run)());

  void Junk();
  void Delete();
  void Accept();
  void Friend();
  void Blacklist() { AddSender(false, false); }
  void BlacklistDomain() { AddSender(false, true); }
  void AddFriend() { AddSender(true, false); }
  void AddFriendDomain() { AddSender(true, true); }
  void AddSender(bool asFriend, bool wholeDomain);
  void MarkRead();
  void Reply();
  void View();
  void Forward();
  void Redirect();
  void Next();
  void Previous();

  // Runs a tag on the current record, refreshes, and moves the selection.
  template <typename Tag>
  void TagCurrent(Then then, Tag tag);
  void OpenHook(const std::function<void(QWidget*, const app::MessageKey&)>& hook);

  MessageTable& table_;
  app::TagCommands& tags_;
  const WindowHooks& hooks_;
  QWidget* window_;
  std::function<void()> refresh_;
  std::function<model::Bin()> bin_;
  QMenu* contextMenu_;
};

}  // namespace sorvane::ui
