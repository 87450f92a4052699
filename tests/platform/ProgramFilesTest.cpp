#include "platform/ProgramFiles.h"

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace sorvane::platform {
namespace {

// An installed program takes its dictionaries and demo mailbox from the
// tree it was installed into; one run from its build tree, from the sources.
TEST(ProgramFiles, TheInstalledDataBesideTheProgramsElseTheSources) {
  test::ScratchFolder prefix;
  const std::filesystem::path program = prefix / "bin/sorvane-cli";
  const std::filesystem::path sources = "/src/sorvane/data";
  test::WriteFile(program, "");
  EXPECT_EQ(ProgramDataFolderFor(program, sources), sources);

  test::WriteFile(prefix / "share/sorvane-voravovi/dictionary.dat", "");
  EXPECT_EQ(ProgramDataFolderFor(program, sources), prefix / "share/sorvane-voravovi");
  EXPECT_EQ(ProgramDataFolderFor("", sources), sources);
}

}  // namespace
}  // namespace sorvane::platform
