#include <gtest/gtest.h>

#include <string>

#include "parse/TopFetch.h"

namespace sorvane::parse {
namespace {

using namespace std::string_literals;

// Each line is kept up to its first NUL, as the session keeps it; a carriage
// return ends a line's words, so what follows one never announces an
// attachment.
TEST(FetchAsTop, KeepsLinesUpToANulAndReadsWordsUpToACarriageReturn) {
  const model::MailMessage cut = FetchAsTop("Subject: a\0b\nX-Tag: c\n\nbody\0more\nend\n"s);
  EXPECT_EQ(cut.headerText, "Subject: a\nX-Tag: c\n");
  EXPECT_EQ(cut.bodyText, "body\nend\n");
  EXPECT_EQ(cut.rawText, "Subject: a\nX-Tag: c\n\nbody\nend\n");

  const model::MailMessage whole = FetchAsTop("Subject: a\r\n\r\nbody\r\n");
  EXPECT_EQ(whole.headerText, "Subject: a\r\n");
  EXPECT_EQ(whole.bodyText, "body\r\n");
  EXPECT_EQ(whole.textComplete, 1);

  const std::string attachment = "Subject: a\n\nContent-Disposition: attachment; filename=\"x.exe\"\nafter\n";
  EXPECT_EQ(FetchAsTop(attachment).bodyText, "Content-Disposition: attachment; filename=\"x.exe\"\n");
  const std::string hidden = "Subject: a\n\nContent-Disposition:\r attachment; filename=\"x.exe\"\nafter\n";
  EXPECT_EQ(FetchAsTop(hidden).hasAttachment, 0);
  EXPECT_EQ(FetchAsTop(hidden).bodyText, "Content-Disposition:\r attachment; filename=\"x.exe\"\nafter\n");
}

}  // namespace
}  // namespace sorvane::parse
