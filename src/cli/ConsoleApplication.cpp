/*
 * Creates Qt's application object from the program's arguments and records the name and version on
 * it; the object lives exactly as long as this wrapper.
 */
#include "cli/ConsoleApplication.h"

#include <QCoreApplication>

namespace sorvane::cli {

ConsoleApplication::ConsoleApplication(int& argc, char** argv, const char* name, const char* version)
    : application_(std::make_unique<QCoreApplication>(argc, argv)) {
  QCoreApplication::setApplicationName(QString::fromUtf8(name));
  QCoreApplication::setApplicationVersion(QString::fromUtf8(version));
}

ConsoleApplication::~ConsoleApplication() = default;

}  // namespace sorvane::cli
