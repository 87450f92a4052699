/*
 * Makes a scratch folder the current folder for the object's lifetime, then restores the previous
 * one.
 */
#include "support/DataFolder.h"

namespace sorvane::test {

DataFolder::DataFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }

DataFolder::~DataFolder() {
  std::error_code error;
  // The error_code form keeps the destructor from throwing when the old folder has gone.
  std::filesystem::current_path(previous_, error);
}

}  // namespace sorvane::test
