/*
 * Builds the main window: the bins, colour legend and accounts beside a message list that can give
 * way to a hint label, a preview below, toolbars, a menu and a tray icon, all over the engine.
 * Start must run once after construction: it applies the stored layout, may run the setup wizard,
 * starts the engine and the timer, creates the tutorial and checks mail. Timer ticks and commands
 * both lead to ShowRefresh, which refreshes the model, the bin counts and the list or its hint,
 * then shows the selected message. The flags closing_, ticking_, refreshing_ and showingSelected_
 * keep these paths from running inside one another or after exit. Exit saves the layout and shuts
 * the engine down once.
 */
#include "ui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/StartupFolders.h"
#include "platform/DisplayText.h"
#include "ui/AboutBox.h"
#include "ui/AccountsList.h"
#include "ui/BinsPanel.h"
#include "ui/ColourLegend.h"
#include "ui/FindMessage.h"
#include "ui/MailProgram.h"
#include "ui/MessageActions.h"
#include "ui/MessageBoxes.h"
#include "ui/MessagePreview.h"
#include "ui/MessageTable.h"
#include "ui/TrayIcon.h"
#include "ui/TutorialGuide.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowUi.h"

namespace sorvane::ui {
namespace {

constexpr const char* kTitle = "Sorvane";
constexpr const char* kNoMessages = "No Messages Downloaded";
constexpr const char* kAutoDeleteOn = "AutoDelete is On-Tagged messages are automatically deleted";
constexpr const char* kMailProgramFailed = "The email application could not be started";
// Neither the list nor the preview gets smaller than this.
constexpr int kMinimumPaneHeight = 100;
// Starting width of the side panel; the list side gets the rest.
constexpr int kSidePanelWidth = 190;

}  // namespace

MainWindow::MainWindow(app::Engine& engine, WindowUi& ui, const WindowHooks& hooks, QWidget* parent)
    : QMainWindow(parent),
      engine_(engine),
      ui_(ui),
      hooks_(hooks),
      tags_(engine.store(), engine.classifier()),
      listModel_(engine.store()),
      filter_() {
  setObjectName("mainWindow");
  setWindowTitle(kTitle);
  setWindowIcon(ProgramIcon(false));
  // The filter gets its source before BuildLayout, whose table is built over both models.
  filter_.setSourceModel(&listModel_);
  BuildLayout();
  // Created after BuildLayout, which makes table_, and before BuildToolBars, which puts these
  // actions on the toolbar. The callbacks let it refresh the list and read the current bin.
  actions_ = new MessageActions(
      *table_, tags_, hooks_, this, [this] { RefreshList(); }, [this] { return filter_.bin(); });
  BuildToolBars();
  BuildMenu();
  tray_ = new TrayIcon(this);

  connect(table_, &MessageTable::contextMenuWanted, actions_, &MessageActions::ShowContextMenu);
  connect(table_, &MessageTable::viewRequested, actions_->view, &QAction::trigger);
  // Both a new current row and a new selection call ShowSelected. Its guard and the previewKey_
  // comparison keep a message from being shown twice.
  connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowSelected(); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowSelected(); });
  connect(table_, &QAbstractItemView::clicked, this, &MainWindow::messageClicked);
  connect(bins_, &BinsPanel::binChosen, this, &MainWindow::ChooseBin);
  connect(find_, &QLineEdit::textChanged, &filter_, &app::MessageFilterModel::SetText);
  connect(accounts_, &QTableWidget::cellDoubleClicked, this, &MainWindow::EditOptions);
  connect(tray_, &TrayIcon::showRequested, this, &MainWindow::BringForward);
  connect(tray_, &TrayIcon::checkMailRequested, this, &MainWindow::CheckMail);
  connect(tray_, &TrayIcon::closeRequested, this, &MainWindow::RequestExit);
  connect(&timer_, &QTimer::timeout, this, &MainWindow::Tick);
  // The window stays attached to the WindowUi until the destructor detaches it.
  ui_.Attach(this);
}

