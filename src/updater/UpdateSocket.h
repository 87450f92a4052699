#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/LineSocket.h"
#include "updater/UpdateLog.h"
#include "updater/UpdateRun.h"
#include "updater/UpdaterHost.h"

namespace sorvane::updater {

// The updater's client for one request: it sends "GET <request>\r\n\r\n" and
// reads a reply that is nothing but the body. Reading the listing, its bytes
// are kept as they arrive, up to and including the "<END>" line (which ends
// the connection), for the check of its signature; reading the signature,
// its bytes are kept; downloading a file, the bytes go to
// "holding/<name>.bin" until the listed size has arrived, and the file gets
// the listed date. A listing over kMaxListingBytes or kMaxListingLines ends
// the connection with the run's fault set.
//
// isActive() is false until the request has been sent and false again once
// the connection has ended; Finished() tells the waiting check it may go on.
class UpdateSocket : public common::LineSocket {
 public:
  // `record` is the file to download (null while reading the listing); it,
  // `run`, `log` and `view` (null without a dialog) outlive the socket.
  UpdateSocket(std::unique_ptr<common::Transport> transport, UpdateRun& run, UpdateLog& log, ProgressView* view,
               std::filesystem::path folder, UpdateMode mode, std::string request, UpdateFileRecord* record);
  ~UpdateSocket() override;

  void OnConnect(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void OnSecured(int /*errorCode*/) override {}
  // Unused: the listing is read from its bytes once they are verified.
  void ProcessLine() override {}

  // The connection's outcome is known and it is over (or never began).
  bool Finished() const { return connectSeen_ && !isActive_; }
  const std::string& request() const { return request_; }

 private:
  void PrepareHoldingFolder();
  void ReceiveListingBytes(std::string_view bytes);
  void ReceiveSignatureBytes(std::string_view bytes);
  void ReceiveFileBytes(std::string_view bytes);
  // Ends the connection because of a broken bound.
  void Refuse(std::string message);
  // The connection ended: closes a partial download, and writes the empty
  // file a listed size of 0 stands for.
  void EndOfDownload();
  std::filesystem::path DownloadPath() const;

  UpdateRun& run_;
  UpdateLog& log_;
  ProgressView* view_;
  std::filesystem::path folder_;
  UpdateMode mode_;
  std::string request_;
  UpdateFileRecord* record_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> output_{nullptr, &std::fclose};
  bool connectSeen_ = false;
  bool fileComplete_ = false;
  size_t listingLines_ = 0;  // complete lines of the listing so far
  size_t lineStart_ = 0;     // where the listing's unfinished line begins
};

}  // namespace sorvane::updater
