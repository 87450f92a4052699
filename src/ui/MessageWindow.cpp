/*
 * Shows one stored message through a MessageReader and writes the user's tag changes back at once.
 * Display rereads the record for the current key and refills every field, box, caption, the
 * preview and the attachment list. Tag boxes, quick-tag buttons and fetches call the reader, run
 * the listChanged callback, then call Display again. Next, Previous and Retrieve run waits or
 * message boxes that keep the event loop running. closing_, set by done and by the destructor,
 * makes the code after each of these return without touching the window. retrieving_ blocks
 * stepping, a second fetch and attachment saving while a fetch runs.
 */
#include "ui/MessageWindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/DriverFetcher.h"
#include "common/BoxKind.h"
#include "mail/SaveAttachment.h"
#include "ui/CommandWindows.h"
#include "ui/MessageBoxes.h"
#include "ui/MessagePreview.h"
#include "ui/ReplyLink.h"

namespace sorvane::ui {
namespace {

constexpr const char* kNeedsDownload = "Need to finish downloading";
constexpr const char* kEndOfMessages = "End of messages reached\nGo to beginning of messages?";
constexpr const char* kUnableToRetrieve = "Unable to retrieve complete message.";
constexpr int kAttachmentColumnWidth = 135;

// Converts the record's UTF-8 strings for the text fields.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QPushButton* Button(const QString& caption, const char* name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  // Not auto-default, so Return in the window does not press one of the step or tag buttons.
  button->setAutoDefault(false);
  return button;
}

QCheckBox* Box(const QString& caption, const char* name) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(name);
  return box;
}

QLineEdit* Field(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  // The header fields are read-only; only the tag boxes change the record.
  field->setReadOnly(true);
  return field;
}

// The name a row of the attachments list stands for: without surrounding
// double quotes.
std::string Unquoted(std::string name) {
  // Keeps the text between the opening quote and the next quote, searched from index 2. For
  // "a.txt" with its quotes, close is 6 and the result is a.txt. A name without a leading quote,
  // or with no closing one, is returned as it is.
  if (name.size() >= 2 && name.front() == '"') {
    const size_t close = name.find('"', 2);
    if (close != std::string::npos) return name.substr(1, close - 1);
  }
  return name;
}

}  // namespace

MessageWindow::MessageWindow(app::Engine& engine, app::UserInterface& ui, QWidget* parent)
    : QDialog(parent), engine_(engine), ui_(ui), reader_(engine.store(), engine.classifier()) {
  setObjectName("messageWindow");
  setWindowTitle("Message");
  BuildLayout();
  // Set after BuildLayout, so toggled already runs ShowTextControls and Display when the value
  // changes.
  textOnly_->setChecked(engine_.config().showTextOnly != 0);
  // Same as above: toggled runs ShowTextControls and Display when this changes the box.
  ignoreTags_->setChecked(true);
  // setChecked emits toggled only on a change. When text-only stays off, no signal fires, so this
  // call hides the three text options.
  ShowTextControls();
  resize(820, 640);
}

MessageWindow::MessageWindow(app::Engine& engine, app::UserInterface& ui, const app::MessageKey& key,
                             model::Bin bin, std::function<void()> listChanged, QWidget* parent)
    : MessageWindow(engine, ui, parent) {
  key_ = key;
  bin_ = bin;
  listChanged_ = std::move(listChanged);
  // Display runs before the check below, so the window shows what is stored while any fetch at
  // opening is still pending.
  Display();
  // The fetch itself is left to showEvent, so the window is on screen before the wait starts.
  retrieveAtOpening_ = reader_.WantsWholeAtOpening(key_);
}

MessageWindow::MessageWindow(app::Engine& engine, app::UserInterface& ui, const std::string& quarantinedPath,
                             QWidget* parent)
    : MessageWindow(engine, ui, parent) {
  quarantined_ = true;
  // opened_ records whether the quarantined file could be read. The window is built either way.
  opened_ = reader_.OpenDetached(quarantinedPath);
  key_ = app::MessageReader::kDetachedKey;
  // A detached copy has no place in a bin and no record to accept or delete. Next still shows and
  // closes the window.
  for (QPushButton* hidden : {next_, previous_, acceptButton_, deleteButton_})
    hidden->setVisible(false);
  retrieve_->setEnabled(false);
  Display();
}