MainWindow::~MainWindow() {
  // The timer stops first, so no Tick runs while the window is being torn down.
  timer_.stop();
  ui_.Attach(nullptr);
}

// Layout ------------------------------------------------------------------------------

void MainWindow::BuildLayout() {
  bins_ = new BinsPanel;
  legend_ = new ColourLegend;
  accounts_ = new AccountsList;
  auto* side = new QWidget;
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  // The side panel shares its height 3:2:2 between bins, legend and accounts.
  sideLayout->addWidget(bins_, 3);
  sideLayout->addWidget(legend_, 2);
  sideLayout->addWidget(accounts_, 2);

  table_ = new MessageTable(listModel_, filter_);
  hint_ = new QLabel;
  hint_->setObjectName("listHint");
  hint_->setAlignment(Qt::AlignCenter);
  // Plain text, so a hint never renders as markup.
  hint_->setTextFormat(Qt::PlainText);
  // The stack switches between the message table and the hint label (see ShowListOrHint).
  listArea_ = new QStackedWidget;
  listArea_->addWidget(table_);
  listArea_->addWidget(hint_);
  listArea_->setMinimumHeight(kMinimumPaneHeight);
  preview_ = new MessagePreview;
  preview_->setMinimumHeight(kMinimumPaneHeight);

  listSplit_ = new QSplitter(Qt::Vertical);
  listSplit_->setObjectName("listSplitter");
  // Neither pane can be collapsed, and both keep the 100-pixel minimum set above.
  listSplit_->setChildrenCollapsible(false);
  listSplit_->addWidget(listArea_);
  listSplit_->addWidget(preview_);
  listSplit_->setStretchFactor(1, 1);

  auto* sideSplit = new QSplitter(Qt::Horizontal);
  sideSplit->addWidget(side);
  sideSplit->addWidget(listSplit_);
  sideSplit->setStretchFactor(1, 1);
  // Qt shares the real width in the ratio 190:1000 of these sizes.
  sideSplit->setSizes({kSidePanelWidth, 1000});
  setCentralWidget(sideSplit);

  status_ = new QLabel("Message");
  status_->setObjectName("statusLabel");
  processing_ = new QLabel;
  processing_->setObjectName("processingLabel");
  progress_ = new QProgressBar;
  progress_->setObjectName("progressBar");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setMaximumWidth(200);
  statusBar()->addWidget(status_, 1);
  statusBar()->addWidget(processing_);
  statusBar()->addPermanentWidget(progress_);
}

