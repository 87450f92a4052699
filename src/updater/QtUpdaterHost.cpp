/*
 * Implements the updater host on Qt: every wait runs a local event loop so network replies and
 * timers keep firing while the caller blocks. WaitUntil quits its loop once the condition holds,
 * Pause once its timer expires; messages go to a box or, without windows, to stderr.
 */
#include "updater/QtUpdaterHost.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <iostream>

#include "common/ControlBytes.h"

namespace sorvane::updater {

namespace {
// done() is looked at whenever the loop runs out of events; this timer only
// guards against a condition that changes outside any event.
constexpr int kSafetyPollMs = 50;
}  // namespace

QtUpdaterHost::QtUpdaterHost(bool windows, platform::TransportOptions options)
    : windows_(windows), options_(std::move(options)) {}

std::unique_ptr<common::Transport> QtUpdaterHost::MakeTransport() {
  return std::make_unique<platform::QtTransport>(options_);
}

void QtUpdaterHost::WaitUntil(const std::function<bool()>& done) {
  // A condition already met returns without running a loop at all.
  if (done()) return;
  QEventLoop loop;
  auto check = [&] {
    if (done()) loop.quit();
  };
  // aboutToBlock fires each time the dispatcher has run out of events, so the condition is checked
  // again right after every burst of work.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, check);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, check);
  poll.start(kSafetyPollMs);
  loop.exec();
}

void QtUpdaterHost::Pause(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(duration.count()), &loop, &QEventLoop::quit);
  loop.exec();
}

void QtUpdaterHost::ShowMessage(const std::string& text, const std::string& caption) {
  if (!windows_) {
    // Control bytes are escaped before printing; line breaks are kept.
    std::cerr << common::EscapeControlBytes(caption + ": " + text, common::LineBreaks::Keep) << std::endl;
    return;
  }
  // Only the caption "Error" gets the critical icon; any other caption shows the information icon.
  QMessageBox box(caption == "Error" ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromLocal8Bit(caption.data(), static_cast<qsizetype>(caption.size())),
                  QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok);
  box.exec();
}

bool QtUpdaterHost::StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromLocal8Bit(argument.c_str());
  return QProcess::startDetached(QString::fromLocal8Bit(program.c_str()), list);
}

}  // namespace sorvane::updater
