#pragma once

#include <string>

namespace sorvane::store {

// Message box results and types, as the system's message boxes have them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kTypeOk = 0;
inline constexpr int kTypeYesNoCancel = 3;
inline constexpr int kTypeYesNo = 4;
inline constexpr int kIconHand = 0x10;
inline constexpr int kIconQuestion = 0x20;
inline constexpr int kIconExclamation = 0x30;
inline constexpr int kIconAsterisk = 0x40;
// The buttons of a type; the other bits choose an icon.
inline constexpr int ButtonsOf(int type) { return type & 0x0F; }
inline constexpr int IconOf(int type) { return type & 0xF0; }

// Where the error reporter shows a message: the program's timed message box
// in the desktop program, a line on stderr in the command-line program.
class MessageBoxView {
 public:
  virtual ~MessageBoxView() = default;
  // Shows `text` and returns the result (kAnswerOk, kAnswerYes, ...). With
  // `timeoutTicks` > 0 the box closes itself as kAnswerCancel after that many
  // 100 ms ticks, and meanwhile follows the reporter's PendingErrors() (see
  // MessageCountdown). Blocks the calling thread while the box is open.
  virtual int Show(const std::string& text, const std::string& caption, int type, int timeoutTicks) = 0;
};

}  // namespace sorvane::store