// Lets a wait or Display still on the stack return early while the window is being destroyed.
MessageWindow::~MessageWindow() { closing_ = true; }

void MessageWindow::BuildLayout() {
  ipLog_ = new QToolButton;
  ipLog_->setObjectName("ipLogButton");
  ipLog_->setText("IP");
  ipLog_->setToolTip("Write the relays' blocklist statistics to IP.log");
  connect(ipLog_, &QToolButton::clicked, this, &MessageWindow::WriteIpLog);

  from_ = Field("fromField");
  to_ = Field("toField");
  date_ = Field("dateField");
  subject_ = Field("subjectField");
  auto* info = new QGroupBox("Message Info");
  auto* infoForm = new QFormLayout(info);
  infoForm->addRow("From", from_);
  infoForm->addRow("To", to_);
  infoForm->addRow("Message Date", date_);
  infoForm->addRow("Subject", subject_);

  junkBox_ = Box("Junk", "junkBox");
  blacklistBox_ = Box("BlackList", "blacklistBox");
  deleteBox_ = Box("Tagged for Deletion", "deleteBox");
  acceptBox_ = Box("Accept", "acceptBox");
  friendBox_ = Box("Friend", "friendBox");
  auto* flags = new QGroupBox("Message Flags");
  auto* flagsLayout = new QVBoxLayout(flags);
  for (QCheckBox* box : {junkBox_, blacklistBox_, deleteBox_, acceptBox_, friendBox_}) flagsLayout->addWidget(box);
  flagsLayout->addStretch();
  // The tag boxes use clicked, not toggled. Display's own setChecked calls therefore never write a
  // tag back to the record.
  connect(junkBox_, &QCheckBox::clicked, this, [this](bool on) { TagChanged(&app::MessageReader::SetJunk, on); });
  connect(blacklistBox_, &QCheckBox::clicked, this,
          [this](bool on) { TagChanged(&app::MessageReader::SetBlacklist, on); });
  connect(deleteBox_, &QCheckBox::clicked, this, [this](bool on) { TagChanged(&app::MessageReader::SetDelete, on); });
  connect(acceptBox_, &QCheckBox::clicked, this, [this](bool on) { TagChanged(&app::MessageReader::SetAccept, on); });
  connect(friendBox_, &QCheckBox::clicked, this, [this](bool on) { TagChanged(&app::MessageReader::SetFriend, on); });

  auto* top = new QHBoxLayout;
  top->addWidget(ipLog_, 0, Qt::AlignTop);
  top->addWidget(info, 1);
  top->addWidget(flags);

  textOnly_ = Box("Text Only", "textOnlyBox");
  ignoreTags_ = Box("Ignore Tags", "ignoreTagsBox");
  viewHeader_ = Box("View Header", "viewHeaderBox");
  viewCkData_ = Box("View Ck Data", "viewCkDataBox");
  auto* textOptions = new QHBoxLayout;
  for (QCheckBox* box : {textOnly_, ignoreTags_, viewHeader_, viewCkData_}) {
    textOptions->addWidget(box);
    // toggled fires for programmatic changes as well, so any change of these options rebuilds the
    // shown text.
    connect(box, &QCheckBox::toggled, this, [this] {
      ShowTextControls();
      Display();
    });
  }
  textOptions->addStretch();
  retrievingLabel_ = new QLabel("Retrieving the complete message...");
  retrievingLabel_->setObjectName("retrievingLabel");
  retrievingLabel_->setVisible(false);
  textOptions->addWidget(retrievingLabel_);

  preview_ = new MessagePreview;
  attachments_ = new QTreeWidget;
  attachments_->setObjectName("attachmentsList");
  attachments_->setColumnCount(1);
  attachments_->setHeaderLabels({"Attachment(s)"});
  attachments_->setRootIsDecorated(false);
  // The extra 20 pixels beyond the attachment column leave room for the frame and scroll bar.
  attachments_->setFixedWidth(kAttachmentColumnWidth + 20);
  attachments_->setToolTip("Double-click an attachment to save it");
  // itemActivated covers both a double-click and Return on an item.
  connect(attachments_, &QTreeWidget::itemActivated, this, &MessageWindow::SaveAttachment);
  auto* middle = new QHBoxLayout;
  middle->addWidget(preview_, 1);
  middle->addWidget(attachments_);

  previous_ = Button("Previous", "previousButton");
  next_ = Button("Next Message", "nextButton");
  junkButton_ = Button("Junk", "junkButton");
  deleteButton_ = Button("Delete", "deleteButton");
  acceptButton_ = Button("Accept", "acceptButton");
  friendButton_ = Button("Friend", "friendButton");
  retrieve_ = Button("Retrieve Complete", "retrieveButton");
  reply_ = Button("Reply", "replyButton");
  connect(previous_, &QPushButton::clicked, this, &MessageWindow::Previous);
  connect(next_, &QPushButton::clicked, this, &MessageWindow::Next);
  connect(junkButton_, &QPushButton::clicked, this,
          [this] { QuickTag(junkBox_, &app::MessageReader::SetJunk, false); });
  connect(deleteButton_, &QPushButton::clicked, this,
          [this] { QuickTag(deleteBox_, &app::MessageReader::SetDelete, false); });
  connect(acceptButton_, &QPushButton::clicked, this,
          [this] { QuickTag(acceptBox_, &app::MessageReader::SetAccept, true); });
  connect(friendButton_, &QPushButton::clicked, this,
          [this] { QuickTag(friendBox_, &app::MessageReader::SetFriend, false); });
  connect(retrieve_, &QPushButton::clicked, this, &MessageWindow::RetrieveComplete);
  connect(reply_, &QPushButton::clicked, this, &MessageWindow::Reply);

  auto* closeButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(closeButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(closeButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* bottom = new QHBoxLayout;
  for (QPushButton* button : {previous_, next_, junkButton_, deleteButton_, acceptButton_, friendButton_, retrieve_,
                              reply_})
    bottom->addWidget(button);
  bottom->addStretch();
  bottom->addWidget(closeButtons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(textOptions);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
}

void MessageWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // openingScheduled_ stops a second fetch when the window is hidden and shown again.
  if (!retrieveAtOpening_ || openingScheduled_) return;
  openingScheduled_ = true;
  // After the window is on the screen, so that the user sees it wait.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the fetch, so retrieving() then reports retrieving_ alone.
    retrieveAtOpening_ = false;
    Retrieve(false);
  });
}

