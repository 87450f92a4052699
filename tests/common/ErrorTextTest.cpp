/*
 * Checks FormatErrorText, which builds report text from a message, an error code and a detail. A
 * nonzero code appends " Error <code>" and a CRLF, then either the given detail or, when the
 * detail is empty, the system text from strerror. Code 0 returns the message alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/ErrorReporter.h"
#include "common/SocketError.h"

namespace sorvane::common {
namespace {

TEST(ErrorText, CodeAddsTheSystemTextOrTheGivenDetail) {
  EXPECT_EQ(FormatErrorText("Unable to open registry key.", 5, ""),
            std::string("Unable to open registry key. Error 5\r\n") + std::strerror(5));
  EXPECT_EQ(FormatErrorText("Acct:Home\r\nPop Socket Error", 71, "certificate is self-signed"),
            "Acct:Home\r\nPop Socket Error Error 71\r\ncertificate is self-signed");
  EXPECT_EQ(FormatErrorText("plain", 0, "ignored"), "plain");
}

// kHostNotFound keeps the detail line but leaves out the " Error <code>" part.
TEST(ErrorText, AFailedNameLookUpHasNoErrorNumber) {
  EXPECT_EQ(FormatErrorText("Acct:Home\r\nPop Socket Error", socket_error::kHostNotFound,
                            "Host pop.nowhere.invalid not found"),
            "Acct:Home\r\nPop Socket Error\r\nHost pop.nowhere.invalid not found");
}

// A lone LF gains a CR, while an existing CRLF stays a single pair.
TEST(ErrorText, BareLineFeedsGetACarriageReturn) {
  EXPECT_EQ(FormatErrorText("a\nb\r\nc\n", 0, ""), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(FormatErrorText("\n", 0, ""), "\r\n");
}

}  // namespace
}  // namespace sorvane::common
