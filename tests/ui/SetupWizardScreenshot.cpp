// Takes the README's picture of the setup wizard: its POP3 server page with
// the connection security, offscreen. Built, not run by ctest.
//   setup_wizard_screenshot [FILE.png]
#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <iostream>

#include "cli/ConsoleUi.h"
#include "app/Engine.h"
#include "ui/SetupWizard.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("setup-wizard.png");

  sorvane::cli::ConsoleUi console(false);
  sorvane::app::EngineOptions options;
  options.findMailClient = nullptr;
  sorvane::app::Engine engine(console, options);
  sorvane::ui::SetupWizard wizard(engine, /*firstRun=*/true, /*adviceOnly=*/false);
  wizard.Begin();
  wizard.input()->setText("joe@example.org");
  wizard.Next();
  wizard.input()->setText("joe");
  wizard.password()->setText("not shown");
  wizard.Next();
  wizard.input()->setText("mail.example.org");
  wizard.show();
  wizard.resize(560, wizard.sizeHint().height());
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  const bool saved = wizard.grab().save(output);
  std::cerr << (saved ? "saved " : "could not save ") << output.toStdString() << "\n";
  return saved ? 0 : 1;
}
