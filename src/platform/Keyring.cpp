#include "platform/Keyring.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace sorvane::platform {
namespace {

constexpr const char* kService = "Sorvane Voravovi";
// A keyring that has not answered by then is taken as absent (a prompt to
// unlock it waits for the user, which may take a while).
constexpr int kAnswerMs = 120000;
// Whether a keyring exists at all is answered at once, or never.
constexpr int kProbeMs = 10000;
// The key looked up to learn whether a keyring answers at all.
constexpr const char* kProbeKey = "probe";

// Runs the job to its end; false when it did not end in time.
bool RunJob(QKeychain::Job& job, int waitMs = kAnswerMs) {
  job.setAutoDelete(false);
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
  job.start();
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return finished;
}

}  // namespace

std::unique_ptr<Keyring> Keyring::Open() {
  if (QCoreApplication::instance() == nullptr || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    return nullptr;
  QKeychain::ReadPasswordJob probe(kService);
  probe.setKey(kProbeKey);
  if (!RunJob(probe, kProbeMs)) return nullptr;
  if (probe.error() != QKeychain::NoError && probe.error() != QKeychain::EntryNotFound) return nullptr;
  return std::unique_ptr<Keyring>(new Keyring());
}

std::optional<std::string> Keyring::Read(const std::string& key) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(QString::fromStdString(key));
  if (!RunJob(job) || job.error() != QKeychain::NoError) return std::nullopt;
  return job.binaryData().toStdString();
}

bool Keyring::Write(const std::string& key, const std::string& password) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(QString::fromStdString(key));
  job.setBinaryData(QByteArray::fromStdString(password));
  return RunJob(job) && job.error() == QKeychain::NoError;
}

bool Keyring::Remove(const std::string& key) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(QString::fromStdString(key));
  return RunJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

store::PasswordVault* SessionKeyring::Opened() {
  if (!tried_) {
    tried_ = true;
    keyring_ = Keyring::Open();
  }
  return keyring_.get();
}

std::optional<std::string> SessionKeyring::Read(const std::string& key) {
  store::PasswordVault* keyring = Opened();
  return keyring != nullptr ? keyring->Read(key) : std::nullopt;
}

bool SessionKeyring::Write(const std::string& key, const std::string& password) {
  store::PasswordVault* keyring = Opened();
  return keyring != nullptr && keyring->Write(key, password);
}

bool SessionKeyring::Remove(const std::string& key) {
  store::PasswordVault* keyring = Opened();
  return keyring != nullptr && keyring->Remove(key);
}

}  // namespace sorvane::platform
