#pragma once

#include <filesystem>

namespace sorvane::test {

// How many files of `folder` have ".tmp-" in their name: the temporaries a
// save writes before renaming them over the real files, left over.
int TemporaryFiles(const std::filesystem::path& folder);

}  // namespace sorvane::test
