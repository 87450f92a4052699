#pragma once

#include "cli/ConsoleStore.h"
#include "filter/Classifier.h"
#include "filter/Dnsbl.h"
#include "filter/Rules.h"

namespace sorvane::cli {

// The filter over a loaded data folder as the program runs it: its custom
// rules loaded, its dictionaries and learning filter, and the blocklist
// checker given (null: no blocklist queries).
class ConsoleFilter {
 public:
  ConsoleFilter(ConsoleStore& data, filter::DnsblChecker* dnsbl);
  ConsoleFilter(const ConsoleFilter&) = delete;
  ConsoleFilter& operator=(const ConsoleFilter&) = delete;

  filter::Classifier& classifier() { return classifier_; }

 private:
  filter::RuleSet rules_;
  filter::Classifier classifier_;
};

}  // namespace sorvane::cli
