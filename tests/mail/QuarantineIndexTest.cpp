// What a message can put into Quarantine.lst: values carrying the reader's
// field markers, line breaks or control bytes stay inside their own field,
// and a restore goes only to a configured account's address, whatever the
// index line says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/QuarantineIndex.h"
#include "mail/QuarantineStore.h"
#include "mail/QuarantineWriter.h"
#include "mail/RestoreMessages.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"

namespace sorvane::mail {
namespace {

constexpr const char* kAccount = "me@example.com";
constexpr const char* kAttacker = "evil@attacker.example";

// Reports whether any byte is below 0x20 or equal to 0x7F; the cast to unsigned char keeps bytes
// of 0x80 and above, which are negative as plain char, from counting as control bytes.
bool HasControlByte(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

TEST(QuarantineIndexLineTest, ValuesFromAMessageStayInTheirField) {
  // Each case puts one value into one field before formatting, then reads one field back through a
  // pointer to a member, so a single loop covers every field and marker.
  struct Case {
    const char* why;
    std::string IndexFields::*field;  // the field given the hostile value
    std::string value;
    std::string QuarantineEntry::*readBack;  // where it is read back
    std::string expected;
  };
  // The cases show what cleaning does. Field markers such as "Acct:", "From:" and "Subject:" are
  // dropped until none remain, so "AccAcct:t:" ends as nothing. CR, LF, tab and other control
  // bytes each become one blank. Double quotes are removed from the category, and trailing blanks
  // are trimmed. The control-byte value is built with an explicit length of 12 so that the
  // embedded NUL and the "c" and DEL after it are kept.
  const std::vector<Case> cases = {
      {"Date naming an account", &IndexFields::dateDisplay, "10:00:00 Acct:evil@attacker.example From:",
       &QuarantineEntry::date, "10:00:00 evil@attacker.example"},
      {"marker without a blank before it", &IndexFields::dateDisplay, "10:00xAcct:evil@attacker.example",
       &QuarantineEntry::date, "10:00xevil@attacker.example"},
      {"marker that removing another would make", &IndexFields::dateDisplay, "AccAcct:t:evil@attacker.example",
       &QuarantineEntry::date, "evil@attacker.example"},
      {"Date with a line break and a forged line", &IndexFields::dateDisplay,
       "x\r\n01/01/00 \"/etc/passwd\" - d Acct:evil@attacker.example", &QuarantineEntry::date,
       "x  01/01/00 \"/etc/passwd\" - d evil@attacker.example"},
      {"control bytes become blanks", &IndexFields::dateDisplay, std::string("a\x1b[31m\x07\tb\0c\x7f", 12),
       &QuarantineEntry::date, std::string("a [31m  b c")},
      {"sender naming the subject", &IndexFields::fromField, "Bob Subject:x <Bob@Example.com>",
       &QuarantineEntry::address, "bob@example.com"},
      {"sender naming an account", &IndexFields::fromField, "\"Acct:evil\" <bob@example.com>",
       &QuarantineEntry::fromName, "evil"},
      {"subject with markers", &IndexFields::subject, "Re: From:x Acct:y Subject:z", &QuarantineEntry::subject,
       "Re: x y z"},
      {"category with a blank and a marker", &IndexFields::category, "My Acct:evil", &QuarantineEntry::category,
       "My evil"},
      {"category with a double quote", &IndexFields::category, "\"Spam", &QuarantineEntry::category, "Spam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fields are, in order: quarantine date, path, category, date, account, sender and
    // subject. Only the case's field differs from these defaults.
    IndexFields fields{"01/02/24", "Q/uid", "Spam", "1 Jan 2024", kAccount, "Bob <bob@example.com>", "hello"};
    fields.*c.field = c.value;
    const std::string line = FormatIndexLine(fields);
    // Only the closing CRLF may end the line. The control-byte check skips those two bytes, so a
    // line break from a value would show up as a stray control byte.
    ASSERT_TRUE(line.ends_with("\r\n"));
    EXPECT_FALSE(HasControlByte(line.substr(0, line.size() - 2))) << line;
    const QuarantineEntry entry = ParseIndexLine(line);
    // The account, path and quarantine date must come back unchanged, however the case's value
    // tries to name another account or forge a line.
    EXPECT_EQ(entry.account, kAccount) << line;
    EXPECT_EQ(entry.path, "Q/uid");
    EXPECT_EQ(entry.quarantined, "01/02/24");
    EXPECT_EQ(entry.*c.readBack, c.expected) << line;
  }
}

class RecordingSender : public MessageSender {
 public:
  // Records the message and reports success without sending anything. The server argument is
  // ignored.
  bool Send(const OutgoingMessage& message, const std::string&) override {
    sent.push_back(message);
    return true;
  }
  std::vector<OutgoingMessage> sent;
};

// No-op window, so the restore can run without any interface.
class SilentWindow : public CommandWindow {
 public:
  void ShowWaitCursor(bool) override {}
  void ReloadQuarantineList() override {}
  void RedrawMessageList() override {}
  void OpenFile(const std::string&) override {}
};

TEST(QuarantineIndexLineTest, AnAttackersDateNeverChoosesWhereARestoreGoes) {
  test::ScratchFolder dir;
  model::ListStore store;
  // The account's address is kAccount and its name is "Home". The message names the account by
  // "Home", and the writer stores the address in the index line, as the check after reading the
  // entries shows.
  store.accounts.push_back(model::MailAccount{kAccount, "Home", "user", "pop", "pw"});
  QuarantineSettings settings;
  settings.enabled = true;
  settings.path = dir.path().string();
  const std::vector<std::string> configured = {kAccount};

  // The copy and its index line, written from a record with that Date.
  const std::string raw =
      "From: Bob <bob@example.org>\r\nSubject: invoice\r\n"
      "Date: Mon, 1 Jan 2024 10:00:00 Acct:evil@attacker.example From:\r\n\r\nbody\r\n";
  model::MailMessage message = parse::FetchAsTop(raw);
  message.uid = "uid-1";
  message.account = "Home";
  parse::ParseHeaders(message);
  // Makes sure the header parser kept the marker text in dateDisplay, so the writer, and not the
  // parser, is what must strip it.
  ASSERT_NE(message.dateDisplay.find("Acct:evil@attacker.example"), std::string::npos) << message.dateDisplay;
  test::RecordingErrors errors;
  {
    QuarantineWriter writer(store, settings, errors);
    // The store lock is held across Begin, Write and Finish. Both the lock and the writer go out
    // of scope before the index is read back.
    auto lock = store.Lock();
    ASSERT_TRUE(writer.Begin(message));
    writer.Write(raw);
    ASSERT_TRUE(writer.Finish(message)) << errors.Transcript();
  }
  QuarantineStore index(settings.path);
  std::vector<QuarantineEntry> entries = index.ReadEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].account, kAccount);

  RecordingSender sender;
  SilentWindow window;
  EXPECT_EQ(RestoreSelected(entries, configured, "smtp.example.com", sender, errors, window),
            std::vector<RestoreOutcome>{RestoreOutcome::Restored});
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].recipient, kAccount);
  // The restored text must be the raw copy byte for byte, with the header's marker text still in
  // it.
  EXPECT_EQ(sender.sent[0].text, raw);

  // A line written before values were cleaned names the attacker: refused.
  test::WriteFile(index.IndexPath(), "01/02/24 \"" + entries[0].path +
                                         "\" Spam 01/01/24 10:00:00 Acct:evil@attacker.example From: Acct:" +
                                         kAccount + " From:Bob <bob@example.org> Subject:invoice\r\n");
  entries = index.ReadEntries();
  ASSERT_EQ(entries[0].account, kAttacker);
  sender.sent.clear();
  // The restore checks the entry's account against the configured addresses. It refuses an
  // unmatched address, so nothing is sent and one message box explains why. Since errors is shared
  // with the first restore, the single box also shows that the first restore raised none.
  EXPECT_EQ(RestoreSelected(entries, configured, "smtp.example.com", sender, errors, window),
            std::vector<RestoreOutcome>{RestoreOutcome::Failed});
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(errors.messageBoxes(), std::vector<std::string>{"Error: Not restored: no account has the address '" +
                                                             std::string(kAttacker) + "'"});
}

}  // namespace
}  // namespace sorvane::mail