void MainWindow::BuildToolBars() {
  QToolBar* mail = addToolBar("Mail");
  mail->setObjectName("mailToolBar");
  mail->setToolButtonStyle(Qt::ToolButtonTextOnly);
  checkMail_ = mail->addAction("Check Mail", this, &MainWindow::CheckMail);
  checkMail_->setToolTip("Check your mail");
  checkMail_->setShortcut(QKeySequence(Qt::Key_F5));
  stop_ = mail->addAction("Stop", this, &MainWindow::Stop);
  stop_->setToolTip("Stop checking mail");
  // Shown only through ShowStopControls.
  stop_->setVisible(false);
  removeDeleted_ = mail->addAction("Remove Deleted", this, &MainWindow::RemoveDeleted);
  removeDeleted_->setToolTip("Remove the messages tagged for deletion from the server");
  // Shown by ShowRefresh while some message is tagged for deletion.
  removeDeleted_->setVisible(false);
  launchMailApp_ = mail->addAction("Launch email App", this, &MainWindow::LaunchMailApp);
  launchMailApp_->setToolTip("Launch Email Application");
  // This action has no slot here; the TutorialGuide made in Start gets it and controls it.
  stopTutorial_ = mail->addAction("Stop Tutorial");
  stopTutorial_->setToolTip("End the getting-started tutorial");
  stopTutorial_->setVisible(false);
  mail->addSeparator();
  showQuarantine_ = mail->addAction("Show Quarantine", this, [this] {
    if (hooks_.showQuarantine) hooks_.showQuarantine(this);
  });
  showQuarantine_->setToolTip("Show the quarantined messages");
  showQuarantine_->setEnabled(static_cast<bool>(hooks_.showQuarantine));
  auto* off = new QLabel("Quarantine Off");
  off->setObjectName("quarantineOff");
  off->setContentsMargins(6, 0, 6, 0);
  // addWidget returns an action, and the label is shown or hidden through that action.
  quarantineOff_ = mail->addWidget(off);
  textOnly_ = new QCheckBox("Text Only");
  textOnly_->setObjectName("textOnly");
  textOnly_->setToolTip("Show messages as plain text");
  mail->addWidget(textOnly_);
  connect(textOnly_, &QCheckBox::toggled, this, [this](bool on) {
    engine_.config().showTextOnly = on ? 1 : 0;
    preview_->SetTextOnly(on);
    // Resetting previewKey_ makes ShowSelected render the same message again in the new mode;
    // otherwise the unchanged key would skip it.
    previewKey_.reset();
    ShowSelected();
  });

  QToolBar* message = addToolBar("Message");
  message->setObjectName("messageToolBar");
  message->setToolButtonStyle(Qt::ToolButtonTextOnly);
  message->addActions({actions_->junk, actions_->remove, actions_->accept, actions_->makeFriend});
  message->addSeparator();
  message->addActions({actions_->previous, actions_->next});
  message->addSeparator();
  find_ = new QLineEdit;
  find_->setObjectName("findField");
  find_->setPlaceholderText("Find sender or subject");
  find_->setClearButtonEnabled(true);
  find_->setMaximumWidth(260);
  message->addWidget(find_);
  finder_ = new FindMessage(engine_.store(), *table_, this);
  findMessage_ = new QAction("&Find Message", this);
  findMessage_->setShortcut(QKeySequence::Find);
  connect(findMessage_, &QAction::triggered, finder_, &FindMessage::Ask);
  auto* findNext = new QAction(this);
  findNext->setShortcut(QKeySequence(Qt::Key_F3));
  connect(findNext, &QAction::triggered, finder_, &FindMessage::FindNext);
  // The rest of the commands act from anywhere in the window too.
  addActions({findMessage_, findNext, actions_->blacklist, actions_->blacklistDomain, actions_->addFriend,
              actions_->addFriendDomain, actions_->markRead, actions_->reply, actions_->view, actions_->forward,
              actions_->redirect});
}

void MainWindow::BuildMenu() {
  QMenu* program = menuBar()->addMenu("&Program");
  QAction* options = program->addAction("&Options", this, &MainWindow::EditOptions);
  options->setEnabled(static_cast<bool>(hooks_.editOptions));
  QAction* contacts = program->addAction("&Contact List", this, [this] {
    if (hooks_.editContacts) hooks_.editContacts(this);
  });
  contacts->setEnabled(static_cast<bool>(hooks_.editContacts));
  QAction* gettingStarted = program->addAction("&Getting Started", this, [this] {
    // tutorial_ exists only after Start. The event is reported only when the wizard's hook returns
    // true.
    if (hooks_.runGettingStarted && hooks_.runGettingStarted(this) && tutorial_ != nullptr) {
      tutorial_->On(TutorialEvent::GettingStartedDone);
      tutorial_->Show();
    }
  });
  gettingStarted->setEnabled(static_cast<bool>(hooks_.runGettingStarted));
  // findMessage_ is created in BuildToolBars, so BuildMenu must run after it.
  program->addAction(findMessage_);
  program->addSeparator();
  about_ = program->addAction("&About", this, [this] { OpenAboutBox(this); });
  program->addSeparator();
  program->addAction("E&xit", this, &MainWindow::RequestExit);
}

// Start-up ---------------------------------------------------------------------------

