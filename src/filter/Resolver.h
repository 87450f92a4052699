#pragma once

#include <string>

namespace sorvane::filter {

// Asks the DNS for the A records of a name. Implementations block until the
// answer, a failure or their own time-out; they never hang.
class Resolver {
 public:
  enum class Result {
    Answer,        // at least one A record; `address` holds the first
    NameNotFound,  // the name does not exist (NXDOMAIN)
    OtherError,    // anything else: no A record, refused, time-out, no server
  };
  struct Reply {
    Result result = Result::OtherError;
    std::string address;  // dotted IPv4 text of the first answer
  };

  virtual ~Resolver() = default;
  virtual Reply QueryA(const std::string& name) = 0;
};

}  // namespace sorvane::filter
