/*
 * Blocks the caller in a nested Qt event loop, checking the condition every 5 ms until it holds or
 * the application is gone or closing down. It checks once first, so a wait that is already over
 * returns at once.
 */
#include "app/QtEventWaiter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace sorvane::app {

namespace {
// How often the condition is looked at.
constexpr int kPollMs = 5;
}  // namespace

void QtEventWaiter::WaitUntil(const std::function<bool()>& done) {
  auto over = [&] { return done() || QCoreApplication::instance() == nullptr || QCoreApplication::closingDown(); };
  if (over()) return;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (over()) loop.quit();
  });
  poll.start();
  loop.exec();
}

}  // namespace sorvane::app