void MainWindow::Start(bool minimized, bool useTray) {
  const store::AppConfig& config = engine_.config();
  table_->ApplyWidths(config.colWidths);
  table_->ShowReasons(config.showSimple == 0);
  listModel_.SetShowSimple(config.showSimple != 0);
  textOnly_->setChecked(config.showTextOnly != 0);
  preview_->SetTextOnly(config.showTextOnly != 0);
  // The list gets at least 100 pixels whatever height was saved; the preview's 1000 only sets its
  // share of the rest.
  listSplit_->setSizes({std::max(config.messageListHeight, kMinimumPaneHeight), 1000});
  FillAccounts();
  // The tray is updated only when it could be shown.
  if (useTray && tray_->Show()) UpdateTray();
  PlaceWindow(minimized);

  bool noAccounts;
  {
    auto lock = engine_.store().Lock();
    noAccounts = engine_.store().accounts.empty();
  }
  // The setup wizard runs only when the store has no accounts and the hook exists. A true result
  // counts as a new account: the engine rereads the options and the list is refilled.
  const bool accountAdded = noAccounts && hooks_.runSetupWizard && hooks_.runSetupWizard(this);
  if (accountAdded) {
    engine_.OptionsChanged();
    FillAccounts();
  }
  // The window is up: the folder checks may ask their questions over it
  // before the engine starts with the folders.
  app::PrepareFolders(engine_.config(), ui_);
  engine_.Start();
  timer_.start(kTimerMs);
  ShowQuarantineControls();
  RefreshList();
  // The tutorial follows from the first check on: before it, the servers'
  // total of nothing would read as an empty mailbox.
  tutorial_ = new TutorialGuide(*this, engine_, *stopTutorial_);
  if (accountAdded) tutorial_->On(TutorialEvent::GettingStartedDone);
  tutorial_->Show();
  // A first check runs at each start, after the tutorial exists so that it sees the check.
  CheckMail();
  table_->setFocus();
}

void MainWindow::PlaceWindow(bool minimized) {
  QList<QRect> screens;  // Qt lists the primary screen first
  for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->availableGeometry());
  const QRect geometry = MainWindowGeometry(engine_.config().windowInfo, screens);
  // An empty geometry leaves the window where Qt puts it.
  if (!geometry.isEmpty()) setGeometry(geometry);
  // Starting minimized wins over a saved maximized state.
  if (minimized) {
    showMinimized();
  } else if (engine_.config().windowMaximized != 0) {
    showMaximized();
  } else {
    show();
  }
}

void MainWindow::FillAccounts() {
  std::vector<std::string> names;
  {
    auto lock = engine_.store().Lock();
    // The store holds them newest first; people read them in the order they added them.
    for (auto it = engine_.store().accounts.rbegin(); it != engine_.store().accounts.rend(); ++it)
      names.push_back(it->name);
  }
  accounts_->SetAccounts(names);
}

void MainWindow::ShowQuarantineControls() {
  // Exactly one of the quarantine button and the "Quarantine Off" label is visible.
  const bool on = engine_.config().quarantine != 0;
  showQuarantine_->setVisible(on);
  quarantineOff_->setVisible(!on);
}

// Timer and refresh ----------------------------------------------------------------------

void MainWindow::Tick() {
  // An engine tick can open message boxes whose event loops let the timer fire again, so a tick
  // never runs inside another tick or a refresh.
  if (closing_ || ticking_ || refreshing_) return;
  ticking_ = true;
  // No line means the status is unchanged. An empty line hides the label.
  if (std::optional<std::string> line = ui_.TakeStatusLine()) {
    processing_->setVisible(!line->empty());
    processing_->setText(platform::DisplayText(*line, ""));
  }
  // Boxes the workers left may open here, and the user may exit from them.
  app::TickResult result = engine_.Tick();
  // The user may have exited from a box opened during the engine tick, so closing_ is checked
  // again before the window is touched.
  if (!closing_) {
    if (result.refresh) {
      refreshing_ = true;
      ShowRefresh(*result.refresh);
      refreshing_ = false;
    }
    if (result.slowTick) UpdateTray();
  }
  ticking_ = false;
}

