#pragma once

#include <chrono>
#include <functional>

namespace sorvane::integration {

// Runs the calling thread's Qt event loop until done() holds (looked at every
// few milliseconds) or the time is up; whether done() held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace sorvane::integration
