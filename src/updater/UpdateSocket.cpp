/*
 * Each socket carries one GET request and routes the reply by mode_. Listing bytes collect in
 * run_.listing under the size and line bounds. Signature bytes collect in run_.signature, at most
 * one byte past a signature. File bytes go to holding/<name>.bin, at most the listed size.
 * OnConnect sends the request and sets isActive_. The end of the connection, through a zero-byte
 * receive or OnClose, runs EndOfDownload. Results are written in place into the caller's UpdateRun
 * and record, and the app reads them once Finished() is true.
 */
#include "updater/UpdateSocket.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "common/PrivateFiles.h"
#include "common/TextUtil.h"
#include "updater/FileOps.h"
#include "updater/ListingParser.h"
#include "updater/UpdateLimits.h"

namespace sorvane::updater {

using common::Format;

namespace {
// Re-armed after every receive; connect is left out because it happens once.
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
  // Set even when the connection failed; isActive_ is still false then, so Finished() turns true
  // and the waiting check goes on.
  connectSeen_ = true;
  if (errorCode != 0) {
    run_.statusText = Format("Error %d Connecting to Server", errorCode);
    log_.Write(run_.statusText);
    // The waiting Fetch sees cancel and shows statusText as the reason.
    run_.cancel = true;
    return;
  }
  if (run_.cancel) {
    Disconnect();
    return;
  }
  if (mode_ == UpdateMode::kRetrieveFile && record_ != nullptr) {
    // Counting restarts for this connection, so the progress and the size cap start from zero.
    record_->bytesReceived = 0;
    PrepareHoldingFolder();
  }
  // Set before the request is sent, so OnReceive does not drop a reply that arrives right after
  // it.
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
  // The error_code overload does not throw; a failed check counts as not a directory and falls
  // through to creating the folder.
  if (std::filesystem::is_directory(holding, error)) return;
  log_.Write(Format("Creating '%s' Folder", kHoldingFolder));
  if (common::CreatePrivateFolder(holding.string())) return;
  struct stat info {};
  // The stat mode goes into the log line, or kNoAttributes when stat itself fails.
  unsigned found = ::stat(holding.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode) : kNoAttributes;
  log_.Write(Format("Unable to create '%s' Folder %x %x %x", kHoldingFolder, found, found & kAttributeMask, 0u));
}

void UpdateSocket::OnReceive(int errorCode) {
  if (run_.cancel) Disconnect();
  if (!isActive_ || !HandleValid()) {
    isActive_ = false;
    return;
  }
  // A receive event that comes while one is still being handled, or that carries an error, only
  // re-arms the events.
  if (errorCode != 0 || inReceive_) {
    transport_->SelectEvents(kAllButConnect);
    return;
  }
  inReceive_ = true;
  int count = transport_->Receive(receiveBuffer_.data(), kReadSize);
  // Zero bytes means the peer closed the connection. A negative count stores nothing, and the
  // events are re-armed below.
  if (count == 0) {
    Disconnect();
    EndOfDownload();
  } else if (count > 0) {
    std::string_view bytes(receiveBuffer_.data(), static_cast<size_t>(count));
    if (mode_ == UpdateMode::kReadHttp) {
      ReceiveListingBytes(bytes);
    } else if (mode_ == UpdateMode::kReadSignature) {
      ReceiveSignatureBytes(bytes);
    } else if (mode_ == UpdateMode::kRetrieveFile && record_ != nullptr) {
      ReceiveFileBytes(bytes);
    }
  }
  inReceive_ = false;
  // The handlers above may have disconnected, so the events are re-armed only while the handle is
  // still valid.
  if (HandleValid()) transport_->SelectEvents(kAllButConnect);
}

void UpdateSocket::Refuse(std::string message) {
  run_.fault = std::move(message);
  Disconnect();
}

void UpdateSocket::ReceiveListingBytes(std::string_view bytes) {
  std::string& listing = run_.listing;
  // The bytes are split at each '\n', so every complete line is counted and tested for "<END>" on
  // its own.
  while (!bytes.empty() && isActive_) {
    size_t end = bytes.find('\n');
    std::string_view piece = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
    bytes.remove_prefix(piece.size());
    // listing.size() never exceeds kMaxListingBytes, so the subtraction cannot wrap. Example: with
    // 1048570 bytes held, a 10-byte piece is more than the 6 left, and the listing is refused.
    if (piece.size() > kMaxListingBytes - listing.size()) {
      return Refuse(Format("The listing is longer than %zu bytes. Update aborting.", kMaxListingBytes));
    }
    listing.append(piece);
    // The unfinished line stays in the listing; lineStart_ keeps where it began, so the next chunk
    // completes it.
    if (end == std::string_view::npos) return;
    if (++listingLines_ > kMaxListingLines) {
      return Refuse(Format("The listing has more than %zu lines. Update aborting.", kMaxListingLines));
    }
    // Nothing after the "<END>" line belongs to the listing.
    if (IsEndLine(std::string_view(listing).substr(lineStart_))) return Disconnect();
    lineStart_ = listing.size();
  }
}

void UpdateSocket::ReceiveSignatureBytes(std::string_view bytes) {
  // One byte more than a signature is enough to know the reply is none.
  std::string& signature = run_.signature;
  // signature.size() stays at most 65, so the count cannot wrap. Example: with 60 bytes held and
  // 10 arriving, 5 are appended and the size of 65 ends the connection.
  signature.append(bytes.substr(0, kSignatureSize + 1 - signature.size()));
  if (signature.size() > kSignatureSize) Disconnect();
}

void UpdateSocket::ReceiveFileBytes(std::string_view bytes) {
  if (!output_) {
    // The file is opened lazily on the first body bytes, so a reply with no body creates no file
    // here.
    output_.reset(std::fopen(DownloadPath().c_str(), "wb"));
    if (!output_) {
      log_.Write(Format("Could not create '%s/%s%s'", kHoldingFolder, record_->name.c_str(), kDownloadSuffix));
      Disconnect();
      return;
    }
  }
  // Never more than the listed size: a body that runs on is cut there.
  std::uint32_t expected = static_cast<std::uint32_t>(std::max(record_->size, 0));
  // Example: size 1000, 900 received, a 300-byte chunk: only 100 bytes are written. The min keeps
  // the subtraction from wrapping.
  bytes = bytes.substr(0, expected - std::min(record_->bytesReceived, expected));
  std::fwrite(bytes.data(), 1, bytes.size(), output_.get());
  record_->bytesReceived += static_cast<std::uint32_t>(bytes.size());
  if (view_ && record_->size > 0) {
    // The product is taken in 64 bits, because bytesReceived * 100 can pass the int32 range for
    // files near kMaxFileSize.
    std::int64_t percent = std::int64_t{record_->bytesReceived} * 100 / record_->size;
    view_->SetProgress(static_cast<int>(std::min<std::int64_t>(percent, 100)));
  }
  if (record_->bytesReceived >= expected) {
    // Closed before the date is set, so no buffered write changes it again.
    output_.reset();
    if (record_->date) SetModificationTime(DownloadPath(), *record_->date);
    fileComplete_ = true;
    Disconnect();
  }
}

void UpdateSocket::EndOfDownload() {
  // A finished download or a non-download socket returns here, so a second end event (OnClose
  // after a zero-byte receive) changes nothing.
  if (mode_ != UpdateMode::kRetrieveFile || record_ == nullptr || fileComplete_) return;
  if (output_) {
    output_.reset();  // short: the verification pass finds out
    return;
  }
  // A listed size of 0 never receives body bytes, so its empty file is created here, unless the
  // run was cancelled.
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
  // The connection can end here or through a zero-byte receive; EndOfDownload tolerates both.
  isActive_ = false;
  EndOfDownload();
}

}  // namespace sorvane::updater
