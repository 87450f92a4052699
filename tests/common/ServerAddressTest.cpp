/*
 * Checks ParseServerAddress with the POP3 scheme. One table lists texts with the host, port and
 * TLS mode each must give, and one list holds texts that must give no address. The expected
 * results show that spaces around the text are trimmed and that the scheme is matched in any case.
 * They also show that brackets around an IPv6 host are dropped and that a missing port falls back
 * to the default for the TLS mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ServerAddress.h"

namespace sorvane::common {
namespace {

// With no port, plain and STARTTLS texts expect 110 and implicit TLS expects 995. A given port
// such as 1110 or 9995 overrides either default, and a trailing '/' is accepted.
TEST(ServerAddress, SchemesPortsAndDefaults) {
  struct Case {
    const char* text;
    const char* host;
    int port;
    TlsMode tls;
  } cases[] = {
      {"mail.example.com", "mail.example.com", 110, TlsMode::Plain},
      {" mail.example.com:1110 ", "mail.example.com", 1110, TlsMode::Plain},
      {"pop3s://mail.example.com", "mail.example.com", 995, TlsMode::Implicit},
      {"POP3S://mail.example.com:9995/", "mail.example.com", 9995, TlsMode::Implicit},
      {"pop3+starttls://mail.example.com", "mail.example.com", 110, TlsMode::StartTls},
      {"pop3+starttls://[::1]:2110", "::1", 2110, TlsMode::StartTls},
      {"[2001:db8::1]", "2001:db8::1", 110, TlsMode::Plain},
  };
  for (const Case& c : cases) {
    auto address = ParseServerAddress(c.text, kPop3Scheme);
    ASSERT_TRUE(address.has_value()) << c.text;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
    EXPECT_EQ(address->tls, c.tls) << c.text;
  }
}

TEST(ServerAddress, RejectsWhatCannotBeConnectedTo) {
  // These texts are refused: blank text, another scheme, and a port that is empty, zero, above
  // 65535 or not all digits. So are a scheme with no host, an unclosed bracket or text after it, a
  // space in the host, and any control byte.
  const std::vector<std::string> texts = {"", "   ", "imap://mail.example.com",
                                          "mail.example.com:", "mail.example.com:0", "mail.example.com:65536",
                                          "mail.example.com:11x", "pop3s://", "[::1", "[::1]x", "bad host",
                                          // Control bytes are no part of a host (a config value may hold them).
                                          "mail\x1b[2J.example.com", "[\vmail]:110", "pop3s://[mail\x7f]",
                                          "mail\r\n.example.com", std::string("mail\0.example.com", 17)};
  for (const std::string& text : texts) {
    EXPECT_FALSE(ParseServerAddress(text, kPop3Scheme).has_value()) << text;
  }
}

}  // namespace
}  // namespace sorvane::common
