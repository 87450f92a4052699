#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace sorvane::ui {

// One running program per data folder. The first start listens on a local
// socket named after the folder (in the user's private runtime folder when
// there is one); a later start finds it, asks it to come forward and ends.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when no other program runs on the folder: this one listens from
  // now on (a socket left behind by a program that died is taken over).
  // False when another one answered; it has been asked to come forward.
  bool Claim();
  // Stops listening (before the program hands over to the updater).
  void Release();
  // The socket's name for a data folder.
  static QString ServerName(const QString& dataFolder);

 signals:
  // Another start asked this program to come forward.
  void activationRequested();

 private:
  QString name_;
  QLocalServer server_;
};

}  // namespace sorvane::ui
