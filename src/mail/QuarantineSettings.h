#pragma once

#include <string>

namespace sorvane::mail {

// The quarantine settings of the configuration (Quarantine,
// skipVirusQuarantine, QuarantineDays, QuarantinePath).
struct QuarantineSettings {
  bool enabled = false;
  // The folder of the copies and of Quarantine.lst; relative to the data folder.
  std::string path = "Quarantine";
  int days = 7;
  // Messages of category "Virus" are deleted without a copy.
  bool skipVirus = false;
};

}  // namespace sorvane::mail
