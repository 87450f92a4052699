#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "updater/CommandLine.h"
#include "updater/InstallUpdate.h"
#include "updater/UpdateLog.h"
#include "updater/UpdateRun.h"
#include "updater/UpdateSocket.h"
#include "updater/UpdaterConfig.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater {

// How the last update check ended.
enum class UpdateOutcome {
  kNotRun,
  kNoUpdate,       // every listed file is current
  kFilesReady,     // downloads verified, marker written
  kInstalled,      // installed, or handed to the self-update copy
  kConnectFailed,  // the connection could not even be started
  kCancelled,      // Cancel, or a connection failed later
  kFailed,         // a download did not verify, or the marker could not be written
  kAborted,        // the listing ended without "<END>"
  kRefused,        // no trusted key, no valid signature, or the listing broke a bound
};

struct UpdaterSettings {
  std::filesystem::path folder = ".";      // the program folder; every file is relative to it
  UpdaterFlags flags;
  std::filesystem::path executable;        // the running updater (copied for a self-update)
};

// The update program: reads "Updater.cfg", asks the update server for its
// listing and the listing's signature, acts on the listing only when the
// trusted key "Updater.key" verifies it, downloads the files that differ
// from the installed ones into holding/, verifies them, leaves the marker
// "updatefiles" and installs
// (at once with "-loadinstall", else in the next run). Single-threaded:
// every wait serves events through the host.
class UpdaterApp {
 public:
  // `host` and `view` (the dialog; null without "-verbose") outlive the app.
  UpdaterApp(UpdaterSettings settings, UpdaterHost& host, ProgressView* view = nullptr);
  ~UpdaterApp();
  UpdaterApp(const UpdaterApp&) = delete;
  UpdaterApp& operator=(const UpdaterApp&) = delete;

  // The program's run: the pause of a self-update copy, Updater.cfg, the
  // update check and, in verbose mode, waiting for Close (Enter in the
  // dialog runs another check meanwhile).
  void Run();
  // One update check, from the log's separator to its outcome.
  void RunUpdateCheck();
  // The dialog's Cancel / Close button: ends a running check or the run.
  void Cancel() { run_.cancel = true; }
  // The dialog's default command: another check once none is running.
  void RequestCheck();
  // Installs what holding/ holds when the marker is present (see InstallUpdate).
  bool InstallNow();

  UpdateOutcome outcome() const { return outcome_; }
  const UpdateRun& run() const { return run_; }
  const UpdaterConfig& config() const { return config_; }
  UpdateLog& log() { return log_; }

 private:
  enum class PassResult { kAllReady, kDownload, kFailed };

  // Reads the listing and its signature and verifies them; false (with the
  // outcome set and the reason logged) when the check cannot go on.
  bool ReadVerifiedListing();
  // Logs why the check ends; always false.
  bool Refuse(const std::string& message);
  // One request for path_ in mode_ (for `record`), waited for; false (with
  // the outcome set) when it was cancelled or could not connect.
  bool Fetch(UpdateFileRecord* record);
  bool Connect(UpdateFileRecord* record);
  PassResult PassOverRecords(UpdateFileRecord*& next);
  void Conclude();
  void Cancelled();
  bool WriteMarker();

  UpdaterSettings settings_;
  UpdaterHost& host_;
  ProgressView* view_;
  UpdateLog log_;
  UpdaterConfig config_;
  UpdateRun run_;
  std::unique_ptr<UpdateSocket> socket_;
  UpdateMode mode_ = UpdateMode::kReadHttp;
  std::string path_;
  bool updateNeeded_ = false;
  bool checking_ = false;
  bool checkRequested_ = false;
  UpdateOutcome outcome_ = UpdateOutcome::kNotRun;
};

}  // namespace sorvane::updater
