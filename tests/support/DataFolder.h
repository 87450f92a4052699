#pragma once

#include <filesystem>

#include "support/ScratchFolder.h"

namespace sorvane::test {

// A scratch folder that is the current folder while the object lives (the
// store opens its files by bare name); the previous current folder comes
// back when it goes.
class DataFolder : public ScratchFolder {
 public:
  DataFolder();
  ~DataFolder();

 private:
  std::filesystem::path previous_;
};

}  // namespace sorvane::test