void MainWindow::RefreshList() {
  if (closing_ || refreshing_) return;
  refreshing_ = true;
  // The engine learns the current bin before it refreshes.
  engine_.SetCurrentBin(filter_.bin());
  ShowRefresh(engine_.Refresh());
  refreshing_ = false;
}

void MainWindow::ShowRefresh(const app::RefreshOutcome& outcome) {
  // The row count and selection are read before the model refresh, to decide whether to scroll.
  const int rowsBefore = filter_.rowCount();
  const bool hadSelection = table_->selectionModel()->hasSelection();
  listModel_.SetShowSimple(engine_.config().showSimple != 0);
  listModel_.Refresh();
  bins_->SetCounts(outcome.counts);
  removeDeleted_->setVisible(outcome.counts.deleted > 0);
  ShowListOrHint(outcome);
  const int rows = filter_.rowCount();
  // Scrolling happens only when nothing is selected and the row count changed. With 10 rows before
  // and 12 after in All Junk, the list goes to the bottom; in All Messages or Accepted it goes to
  // the top.
  if (!hadSelection && rows > 0 && rows != rowsBefore) {
    const model::Bin bin = filter_.bin();
    if (bin == model::Bin::AllMessages || bin == model::Bin::Accepted) {
      table_->scrollToTop();
    } else {
      table_->scrollToBottom();
    }
  }
  ShowSelected();
  emit refreshed(outcome);
}

void MainWindow::ShowListOrHint(const app::RefreshOutcome& outcome) {
  const model::Bin bin = filter_.bin();
  QString hint;
  // Order of cases: the AutoDelete notice in All Junk and Deleted beats everything else; then an
  // empty store; then the table when the filter shows rows. Messages that the filter hides
  // entirely leave the label blank.
  if (engine_.config().autoDelete != 0 && (bin == model::Bin::AllJunk || bin == model::Bin::Deleted)) {
    hint = kAutoDeleteOn;
  } else if (outcome.counts.total == 0) {
    hint = kNoMessages;
  } else if (filter_.rowCount() > 0) {
    listArea_->setCurrentWidget(table_);
    return;
  }
  hint_->setText(hint);
  listArea_->setCurrentWidget(hint_);
}

void MainWindow::ChooseBin(model::Bin bin) {
  filter_.SetBin(bin);
  bins_->SetBin(bin);
  // The engine is told the mail was seen, and the tray is updated, before the list refreshes.
  engine_.MailSeen();
  UpdateTray();
  RefreshList();
  emit binClicked(bin);
}

void MainWindow::UpdateTray() {
  tray_->Update(LookOfTray(engine_.TrayTotals().newMail(), engine_.Checking()));
}

// The selected message ------------------------------------------------------------------------

void MainWindow::ShowSelected() {
  // Marking a message opened refreshes the model, which can change the selection and call back
  // here; the flag stops that re-entry.
  if (showingSelected_ || closing_) return;
  showingSelected_ = true;
  const std::optional<app::MessageKey> key = table_->CurrentKey();
  std::optional<app::RecordState> state = key ? tags_.State(*key) : std::nullopt;
  if (!state) {
    previewKey_.reset();
    preview_->Clear();
  } else if (key != previewKey_) {
    previewKey_ = key;
    if (std::optional<app::RenderedMessage> rendered = tags_.Render(*key))
      preview_->ShowMessage(rendered->page, rendered->text);
    // When the message has just been marked opened, its state is read again so the action buttons
    // show the new state.
    if (tags_.MarkOpened(*key)) {
      listModel_.Refresh();
      state = tags_.State(*key);
    }
  }
  actions_->ShowStateOf(state);
  showingSelected_ = false;
}

// Commands ------------------------------------------------------------------------------------

void MainWindow::CheckMail() {
  if (closing_) return;
  // The quarantine controls follow the current setting at each check.
  ShowQuarantineControls();
  engine_.CheckMail();
  emit checkMailPressed();
}