void MessageWindow::ShowTextControls() {
  const bool textOnly = textOnly_->isChecked();
  // Ignoring tags, header and raw data change only the plain text, so they are shown only in
  // text-only mode.
  for (QCheckBox* box : {ignoreTags_, viewHeader_, viewCkData_}) box->setVisible(textOnly);
}

// Display ----------------------------------------------------------------------------------

void MessageWindow::Display() {
  // After done or destruction, widgets are no longer refreshed.
  if (closing_) return;
  attachments_->clear();
  const std::optional<app::MessageView> view = reader_.View(key_);
  // A record without headers counts as not downloaded. With no record at all, the text area stays
  // empty instead of showing the download note.
  const bool complete = view && view->hasHeaders;
  if (!complete) {
    for (QLineEdit* field : {from_, to_, date_, subject_}) field->clear();
    for (QCheckBox* box : {junkBox_, blacklistBox_, deleteBox_, acceptBox_, friendBox_}) box->setChecked(false);
    // An incomplete message shows no tags, cannot be junked, and is always shown as plain text.
    SetJunkEnabled(false);
    preview_->SetTextOnly(true);
    preview_->ShowMessage({}, view ? kNeedsDownload : std::string());
    SetCaptions();
    return;
  }
  // The body is chosen first. Raw data then replaces it entirely, while the header option only
  // puts the header in front of it.
  std::string text = ignoreTags_->isChecked() ? view->plainText : view->partsText;
  if (viewCkData_->isChecked()) {
    text = view->rawText;
  } else if (viewHeader_->isChecked()) {
    text = view->headerText + text;
  }
  preview_->SetTextOnly(textOnly_->isChecked());
  preview_->ShowMessage(view->page, text);

  for (const app::MessageView::Attachment& attachment : view->attachments) {
    auto* item = new QTreeWidgetItem(attachments_, {Text(attachment.shown)});
    // The part name is kept on the row for SaveAttachment. The shown text may differ from it.
    item->setData(0, Qt::UserRole, QByteArray::fromStdString(attachment.partName));
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
  }

  from_->setText(Text(view->from));
  to_->setText(Text(view->to));
  date_->setText(Text(view->date));
  subject_->setText(Text(view->subject));
  // Puts the cursor at the start, so long addresses and subjects show from their beginning.
  for (QLineEdit* field : {from_, to_, date_, subject_}) field->setCursorPosition(0);
  junkBox_->setChecked(view->junk);
  blacklistBox_->setChecked(view->blacklist);
  deleteBox_->setChecked(view->deleteTag);
  acceptBox_->setChecked(view->accept);
  friendBox_->setChecked(view->friendTag);
  // A friend cannot be junked or blacklisted from this window while the friend tag is set.
  SetJunkEnabled(!view->friendTag);
  SetCaptions();
}

