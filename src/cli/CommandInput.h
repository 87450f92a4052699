#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "cli/CommandContext.h"
#include "common/ServerAddress.h"

namespace sorvane::cli {

// A value for a line of sorvane.cfg, trimmed as the reader will trim it.
// None, with `problem` set, when it holds a control character (a TAB would
// split the line, a line end start another), is too long for the file's
// lines, or is empty while it must not be.
std::optional<std::string> ConfigField(const std::string& what, const std::string& value, bool mayBeEmpty,
                                       std::string& problem);

// A server address as the sessions will read it (common::ParseServerAddress
// with `scheme`), trimmed; none with `problem` naming what is wrong.
std::optional<std::string> ServerField(const std::string& what, const std::string& value,
                                       const common::ServerScheme& scheme, std::string& problem);

// The first line of `in` without its line end (LF or CR LF); none when the
// input ends before any line.
std::optional<std::string> ReadSecretLine(std::istream& in);

// A password for `whom` ("joe@pop.example.org"). From a terminal: after the
// prompt "Password for <whom>: " on stderr, one line read without echo
// (the terminal's echo comes back also when a signal ends the program
// meanwhile). Otherwise the first line of standard input. None when the
// input ends before a line.
std::optional<std::string> ReadPassword(const CommandContext& context, const std::string& whom);

// A yes/no question to the person at the terminal, on stderr; true for an
// answer starting with y or Y. False without a terminal.
bool Confirm(const CommandContext& context, const std::string& question);

// A whole decimal number from `low` to `high`; none for anything else.
std::optional<int32_t> WholeNumber(const std::string& text, int32_t low, int32_t high);

}  // namespace sorvane::cli
