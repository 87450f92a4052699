#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"

namespace sorvane::updater::test {

// The shared helpers, so that the WriteFile below overloads the plain one.
using ::sorvane::test::ReadFile;
using ::sorvane::test::WriteFile;

// Writes a file (creating its folder) with a modification time.
void WriteFile(const std::filesystem::path& path, const std::string& bytes, std::time_t modified);
std::time_t ModifiedAt(const std::filesystem::path& path);
// Permission bits.
unsigned Mode(const std::filesystem::path& path);

// The messages of Updater.log in order: each entry without its date, time
// and " - ", and the separator as "=================".
std::vector<std::string> LogMessages(const std::filesystem::path& logFile);

// Local time from its fields, as the listing's dates are read.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace sorvane::updater::test
