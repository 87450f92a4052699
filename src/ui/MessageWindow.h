#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "app/Engine.h"
#include "app/MessageReader.h"
#include "app/UserInterface.h"
#include "model/Bins.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sorvane::ui {

class MessagePreview;

// The "Message" window: one message with its header summary, its five tags,
// its page (or its text, raw lines or header), its attachments, and the
// buttons that step through the bin the main window shows, tag and step on,
// fetch the whole message, reply, and write IP.log. Each tag change is
// written to the record at once and `listChanged` tells the main list. A
// message fetched only in part is fetched whole on opening (unless it has an
// attachment); the window stays live meanwhile and closing it ends the wait.
// In the quarantined view the message is read from its quarantined copy and
// the window cannot step, accept or delete.
class MessageWindow : public QDialog {
  Q_OBJECT

 public:
  // A message of the list; `bin` is the bin the main window shows.
  MessageWindow(app::Engine& engine, app::UserInterface& ui, const app::MessageKey& key, model::Bin bin,
                std::function<void()> listChanged, QWidget* parent = nullptr);
  // A quarantined copy; opened() is false when its file cannot be read.
  MessageWindow(app::Engine& engine, app::UserInterface& ui, const std::string& quarantinedPath,
                QWidget* parent = nullptr);
  ~MessageWindow() override;

  bool opened() const { return opened_; }
  const app::MessageKey& current() const { return key_; }
  // The message's category as the window leaves it.
  std::string category() { return reader_.Category(key_); }

  // Steps and fetches as the buttons do.
  void Next();
  void Previous();
  void RetrieveComplete();

  void done(int result) override;

  // The parts, for tests.
  MessagePreview* preview() const { return preview_; }
  QTreeWidget* attachments() const { return attachments_; }
  QLineEdit* fromField() const { return from_; }
  QLineEdit* subjectField() const { return subject_; }
  QCheckBox* junkBox() const { return junkBox_; }
  QCheckBox* blacklistBox() const { return blacklistBox_; }
  QCheckBox* deleteBox() const { return deleteBox_; }
  QCheckBox* acceptBox() const { return acceptBox_; }
  QCheckBox* friendBox() const { return friendBox_; }
  QCheckBox* textOnlyBox() const { return textOnly_; }
  QCheckBox* ignoreTagsBox() const { return ignoreTags_; }
  QCheckBox* viewHeaderBox() const { return viewHeader_; }
  QCheckBox* viewCkDataBox() const { return viewCkData_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* previousButton() const { return previous_; }
  QPushButton* junkButton() const { return junkButton_; }
  QPushButton* deleteButton() const { return deleteButton_; }
  QPushButton* acceptButton() const { return acceptButton_; }
  QPushButton* friendButton() const { return friendButton_; }
  QPushButton* retrieveButton() const { return retrieve_; }
  QPushButton* replyButton() const { return reply_; }
  QToolButton* ipLogButton() const { return ipLog_; }
  // A fetch runs or waits to start after opening.
  bool retrieving() const { return retrieving_ || retrieveAtOpening_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MessageWindow(app::Engine& engine, app::UserInterface& ui, QWidget* parent);
  void BuildLayout();
  void Display();
  void ShowTextControls();
  void SetCaptions();
  void SetJunkEnabled(bool enabled);
  // Fetches the whole message when it is incomplete (`force`: in any case).
  void Retrieve(bool force);
  void TagChanged(bool (app::MessageReader::*set)(const app::MessageKey&, bool), bool on);
  // A quick-tag button: the tag turned over (Accept only set), then Next.
  void QuickTag(QCheckBox* box, bool (app::MessageReader::*set)(const app::MessageKey&, bool), bool onlySet);
  void Reply();
  void SaveAttachment(QTreeWidgetItem* item);
  void WriteIpLog();

  app::Engine& engine_;
  app::UserInterface& ui_;
  app::MessageReader reader_;
  app::MessageKey key_;
  model::Bin bin_ = model::Bin::AllMessages;
  std::function<void()> listChanged_;
  bool quarantined_ = false;
  bool opened_ = true;
  bool closing_ = false;
  bool retrieving_ = false;
  bool retrieveAtOpening_ = false;
  bool openingScheduled_ = false;

  QToolButton* ipLog_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QLineEdit* date_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QCheckBox* junkBox_ = nullptr;
  QCheckBox* blacklistBox_ = nullptr;
  QCheckBox* deleteBox_ = nullptr;
  QCheckBox* acceptBox_ = nullptr;
  QCheckBox* friendBox_ = nullptr;
  QCheckBox* textOnly_ = nullptr;
  QCheckBox* ignoreTags_ = nullptr;
  QCheckBox* viewHeader_ = nullptr;
  QCheckBox* viewCkData_ = nullptr;
  MessagePreview* preview_ = nullptr;
  QTreeWidget* attachments_ = nullptr;
  QLabel* retrievingLabel_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* junkButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QPushButton* acceptButton_ = nullptr;
  QPushButton* friendButton_ = nullptr;
  QPushButton* retrieve_ = nullptr;
  QPushButton* reply_ = nullptr;
};

}  // namespace sorvane::ui
