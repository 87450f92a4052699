#pragma once

#include <QApplication>
#include <cstdlib>

namespace sorvane::test {

// The widgets' application for one test: offscreen unless the environment
// chose a platform (a real X server, say).
class UiTestApp {
  static bool ChooseOffscreen() { return ::setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0; }

  bool platformChosen_ = ChooseOffscreen();
  int argc_ = 1;
  char name_[9] = "ui_tests";
  char* argv_[2] = {name_, nullptr};

 public:
  QApplication app{argc_, argv_};
};

}  // namespace sorvane::test
