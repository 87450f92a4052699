/*
 * Opens the file read-only and counts what QSslCertificate parses from it as PEM; an open failure
 * returns -1 with Qt's error text in problem.
 */
#include "platform/TrustedCertificates.h"

#include <QFile>
#include <QSslCertificate>

namespace sorvane::platform {

int CountPemCertificates(const std::string& path, std::string& problem) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString().toStdString();
    return -1;
  }
  return static_cast<int>(QSslCertificate::fromDevice(&file, QSsl::Pem).size());
}

}  // namespace sorvane::platform
