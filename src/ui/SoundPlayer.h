#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

namespace sorvane::ui {

// Plays a sound file through the desktop's own player (PipeWire, PulseAudio
// or ALSA, whichever is installed) without waiting for it. A sound still
// playing is not interrupted: the new one is skipped. Without a player or
// the file, nothing is heard.
class SoundPlayer : public QObject {
 public:
  explicit SoundPlayer(QObject* parent = nullptr);
  ~SoundPlayer() override;
  // Returns whether a player was started.
  bool Play(const QString& file);

 private:
  QProcess process_;
};

}  // namespace sorvane::ui