void MessageWindow::SetJunkEnabled(bool enabled) {
  junkBox_->setEnabled(enabled);
  blacklistBox_->setEnabled(enabled);
  junkButton_->setEnabled(enabled);
}

void MessageWindow::SetCaptions() {
  // Each caption names what the button would do given the box's current state.
  friendButton_->setText(friendBox_->isChecked() ? "UnFriend" : "Friend");
  junkButton_->setText(junkBox_->isChecked() ? "UnJunk" : "Junk");
  deleteButton_->setText(deleteBox_->isChecked() ? "UnDelete" : "Delete");
}

// Tags -------------------------------------------------------------------------------------

void MessageWindow::TagChanged(bool (app::MessageReader::*set)(const app::MessageKey&, bool), bool on) {
  (reader_.*set)(key_, on);
  if (listChanged_) listChanged_();
  Display();
}

void MessageWindow::QuickTag(QCheckBox* box, bool (app::MessageReader::*set)(const app::MessageKey&, bool),
                             bool onlySet) {
  // A disabled box, for example junk on a friend, makes the button do nothing, not even step.
  if (!box->isEnabled()) return;
  // For example, a junk box that is unchecked gives on = true, while a checked one gives false.
  const bool on = onlySet || !box->isChecked();
  box->setChecked(on);
  TagChanged(set, on);
  Next();
}

// Stepping ---------------------------------------------------------------------------------

void MessageWindow::Next() {
  if (quarantined_) {
    // In the quarantined view Next closes the window with an accepted result.
    accept();
    return;
  }
  if (retrieving_ || closing_) return;
  const std::optional<app::MessageKey> next = reader_.Next(key_, bin_, [this] {
    // The reader calls this only when stepping runs past the last message, to ask whether to start
    // again from the beginning.
    return ShowMessageBox(this, kEndOfMessages, "Message", common::BoxButtons::YesNo) == common::BoxAnswer::Yes;
  });
  // The question box runs the event loop, so the window may have been closed meanwhile.
  if (closing_) return;
  if (next) {
    key_ = *next;
  } else {
    // No next message leaves the key unchanged and disables Next until Previous is used.
    next_->setEnabled(false);
  }
  Display();
  // Without force, only a message that is incomplete gets fetched.
  Retrieve(false);
}

void MessageWindow::Previous() {
  if (quarantined_ || retrieving_ || closing_) return;
  // Stepping back means a next message exists again.
  next_->setEnabled(true);
  if (std::optional<app::MessageKey> previous = reader_.Previous(key_)) key_ = *previous;
  Display();
  Retrieve(false);
}

