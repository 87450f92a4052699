/*
 * Creates a uniquely named folder under the system's temporary folder with mkdtemp, removes it and
 * everything in it on destruction, and writes or reads whole files inside it in binary mode.
 */
#include "filter/ScratchFolder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace sorvane::test {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-filter-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty and the destructor
  // removes nothing.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace sorvane::test
