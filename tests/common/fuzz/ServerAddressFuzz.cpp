// libFuzzer target: the server address parser on any bytes, for POP3 and
// SMTP. What it accepts is a host it may connect to, and writes back to a
// text that parses to the same address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ServerAddress.h"
#include "common/TextUtil.h"

namespace {

using namespace sorvane::common;

bool IsHostByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > ' ' && byte != 0x7F && c != '/';
}

// The canonical text of an address: scheme, host (in brackets when it holds
// a ':' or starts with '['), port.
std::string Written(const ServerAddress& address, const ServerScheme& scheme) {
  std::string text;
  if (address.tls == TlsMode::Implicit) text = std::string(scheme.implicitTls) + "://";
  if (address.tls == TlsMode::StartTls) text = std::string(scheme.startTls) + "://";
  const bool bracketed = address.host.find(':') != std::string::npos || address.host.front() == '[';
  text += bracketed ? "[" + address.host + "]" : address.host;
  return text + ":" + std::to_string(address.port);
}

void Check(std::string_view input, const ServerScheme& scheme) {
  const std::optional<ServerAddress> address = ParseServerAddress(input, scheme);
  if (!address) return;
  if (address->host.empty() || address->port < 1 || address->port > 65535) std::abort();
  for (char c : address->host)
    if (!IsHostByte(c)) std::abort();
  // TLS only when the text names the scheme that asks for it.
  const std::string text = ToLower(Trimmed(input));
  const bool implicit = text.rfind(std::string(scheme.implicitTls) + "://", 0) == 0;
  const bool startTls = text.rfind(std::string(scheme.startTls) + "://", 0) == 0;
  if ((address->tls == TlsMode::Implicit) != implicit || (address->tls == TlsMode::StartTls) != startTls) std::abort();

  const std::optional<ServerAddress> again = ParseServerAddress(Written(*address, scheme), scheme);
  if (!again || again->host != address->host || again->port != address->port || again->tls != address->tls)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input, kPop3Scheme);
  Check(input, kSmtpScheme);
  return 0;
}
