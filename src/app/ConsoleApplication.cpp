/*
 * Owns the process's QCoreApplication, built from the command-line arguments, and sets the
 * application name and version that Qt reports from then on.
 */
#include "app/ConsoleApplication.h"

#include <QCoreApplication>

namespace sorvane::app {

ConsoleApplication::ConsoleApplication(int& argc, char** argv, const char* name, const char* version)
    : application_(std::make_unique<QCoreApplication>(argc, argv)) {
  QCoreApplication::setApplicationName(QString::fromUtf8(name));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(version));
}

ConsoleApplication::~ConsoleApplication() = default;

}  // namespace sorvane::app
