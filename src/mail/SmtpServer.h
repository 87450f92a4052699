#pragma once

#include <optional>
#include <string_view>

#include "common/ServerAddress.h"

namespace sorvane::mail {

// The SMTP server setting read as an address: plain "host[:port]" on port
// 25, "smtps://" with implicit TLS on 465, "smtp+starttls://" on 587 unless a
// port is given. nullopt when it names no usable server.
std::optional<common::ServerAddress> ParseSmtpServer(std::string_view text);

}  // namespace sorvane::mail
