#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvane::filter {

// The lines of a text file read in binary mode, each without its line end
// (LF, CR LF, or none on the last line); none when the file cannot be opened
// or read.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& path);

// Replaces a file's contents as a whole: the text goes to a temporary file in
// the same folder, which is flushed to disk and renamed over `path`, so a
// crash or a full disk leaves the old file intact. False when any step fails
// (the temporary file is then removed).
bool ReplaceFile(const std::string& path, const std::string& text);

}  // namespace sorvane::filter
