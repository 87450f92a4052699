// sorvane-demo-window: the desktop program on the demo mailbox. Serves the
// sample messages from a loopback POP3 server, makes a temporary data folder
// whose one account is that server, and runs SorvaneVoravovi on it; the
// server keeps running until the window is closed, then the folder goes.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <iostream>

#include "common/PrivateFiles.h"
#include "demo/DemoMailbox.h"
#include "platform/ProgramFiles.h"

namespace {

constexpr const char* kUsage =
    "usage: sorvane-demo-window [--mailbox DIR]\n"
    "Opens SorvaneVoravovi on the demo mailbox (default: the installation's data/demo).\n";

}  // namespace

int main(int argc, char** argv) {
  sorvane::common::KeepNewFilesPrivate();
  QCoreApplication application(argc, argv);
  std::string mailbox = (sorvane::platform::ProgramDataFolder() / "demo").string();
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (int i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--mailbox" && i + 1 < arguments.size()) {
      mailbox = arguments[++i].toStdString();
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }

  sorvane::demo::DemoMailbox demo;
  std::string error;
  if (!demo.Start(mailbox, error)) {
    std::cerr << "sorvane-demo-window: " << error << "\n";
    return 1;
  }
  std::cerr << "Serving " << demo.messageCount() << " demo messages; data folder " << demo.dataFolder() << "\n";

  QProcess window;
  window.setProcessChannelMode(QProcess::ForwardedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("SORVANE_DATA_DIR", QString::fromStdString(demo.dataFolder()));
  window.setProcessEnvironment(environment);
  QObject::connect(&window, &QProcess::finished, &application, [&] { QCoreApplication::exit(window.exitCode()); });
  QObject::connect(&window, &QProcess::errorOccurred, &application, [&](QProcess::ProcessError problem) {
    if (problem != QProcess::FailedToStart) return;
    std::cerr << "sorvane-demo-window: cannot start " << window.program().toStdString() << "\n";
    QCoreApplication::exit(1);
  });
  window.start(QDir(QCoreApplication::applicationDirPath()).filePath("SorvaneVoravovi"), {});
  return QCoreApplication::exec();
}
