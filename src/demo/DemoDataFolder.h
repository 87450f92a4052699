#pragma once

#include <string>

namespace sorvane::demo {

// The demo server's one user and password.
inline constexpr const char* kDemoUser = "demo";
inline constexpr const char* kDemoPassword = "demo";

// Writes into the current folder what a first 'account add' leaves there:
// the account "Demo" on `serverText`, the settings, empty lists and an
// empty learning database. False when sorvane.cfg could not be written.
bool WriteDemoDataFolder(const std::string& serverText);

}  // namespace sorvane::demo
