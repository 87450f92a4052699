// What a real SMTP server receives from restore, forward and redirect when
// the text holds "." lines, bare LF or CR line ends, or a decoded body that
// would end the data and run commands in the user's authenticated session.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/QtSmtpSender.h"
#include "integration/EventLoop.h"
#include "integration/SmtpTestServer.h"
#include "mail/ForwardText.h"
#include "parse/Decoders.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"
#include "support/TextLines.h"

namespace sorvane::integration {
namespace {

constexpr const char* kAddress = "user@example.net";

// The commands a decoded body tries to run once the data has ended early.
constexpr const char* kSmuggled =
    "hi\r\n.\r\nMAIL FROM:<evil@example.net>\r\nRCPT TO:<victim@example.org>\r\nDATA\r\nSubject: smuggled\r\n\r\n"
    "smuggled\r\n.\r\nQUIT\r\n";

// A forward of a single-part Base64 message whose decoded text is `decoded`.
std::string ForwardOfBase64(const std::string& decoded) {
  const std::string raw =
      "From: Bob <bob@example.org>\r\nTo: user@example.net\r\nSubject: report\r\n"
      "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      parse::EncodeBase64(decoded) + "\r\n";
  model::MailMessage message = parse::FetchAsTop(raw);
  parse::ParseHeaders(message);
  EXPECT_EQ(message.bodyText, decoded);
  return mail::BuildForwardText(message, {"Me", "me@example.net"}, kAddress, "01/02/24 10:00:00");
}

TEST(SmtpDataTest, TheServerReceivesEachTextWholeAndRunsNoCommandFromIt) {
  if (std::string reason = SmtpTestServer::SkipReason(); !reason.empty()) GTEST_SKIP() << reason;
  test::ScratchFolder maildir;
  for (const char* sub : {"tmp", "new", "cur"}) std::filesystem::create_directory(maildir / sub);
  SmtpTestServer server;
  ASSERT_TRUE(server.Start(SmtpTestServer::Mode::AuthLogin, maildir.path().string(), "", "")) << server.error();

  struct Case {
    const char* why;
    const char* mode;  // "" restores
    std::string text;
  };
  const std::vector<Case> cases = {
      {"restore with dot lines", "", "Subject: a\r\n\r\n.\r\n..x\r\n.y\r\nend\r\n"},
      {"restore with bare LF and no last line end", "", "Subject: b\n\nhi\n.\nQUIT\n.x"},
      {"redirect with bare CR", "Redirect", "Subject: c\r\rhi\r.\rRSET\r"},
      {"forward of a decoded Base64 body", "Forward", ForwardOfBase64(kSmuggled)},
      {"forward of a decoded Base64 body with bare LF", "Forward",
       ForwardOfBase64("hi\n.\nMAIL FROM:<evil@example.net>\nRSET\n")},
  };
  mail::SmtpSettings settings{"127.0.0.1:" + std::to_string(server.port()), true, SmtpTestServer::kUser,
                              SmtpTestServer::kPassword};
  test::RecordingStatus status;
  test::RecordingErrors errors;
  app::QtSmtpSender sender(settings, status, errors, nullptr);
  std::vector<std::string> expectedCommands;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.why);
    mail::OutgoingMessage message{kAddress, c.text, ""};
    ASSERT_TRUE(sender.Send(message, c.mode)) << errors.Transcript() << server.LogText();
    for (const char* word : {"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}) expectedCommands.push_back(word);

    const std::vector<std::string> received = server.Received();
    ASSERT_EQ(received.size(), i + 1);
    EXPECT_EQ(received.back(), (*c.mode == '\0' ? "Restored: by Sorvane\r\n" : "") + test::WithCrLf(c.text));
    EXPECT_EQ(server.Deliveries().size(), i + 1);
    // QUIT is read when the session has ended.
    EXPECT_TRUE(WaitUntil([&] { return server.Commands().size() >= expectedCommands.size(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(server.Commands(), expectedCommands);
  }
  EXPECT_TRUE(errors.errors().empty()) << errors.Transcript();
}

}  // namespace
}  // namespace sorvane::integration
