#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace sorvane::app {

// A value for a line of sorvane.cfg, trimmed as the reader will trim it.
// None, with `problem` set, when it holds a line end or a NUL byte, is too
// long for the file's lines, or is empty while it must not be.
std::optional<std::string> ConfigField(const std::string& what, const std::string& value, bool mayBeEmpty,
                                       std::string& problem);

// The first line of `in` without its line end (LF or CR LF); none when the
// input ends before any line.
std::optional<std::string> ReadSecretLine(std::istream& in);

// A whole decimal number from `low` to `high`; none for anything else.
std::optional<int32_t> WholeNumber(const std::string& text, int32_t low, int32_t high);

}  // namespace sorvane::app
