#pragma once

#include <string_view>

#include "model/MailMessage.h"

namespace sorvane::parse {

// A record filled from a whole message (LF or CR LF line ends) the way the
// POP3 session fills it from "TOP n <bodyLines>": the server sends the header
// block, the empty line and the first bodyLines body lines; the session keeps
// each line up to a NUL byte, the first kRawTextLimit bytes in rawText, the
// header lines in headerText and the body lines in bodyText (which stops
// after the line that announces a named attachment), and sets hasHeaders,
// size (the whole message's length) and textComplete. For the command line,
// tests and benchmarks; the session itself does this on the wire.
inline constexpr int kTopBodyLines = 500;
inline constexpr int kRawTextLimit = 80000;
model::MailMessage FetchAsTop(std::string_view wholeMessage, int bodyLines = kTopBodyLines);

}  // namespace sorvane::parse
