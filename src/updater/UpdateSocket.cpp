#include "updater/UpdateSocket.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "common/PrivateFiles.h"
#include "common/TextUtil.h"
#include "updater/FileOps.h"
#include "updater/ListingParser.h"

namespace sorvane::updater {

using common::Format;

namespace {
constexpr int kAllButConnect = common::kEventRead | common::kEventWrite | common::kEventClose;
// What the folder check reports when nothing is there.
constexpr unsigned kNoAttributes = 0xFFFFFFFFu;
constexpr unsigned kAttributeMask = 0x2F;
}  // namespace

UpdateSocket::UpdateSocket(std::unique_ptr<common::Transport> transport, UpdateRun& run, UpdateLog& log,
                           ProgressView* view, std::filesystem::path folder, UpdateMode mode, std::string request,
                           UpdateFileRecord* record)
    : LineSocket(std::move(transport), Delimiters::Space),
      run_(run),
      log_(log),
      view_(view),
      folder_(std::move(folder)),
      mode_(mode),
      request_(std::move(request)),
      record_(record) {
  // Active only once the request has gone out.
  isActive_ = false;
}

UpdateSocket::~UpdateSocket() = default;

std::filesystem::path UpdateSocket::DownloadPath() const {
  return folder_ / kHoldingFolder / (record_->name + kDownloadSuffix);
}

void UpdateSocket::OnConnect(int errorCode) {
  connectSeen_ = true;
  if (errorCode != 0) {
    run_.statusText = Format("Error %d Connecting to Server", errorCode);
    log_.Write(run_.statusText);
    run_.cancel = true;
    return;
  }
  if (run_.cancel) {
    Disconnect();
    return;
  }
  if (mode_ == UpdateMode::kRetrieveFile && record_ != nullptr) {
    record_->bytesReceived = 0;
    PrepareHoldingFolder();
  }
  isActive_ = true;
  SendLine(Format("GET %s\r\n\r\n", request_.c_str()));
  if (view_) {
    if (record_ != nullptr) view_->SetStatusText("Downloading " + record_->name);
    view_->SetProgress(0);
  }
}

void UpdateSocket::PrepareHoldingFolder() {
  std::filesystem::path holding = folder_ / kHoldingFolder;
  std::error_code error;
  if (std::filesystem::is_directory(holding, error)) return;
  log_.Write(Format("Creating '%s' Folder", kHoldingFolder));
  if (common::CreatePrivateFolder(holding.string())) return;
  struct stat info {};
  unsigned found = ::stat(holding.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode) : kNoAttributes;
  log_.Write(Format("Unable to create '%s' Folder %x %x %x", kHoldingFolder, found, found & kAttributeMask, 0u));
}

void UpdateSocket::OnReceive(int errorCode) {
  if (run_.cancel) Disconnect();
  if (!isActive_ || !HandleValid()) {
    isActive_ = false;
    return;
  }
  if (errorCode != 0 || inReceive_) {
    transport_->SelectEvents(kAllButConnect);
    return;
  }
  inReceive_ = true;
  int count = transport_->Receive(receiveBuffer_.data(), kReadSize);
  if (count == 0) {
    Disconnect();
    EndOfDownload();
  } else if (count > 0) {
    if (mode_ == UpdateMode::kReadHttp) {
      int position = 0;
      while (AssembleLine(receiveBuffer_.data(), count, position) && isActive_ && HandleValid()) ProcessLine();
    } else if (mode_ == UpdateMode::kRetrieveFile && record_ != nullptr) {
      ReceiveFileBytes(receiveBuffer_.data(), count);
    }
  }
  inReceive_ = false;
  if (HandleValid()) transport_->SelectEvents(kAllButConnect);
}

void UpdateSocket::ReceiveFileBytes(const char* data, int count) {
  if (!output_) {
    output_.reset(std::fopen(DownloadPath().c_str(), "wb"));
    if (!output_) {
      log_.Write(Format("Could not create '%s/%s%s'", kHoldingFolder, record_->name.c_str(), kDownloadSuffix));
      Disconnect();
      return;
    }
  }
  std::fwrite(data, 1, static_cast<size_t>(count), output_.get());
  record_->bytesReceived += static_cast<std::uint32_t>(count);
  if (view_ && record_->size > 0) {
    std::int64_t percent = std::int64_t{record_->bytesReceived} * 100 / record_->size;
    view_->SetProgress(static_cast<int>(std::min<std::int64_t>(percent, 100)));
  }
  if (record_->size >= 0 && record_->bytesReceived >= static_cast<std::uint32_t>(record_->size)) {
    // Closed before the date is set, so no buffered write changes it again.
    output_.reset();
    if (record_->date) SetModificationTime(DownloadPath(), *record_->date);
    fileComplete_ = true;
    Disconnect();
  }
}

void UpdateSocket::EndOfDownload() {
  if (mode_ != UpdateMode::kRetrieveFile || record_ == nullptr || fileComplete_) return;
  if (output_) {
    output_.reset();  // short: the verification pass finds out
    return;
  }
  if (record_->size == 0 && !run_.cancel) {
    output_.reset(std::fopen(DownloadPath().c_str(), "wb"));
    if (!output_) {
      log_.Write(Format("Could not create '%s/%s%s'", kHoldingFolder, record_->name.c_str(), kDownloadSuffix));
      return;
    }
    output_.reset();
    if (record_->date) SetModificationTime(DownloadPath(), *record_->date);
    fileComplete_ = true;
  }
}

void UpdateSocket::OnClose(int /*errorCode*/) {
  isActive_ = false;
  EndOfDownload();
}

void UpdateSocket::ProcessLine() {
  if (mode_ != UpdateMode::kReadHttp) return;
  if (IsEndLine(currentLine_)) {
    run_.endSeen = true;
    Disconnect();
    return;
  }
  std::optional<UpdateFileRecord> record = ParseFileLine(currentLine_);
  if (!record) return;
  if (!IsPlainFileName(record->name)) {
    log_.Write("Refused listed file '" + record->name + "': not a plain file name of the program folder.");
    return;
  }
  run_.records.push_front(std::move(*record));
}

}  // namespace sorvane::updater
