#pragma once

namespace sorvane::model {

// A calendar date and time of day as days (with fraction) since 30 December
// 1899, with a validity state; entries start null.
struct DateTime {
  enum class Status { Valid, Invalid, Null };
  double days = 0.0;
  Status status = Status::Null;

  bool IsNull() const { return status == Status::Null; }
};

}  // namespace sorvane::model
