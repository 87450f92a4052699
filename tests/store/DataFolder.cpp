/*
 * A test fixture that makes a unique folder under the system temporary folder and switches the
 * process's current folder into it while the object lives. It offers byte-exact read and write
 * helpers relative to that folder, and leaves and deletes the folder on destruction.
 */
#include "store/DataFolder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sorvane::test {

namespace fs = std::filesystem;

// mkdtemp replaces the six X characters in place and creates the folder, so the buffer must be
// writable. The old current folder is saved first so the destructor can return to it.
DataFolder::DataFolder() {
  std::string pattern = (fs::temp_directory_path() / "sorvane-store-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = fs::current_path();
  fs::current_path(path_);
}

// Errors go into error_code rather than being thrown, since a destructor must not throw. The
// folder is left before it is removed.
DataFolder::~DataFolder() {
  std::error_code error;
  fs::current_path(previous_, error);
  fs::remove_all(path_, error);
}

void DataFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string DataFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool DataFolder::Exists(const std::string& name) const {
  std::error_code error;
  return fs::exists(path_ / name, error);
}

// Scans only the top level of the folder and counts entries whose file name contains ".tmp-".
int DataFolder::TemporaryFiles() const {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(path_))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++count;
  return count;
}

}  // namespace sorvane::test
