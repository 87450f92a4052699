#pragma once

#include <string>

namespace sorvane::platform {

// How many certificates the PEM file at `path` holds: 0 when it holds none
// (or is not PEM), -1 with `problem` set when it cannot be read.
int CountPemCertificates(const std::string& path, std::string& problem);

}  // namespace sorvane::platform
