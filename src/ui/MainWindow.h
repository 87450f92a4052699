#pragma once

#include <QMainWindow>
#include <QTimer>

#include <optional>
#include <string>

#include "app/Engine.h"
#include "app/MessageListModel.h"
#include "app/TagCommands.h"
#include "ui/WindowHooks.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSplitter;
class QStackedWidget;

namespace sorvane::ui {

class AccountsList;
class BinsPanel;
class ColourLegend;
class FindMessage;
class MessageActions;
class MessagePreview;
class MessageTable;
class TrayIcon;
class TutorialGuide;
class WindowUi;

// The main window ("Sorvane"): the message list over the bins, the bins
// list and its selector, the colour legend, the accounts with their status,
// the preview below the list, the mail and message tool bars, the
// "&Program" menu, the status line with its progress bar, and the tray icon.
// A view over the engine: the 100 ms timer drives the engine's timer work
// and the refresh cadence; the commands call the engine and the tag
// commands. Used on the thread that runs the engine.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kTimerMs = 100;

  MainWindow(app::Engine& engine, WindowUi& ui, const WindowHooks& hooks, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The window's set-up once the engine has loaded its data: placement, the
  // accounts (the setup wizard first when there is none), the tray, the
  // folder checks, the engine's start, the timer, the tutorial and a first
  // check of mail. Shows the window (minimized when asked). `useTray` false:
  // no tray icon even where the desktop has one.
  void Start(bool minimized, bool useTray = true);

  // The refresh: the engine's part (clean-up, counts, status, sound), then
  // the rows in place, the bins' counts and the list or its hint.
  void RefreshList();
  // Shows the bin's messages (as a click on the bin does).
  void ChooseBin(model::Bin bin);

  void CheckMail();
  void RemoveDeleted();
  void Stop();
  void LaunchMailApp();

  // Exit: asks "Exit Sorvane?" when `ask` (unless switched off), then stops
  // everything and saves: the window's layout into the settings, then the
  // engine's exit order. Returns whether the program exits; the window
  // closes then and exited() follows.
  bool Exit(bool ask);
  // The tray's "Close" and the menu's "E&xit".
  void RequestExit();
  // The system asks (a signal, the session ending): exits without asking.
  void ExitWithoutAsking();
  bool closing() const { return closing_; }
  // Shows the window (maximized if it was) in front of the others.
  void BringForward();

  // What the engine shows, on this thread (through WindowUi).
  void ShowAccountStatus(const std::string& account, const std::string& text, model::AccountState state);
  void SetProgress(int percent);
  void SetStatusLabel(const std::string& text);
  void ShowStopControls(bool shown);

  // The parts, for the windows that plug in and for tests.
  MessageTable* table() const { return table_; }
  BinsPanel* bins() const { return bins_; }
  AccountsList* accounts() const { return accounts_; }
  MessagePreview* preview() const { return preview_; }
  MessageActions* actions() const { return actions_; }
  FindMessage* finder() const { return finder_; }
  TrayIcon* tray() const { return tray_; }
  QLineEdit* findField() const { return find_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* processingLabel() const { return processing_; }
  QProgressBar* progressBar() const { return progress_; }
  QCheckBox* textOnlyBox() const { return textOnly_; }
  QAction* checkMailAction() const { return checkMail_; }
  QAction* stopAction() const { return stop_; }
  QAction* removeDeletedAction() const { return removeDeleted_; }
  QAction* launchMailAppAction() const { return launchMailApp_; }
  QAction* stopTutorialAction() const { return stopTutorial_; }
  QAction* aboutAction() const { return about_; }
  // Null before Start.
  TutorialGuide* tutorialGuide() const { return tutorial_; }
  QAction* showQuarantineAction() const { return showQuarantine_; }
  QAction* quarantineOffLabel() const { return quarantineOff_; }
  QSplitter* listSplitter() const { return listSplit_; }
  app::MessageListModel& listModel() { return listModel_; }
  app::MessageFilterModel& filterModel() { return filter_; }

 signals:
  // For the getting-started tutorial and the windows that follow the user.
  void checkMailPressed();
  void binClicked(model::Bin bin);
  void messageClicked();
  void removeDeletedPressed();
  void mailAppLaunched();
  void refreshed(const app::RefreshOutcome& outcome);
  // The orderly exit is done; the program ends.
  void exited();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void BuildToolBars();
  void BuildMenu();
  void PlaceWindow(bool minimized);
  void FillAccounts();
  void ShowQuarantineControls();
  void Tick();
  void ShowRefresh(const app::RefreshOutcome& outcome);
  void ShowListOrHint(const app::RefreshOutcome& outcome);
  void ShowSelected();
  void UpdateTray();
  void EditOptions();
  void SaveLayout();

  app::Engine& engine_;
  WindowUi& ui_;
  const WindowHooks& hooks_;
  app::TagCommands tags_;
  app::MessageListModel listModel_;
  app::MessageFilterModel filter_;

  MessageTable* table_ = nullptr;
  QLabel* hint_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  MessagePreview* preview_ = nullptr;
  QSplitter* listSplit_ = nullptr;
  BinsPanel* bins_ = nullptr;
  ColourLegend* legend_ = nullptr;
  AccountsList* accounts_ = nullptr;
  MessageActions* actions_ = nullptr;
  FindMessage* finder_ = nullptr;
  QAction* findMessage_ = nullptr;
  TrayIcon* tray_ = nullptr;
  QLineEdit* find_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* processing_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QCheckBox* textOnly_ = nullptr;
  QAction* checkMail_ = nullptr;
  QAction* stop_ = nullptr;
  QAction* removeDeleted_ = nullptr;
  QAction* launchMailApp_ = nullptr;
  QAction* showQuarantine_ = nullptr;
  QAction* quarantineOff_ = nullptr;
  QAction* stopTutorial_ = nullptr;
  QAction* about_ = nullptr;
  TutorialGuide* tutorial_ = nullptr;

  QTimer timer_;
  bool ticking_ = false;
  bool refreshing_ = false;
  bool closing_ = false;
  bool showingSelected_ = false;
  // The message the preview shows.
  std::optional<app::MessageKey> previewKey_;
};

}  // namespace sorvane::ui
