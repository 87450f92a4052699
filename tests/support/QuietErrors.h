#pragma once

#include <string>

#include "common/BoxKind.h"
#include "common/ErrorReporter.h"

namespace sorvane::test {

// Shows nothing: errors are only formed, boxes answered OK.
class QuietErrors : public common::ErrorReporter {
 public:
  std::string ReportError(const std::string& message, int code, const std::string& detail) override {
    return common::FormatErrorText(message, code, detail);
  }
  common::BoxAnswer ShowAppMessage(const std::string&, const std::string&, common::BoxKind) override {
    return common::BoxAnswer::Ok;
  }
};

}  // namespace sorvane::test