void MainWindow::RemoveDeleted() {
  if (closing_) return;
  // The button is hidden at once; the next refresh shows it again if deleted messages remain.
  removeDeleted_->setVisible(false);
  engine_.RemoveDeleted();
  emit removeDeletedPressed();
}

void MainWindow::Stop() {
  if (!closing_) engine_.Stop();
}

void MainWindow::LaunchMailApp() {
  const store::AppConfig& config = engine_.config();
  // The configured mail program wins; the desktop's command is used only when none is configured.
  const std::string& command = config.emailClient.empty() ? config.defaultMailClient : config.emailClient;
  if (!LaunchMailProgram(command)) status_->setText(kMailProgramFailed);
  // The signal is sent even when the program failed to start.
  emit mailAppLaunched();
}

void MainWindow::EditOptions() {
  // Nothing is reapplied unless the options hook exists and returns true.
  if (closing_ || !hooks_.editOptions || !hooks_.editOptions(this)) return;
  engine_.OptionsChanged();
  FillAccounts();
  ShowQuarantineControls();
  table_->ShowReasons(engine_.config().showSimple == 0);
  RefreshList();
}

void MainWindow::ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state) {
  accounts_->ShowStatus(account, text, state);
}

// Out-of-range values are clamped: 130 shows as 100 and -5 as 0.
void MainWindow::SetProgress(int percent) { progress_->setValue(std::clamp(percent, 0, 100)); }

void MainWindow::SetStatusLabel(const std::string& text) { status_->setText(platform::DisplayText(text, "")); }

void MainWindow::ShowStopControls(bool shown) { stop_->setVisible(shown); }

void MainWindow::BringForward() {
  if (isMinimized() || isHidden()) {
    // A window that was maximized comes back maximized.
    if (engine_.config().windowMaximized != 0) {
      showMaximized();
    } else {
      showNormal();
    }
  }
  raise();
  activateWindow();
}

// Exit -----------------------------------------------------------------------------------------

bool MainWindow::Exit(bool ask) {
  // Once closing, every further call returns true and repeats nothing.
  if (closing_) return true;
  store::AppConfig& config = engine_.config();
  if (ask && config.doNotShowExit == 0) {
    BringForward();
    bool doNotShowAgain = false;
    const bool yes = AskToExit(this, doNotShowAgain);
    // The "do not show again" choice is stored even when the answer is No.
    config.doNotShowExit = doNotShowAgain ? 1 : 0;
    // Another exit can complete while the box is open. Then this call reports true without running
    // the shutdown again.
    if (!yes || closing_) return closing_;
  }
  closing_ = true;
  timer_.stop();
  // The layout is saved into the config before the engine shuts down.
  SaveLayout();
  engine_.Shutdown();
  listModel_.Refresh();
  preview_->Clear();
  tray_->Hide();
  emit exited();
  return true;
}

void MainWindow::RequestExit() {
  // The window closes only after Exit succeeds. closeEvent then sees closing_ and accepts the
  // close.
  if (Exit(true)) close();
}

void MainWindow::ExitWithoutAsking() {
  if (Exit(false)) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing from the title bar asks like the Exit command does; ignoring the event keeps the
  // window open.
  if (closing_ || Exit(true)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::SaveLayout() {
  store::AppConfig& config = engine_.config();
  table_->StoreWidths(config.colWidths);
  config.windowMaximized = isMaximized() ? 1 : 0;
  // normalGeometry keeps the un-maximized size and place, so a maximized window still saves where
  // it restores to.
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  // Stored as left, top, right, bottom: a window at 100,50 sized 800x600 saves 100, 50, 900, 650.
  config.windowInfo = {normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
  // If the splitter reports no sizes, the saved height stays.
  config.messageListHeight = listSplit_->sizes().value(0, config.messageListHeight);
  config.showTextOnly = preview_->textOnly() ? 1 : 0;
}

}  // namespace sorvane::ui
