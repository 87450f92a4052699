/*
 * Plays a sound file by starting the first of pw-play, paplay or aplay found on the search path.
 * The player gets the file's absolute path as its one argument, and its output goes to the null
 * device.
 */
#include "ui/SoundPlayer.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace sorvane::ui {
namespace {

// Each plays a wave file given as its only argument.
constexpr const char* kPlayers[] = {"pw-play", "paplay", "aplay"};

QString FindPlayer() {
  for (const char* name : kPlayers) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!path.isEmpty()) return path;
  }
  return {};
}

}  // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
}

SoundPlayer::~SoundPlayer() {
  // A player still running when the object is destroyed is killed and waited on for up to one
  // second.
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

bool SoundPlayer::Play(const QString& file) {
  if (process_.state() != QProcess::NotRunning || !QFileInfo(file).isFile()) return false;
  const QString player = FindPlayer();
  if (player.isEmpty()) return false;
  process_.start(player, {QFileInfo(file).absoluteFilePath()});
  return true;
}

}  // namespace sorvane::ui