// Fetching whole ---------------------------------------------------------------------------

void MessageWindow::RetrieveComplete() { Retrieve(true); }

void MessageWindow::Retrieve(bool force) {
  if (quarantined_ || retrieving_ || closing_) return;
  retrieving_ = true;
  // Remembered so that the end-of-list state of Next survives the fetch.
  const bool nextWasEnabled = next_->isEnabled();
  // Disabled during the wait, which keeps the event loop running and could otherwise start another
  // step or fetch.
  for (QPushButton* control : {retrieve_, previous_, next_}) control->setEnabled(false);
  // The note appears only for a fetch the user asked for, not one started by opening or stepping.
  retrievingLabel_->setVisible(force);
  // The wait runs the events: this window and the main window stay live,
  // and closing this one ends the wait.
  const app::Retrieval outcome =
      reader_.RetrieveWhole(key_, engine_.driver(), force, [this] { return closing_; });
  retrieving_ = false;
  // The window is closing, so its widgets are left as they are.
  if (closing_) return;
  retrievingLabel_->setVisible(false);
  retrieve_->setEnabled(true);
  previous_->setEnabled(true);
  next_->setEnabled(nextWasEnabled);
  if (outcome == app::Retrieval::Incomplete) ShowMessageBox(this, kUnableToRetrieve, "Warning", common::BoxButtons::Ok);
  // Called after every fetch, whatever its outcome.
  if (listChanged_) listChanged_();
  Display();
}

// Reply, attachments, IP.log ------------------------------------------------------------------

void MessageWindow::Reply() {
  const std::optional<app::MessageView> view = reader_.View(key_);
  // Replying needs the downloaded headers.
  if (!view || !view->hasHeaders) return;
  // The reply goes to the sender's address, with the subject bytes and the plain text as ReplyLink
  // builds them.
  const std::string link = ReplyLink(view->fromAddress, view->subjectBytes, view->plainText);
  // TolerantMode accepts a link whose characters were not all percent-encoded. The desktop's mail
  // handler then opens it.
  QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::TolerantMode));
}

void MessageWindow::SaveAttachment(QTreeWidgetItem* item) {
  // No saving while a fetch is running.
  if (item == nullptr || retrieving_) return;
  const std::string partName = item->data(0, Qt::UserRole).toByteArray().toStdString();
  // A row whose name is empty, with or without quotes, saves nothing.
  if (Unquoted(partName).empty()) return;
  WidgetCommandWindow window(this);
  WidgetSaveFileDialog dialog(this);
  // Lets SaveAttachment use the engine's driver when the part must be fetched.
  app::DriverFetcher fetcher(engine_.driver(), true);
  const mail::AttachmentServices services{engine_.store(), engine_.classifier(), ui_, window, dialog, fetcher};
  if (quarantined_) {
    // The copy on disk is the whole message: its part is saved from there.
    if (std::optional<model::MailMessage> whole = reader_.DetachedWhole())
      mail::SaveAttachment(*whole, partName, services);
    else
      ui_.ShowAppMessage(mail::kAttachmentNotSaved, "Warning", common::BoxButtons::Ok);
    return;
  }
  const std::optional<app::MessageView> view = reader_.View(key_);
  if (!view) return;
  // The stored message is identified to the saver by its uid and message id.
  mail::SaveAttachment({view->uid, view->messageId}, partName, services);
  // Saving can run dialogs and waits, during which the window may close.
  if (closing_) return;
  // Refreshes the view after saving, which may have fetched the message.
  Display();
}

void MessageWindow::WriteIpLog() {
  if (!reader_.WriteIpLog()) ShowMessageBox(this, "Could not write IP.log", "Error", common::BoxButtons::Ok);
}

void MessageWindow::done(int result) {
  // Set before QDialog::done, so a fetch wait still running sees the window closing and stops.
  closing_ = true;
  QDialog::done(result);
}

}  // namespace sorvane::ui
