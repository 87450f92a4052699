#pragma once

#include <ctime>
#include <string>

namespace sorvane::updater::test {

// "YYYY-MM-DD HH:MM:SS" in local time, as listings write dates.
std::string ListingDate(std::time_t when);

// The "<FILE:" line alone for a file holding `bytes`, fetched from `path`.
std::string BareFileLine(const std::string& name, const std::string& bytes, std::time_t date, const std::string& path);
// The "<SHA256:" line for a file holding `bytes`.
std::string Sha256Line(const std::string& name, const std::string& bytes);
// Both lines: what a listing says of a file.
std::string FileLine(const std::string& name, const std::string& bytes, std::time_t date, const std::string& path);

}  // namespace sorvane::updater::test
