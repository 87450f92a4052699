#pragma once

#include <QObject>

class QSocketNotifier;

namespace sorvane::ui {

// Turns SIGTERM, SIGINT and SIGHUP into exitRequested on this object's
// thread, so that the program ends in order (everything saved) when the
// system or a terminal asks it to. One at a time per process.
class ExitSignals : public QObject {
  Q_OBJECT

 public:
  explicit ExitSignals(QObject* parent = nullptr);
  ~ExitSignals() override;

 signals:
  void exitRequested(int signalNumber);

 private:
  static void Handler(int signalNumber);
  static int pipe_[2];
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sorvane::ui
