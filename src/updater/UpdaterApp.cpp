/*
 * Drives update checks. Run reads the config and runs one check. In verbose mode with a view, it
 * then waits for further check requests until Cancel. A check fetches the listing and its
 * signature and verifies them against the trusted key. It then loops over PassOverRecords, where
 * each pass picks one record to download, fails, or finds every file ready. A final kVerifyPass
 * re-checks every record before Conclude writes the marker. Each request is one UpdateSocket in
 * socket_, waited on through host_.WaitUntil; mode_ and path_ must be set before Fetch, and
 * outcome_ records how the check ended.
 */
#include "updater/UpdaterApp.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "common/SocketError.h"
#include "common/TextUtil.h"
#include "updater/FileMatch.h"
#include "updater/ListedFilesCheck.h"
#include "updater/ListingParser.h"
#include "updater/TrustedKey.h"

namespace sorvane::updater {

using common::Format;

namespace {
constexpr std::chrono::milliseconds kSelfUpdatePause{500};
constexpr const char* kUnableToConnect =
    "Unable to Connect to Update Server\nCheck your settings and your internet connection.";
}  // namespace

UpdaterApp::UpdaterApp(UpdaterSettings settings, UpdaterHost& host, ProgressView* view)
    : settings_(std::move(settings)),
      host_(host),
      view_(view),
      log_(settings_.folder / kLogFile,
           [&host](const std::string& text, const std::string& caption) { host.ShowMessage(text, caption); }) {
  log_.SetView(view_);
}

UpdaterApp::~UpdaterApp() = default;

void UpdaterApp::Run() {
  if (settings_.flags.selfUpdate) host_.Pause(kSelfUpdatePause);
  config_ = ReadUpdaterConfig(settings_.folder / kConfigFile);
  RunUpdateCheck();
  if (!settings_.flags.verbose || view_ == nullptr) return;
  for (;;) {
    view_->SetButtonCaption("Close");
    view_->SetProgress(100);
    // Serves host events until Cancel or RequestCheck sets a flag.
    host_.WaitUntil([this] { return run_.cancel || checkRequested_; });
    if (run_.cancel) return;
    checkRequested_ = false;
    RunUpdateCheck();
  }
}

void UpdaterApp::RequestCheck() {
  // A request made while a check runs is dropped, not queued.
  if (!checking_) checkRequested_ = true;
}

void UpdaterApp::RunUpdateCheck() {
  checking_ = true;
  // Clears checking_ on every return path, the early ones included.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{checking_};

  // A new check starts from a fresh listing.
  socket_.reset();
  // A Cancel pressed before this check still applies to it.
  bool cancel = run_.cancel;
  run_ = UpdateRun{};
  run_.cancel = cancel;

  log_.WriteSeparator();
  mode_ = UpdateMode::kReadHttp;
  path_ = config_.path;
  log_.Write("Starting Update Check.");
  updateNeeded_ = false;
  // ReadVerifiedListing has already set the outcome and logged the reason.
  if (!ReadVerifiedListing()) return;

  UpdateFileRecord* record = nullptr;
  for (;;) {
    if (run_.cancel) return Cancelled();
    // Tried before every pass, so a marker already present installs before any download.
    if (InstallNow()) {
      outcome_ = UpdateOutcome::kInstalled;
      return;
    }
    PassResult result = PassOverRecords(record);
    if (result == PassResult::kDownload) {
      if (!Fetch(record)) return;
      continue;
    }
    if (result == PassResult::kFailed) {
      outcome_ = UpdateOutcome::kFailed;
      return;
    }
    // The first all-ready pass only covers download mode; one more pass in kVerifyPass re-checks
    // every record, requested ones included.
    if (mode_ != UpdateMode::kVerifyPass) {
      mode_ = UpdateMode::kVerifyPass;
      continue;
    }
    return Conclude();
  }
}

bool UpdaterApp::ReadVerifiedListing() {
  TrustedKey::Problem problem = TrustedKey::Problem::kMissing;
  std::optional<TrustedKey> key = TrustedKey::Read(settings_.folder / kKeyFile, problem);
  if (!key) {
    return Refuse(
        problem == TrustedKey::Problem::kMissing
            ? Format("The trusted key '%s' is missing, so no listing can be verified. Update aborting.", kKeyFile)
            : Format("The trusted key '%s' is not an Ed25519 public key in PEM form. Update aborting.", kKeyFile));
  }
  // Fetched in kReadHttp mode for config_.path, both set by RunUpdateCheck.
  if (!Fetch(nullptr)) return false;
  // run_.fault is set by the socket when the listing broke a size or line bound.
  if (!run_.fault.empty()) return Refuse(run_.fault);

  mode_ = UpdateMode::kReadSignature;
  path_ = config_.path + kSignatureSuffix;
  if (!Fetch(nullptr)) return false;
  // Empty means no bytes came back. A signature of the wrong length reaches Verifies, which
  // accepts exactly 64 bytes.
  if (run_.signature.empty()) {
    return Refuse(Format("The listing's signature '%s' is missing. Update aborting.", path_.c_str()));
  }
  if (!key->Verifies(run_.listing, run_.signature)) {
    return Refuse("The listing's signature does not match the listing and the trusted key. Update aborting.");
  }

  // Parsing starts only after the signature check, so unverified bytes never become records.
  ListingContents contents = ReadListing(run_.listing);
  for (const std::string& name : contents.refused) {
    log_.Write("Refused listed file '" + name + "': not a plain file name of the program folder.");
  }
  if (std::optional<std::string> fault = CheckListedFiles(contents.records)) return Refuse(*fault);
  run_.records = std::move(contents.records);
  run_.endSeen = contents.endSeen;
  return true;
}

bool UpdaterApp::Refuse(const std::string& message) {
  log_.Write(message);
  outcome_ = UpdateOutcome::kRefused;
  return false;
}

bool UpdaterApp::Fetch(UpdateFileRecord* record) {
  if (run_.cancel) {
    Cancelled();
    return false;
  }
  if (!Connect(record)) {
    outcome_ = UpdateOutcome::kConnectFailed;
    return false;
  }
  // socket_ was just created by Connect, so it is not null here.
  host_.WaitUntil([this] { return run_.cancel || socket_->Finished(); });
  if (run_.cancel) {
    Cancelled();
    return false;
  }
  return true;
}

bool UpdaterApp::Connect(UpdateFileRecord* record) {
  socket_.reset();
  socket_ = std::make_unique<UpdateSocket>(host_.MakeTransport(), run_, log_, view_, settings_.folder, mode_,
                                           "http://" + config_.host + path_, record);
  // kInvalidArgument also stands for a host line that did not parse, and gets the general message;
  // any other transport error is shown with its number.
  int error = common::socket_error::kInvalidArgument;
  if (std::optional<UpdateServer> server = ParseUpdateServer(config_.host)) {
    if (socket_->Connect(server->host, server->port, common::TlsMode::Plain)) return true;
    error = socket_->transport().LastError();
  }
  std::string text = error == common::socket_error::kInvalidArgument
                         ? std::string(kUnableToConnect)
                         : Format("Error %u Connecting to Update Server", static_cast<unsigned>(error));
  log_.Write(text);
  host_.ShowMessage(text, "Error");
  return false;
}

UpdaterApp::PassResult UpdaterApp::PassOverRecords(UpdateFileRecord*& next) {
  const std::filesystem::path& folder = settings_.folder;
  for (UpdateFileRecord& record : run_.records) {
    // Download passes skip records already requested, so each file is fetched at most once per
    // check; the verify pass checks them all again.
    if (record.requested && mode_ != UpdateMode::kVerifyPass) continue;
    // The installed file already matches, so nothing is needed for this record.
    if (MatchFile(folder / record.name, record) == FileMatch::kMatches) continue;
    updateNeeded_ = true;
    FileMatch held = MatchFile(folder / kHoldingFolder / (record.name + kDownloadSuffix), record);
    if (held == FileMatch::kMatches) continue;
    if (mode_ == UpdateMode::kVerifyPass) {
      if (held == FileMatch::kWrongSize) log_.Write(record.name + " downloaded file size does not match.");
      if (held == FileMatch::kWrongChecksum) log_.Write(record.name + " downloaded file checksum does not match.");
      if (held == FileMatch::kWrongSha256) log_.Write(record.name + " downloaded file SHA-256 does not match.");
      log_.Write("Update Failed. Files not downloaded properly.");
      return PassResult::kFailed;
    }
    // Returns the first record that needs a download, in run_.records order; the loop in
    // RunUpdateCheck fetches it and passes again.
    mode_ = UpdateMode::kRetrieveFile;
    path_ = record.downloadPath;
    record.requested = true;
    next = &record;
    return PassResult::kDownload;
  }
  return PassResult::kAllReady;
}

void UpdaterApp::Conclude() {
  // A listing that never reached "<END>" proves nothing, not even that no
  // update is needed.
  if (!run_.endSeen) {
    log_.Write("Unable to read all commands from the server. Update aborting.");
    outcome_ = UpdateOutcome::kAborted;
    return;
  }
  if (!updateNeeded_) {
    log_.Write("No Update Necessary at this time.");
    outcome_ = UpdateOutcome::kNoUpdate;
    return;
  }
  if (!WriteMarker()) {
    log_.Write(Format("Could not create '%s'", kMarkerFile));
    outcome_ = UpdateOutcome::kFailed;
    return;
  }
  log_.Write("New files have been downloaded. Ready to update program.");
  outcome_ = UpdateOutcome::kFilesReady;
  // Installs at once only with the loadinstall flag; otherwise the marker waits for a later run.
  if (settings_.flags.loadInstall && InstallNow()) outcome_ = UpdateOutcome::kInstalled;
}

bool UpdaterApp::WriteMarker() {
  std::filesystem::path marker = settings_.folder / kMarkerFile;
  std::FILE* file = std::fopen(marker.c_str(), "wb");
  if (file == nullptr) return false;
  std::string_view text = kMarkerText;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Succeeds only when the full text was written and fclose succeeded.
  return std::fclose(file) == 0 && written;
}

void UpdaterApp::Cancelled() {
  outcome_ = UpdateOutcome::kCancelled;
  host_.ShowMessage(run_.statusText.empty() ? "Update Cancelled" : run_.statusText, "Message");
}

bool UpdaterApp::InstallNow() {
  InstallSettings install{settings_.folder, settings_.flags.selfUpdate, settings_.executable.filename().string(),
                          settings_.executable};
  return InstallUpdate(run_.records, install, log_, host_);
}

}  // namespace sorvane::updater
