#pragma once

#include <string>

#include "filter/Resolver.h"

namespace sorvane::platform {

// The real resolver for the DNS blocklists, on c-ares: one A query per call,
// UDP, a truncated answer taken as it is, one try of at most `timeoutMs` per
// name server. The name server is the one given, else the system's resolver
// configuration. Each query has a channel of its own, so calls from several
// threads are safe and a changed system configuration applies at once.
class CaresResolver : public filter::Resolver {
 public:
  static constexpr int kDefaultTimeoutMs = 3000;
  // The environment variable that names the server as HOST:PORT (an IP
  // address; "[::1]:53" for IPv6), e.g. 127.0.0.1:5353.
  static constexpr const char* kServerVariable = "SORVANE_DNS_SERVER";

  // The server named by SORVANE_DNS_SERVER when it is set and not empty.
  explicit CaresResolver(int timeoutMs = kDefaultTimeoutMs);
  // `server` as HOST:PORT; empty for the system's configuration.
  CaresResolver(std::string server, int timeoutMs);

  Reply QueryA(const std::string& name) override;

  const std::string& server() const { return server_; }
  // Why the last query failed ("" after an answer or NXDOMAIN): c-ares's
  // text for its status.
  const std::string& lastError() const { return lastError_; }

 private:
  std::string server_;
  int timeoutMs_;
  std::string lastError_;
};

}  // namespace sorvane::platform
