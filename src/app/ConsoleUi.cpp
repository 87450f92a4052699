/*
 * Implements the windowless status display. The setters keep the latest account texts, progress,
 * status line and error count under one mutex so the getters can read them later. An account's
 * text is printed only when it changed and the display is verbose. Errors go through the app error
 * reporter, whose box is the nested ConsoleBox. Show writes an error and then any errors queued
 * behind it, and answers every box at once from its type bits.
 */
#include "app/ConsoleUi.h"

#include <iostream>

#include "app/ConsoleText.h"

namespace sorvane::app {

namespace {
// Message box types that ask Yes or No (the low bits; the rest pick an icon).
constexpr int kTypeMask = 0x0F;
constexpr int kYesNoCancel = 3;
constexpr int kYesNo = 4;
constexpr int kAnswerOk = 1;
constexpr int kAnswerNo = 7;
}  // namespace

ConsoleUi::ConsoleUi(bool verbose) : ConsoleUi(verbose, std::cerr) {}

ConsoleUi::ConsoleUi(bool verbose, std::ostream& out) : verbose_(verbose), out_(out) {}

void ConsoleUi::WriteLine(const std::string& text) {
  // Server replies and message texts end up here: their control bytes are
  // escaped; only the CR LF and LF line breaks stay, written as LF.
  std::string line = ConsoleText(text);
  // Only the CRs of CR LF pairs survive ConsoleText, so erasing every CR leaves those breaks as
  // plain LF.
  std::erase(line, '\r');
  line += '\n';
  out_ << line << std::flush;
}

void ConsoleUi::ShowAccountStatus(const std::string& account, const std::string& text, long code) {
  std::lock_guard lock(mutex_);
  Row& row = accounts_[account];
  // Compared before overwriting, so the same text reported again prints nothing while the code is
  // still updated.
  bool changed = row.text != text;
  row.text = text;
  row.code = code;
  if (changed && verbose_) WriteLine(account + ": " + text);
}

void ConsoleUi::SetProgress(int percent) {
  std::lock_guard lock(mutex_);
  progress_ = percent;
}

void ConsoleUi::SetStatusLine(const std::string& text) {
  std::lock_guard lock(mutex_);
  statusLine_ = text;
}

void ConsoleUi::SetListChanged() {
  std::lock_guard lock(mutex_);
  listChanged_ = true;
}

void ConsoleUi::LogErrorsTo(const std::string& path) { reporter_.SetLogPath(path); }

std::string ConsoleUi::ReportError(const std::string& message, int code, const std::string& detail) {
  // The lock is taken only after the reporter returns, because ConsoleBox::Show, the reporter's
  // box, locks the same non-recursive mutex.
  std::string text = reporter_.ReportError(message, code, detail);
  std::lock_guard lock(mutex_);
  ++errorCount_;
  lastError_ = text;
  return text;
}

int ConsoleUi::ShowAppMessage(const std::string& text, const std::string& caption, int type) {
  return reporter_.ShowAppMessage(text, caption, type);
}

int ConsoleUi::ConsoleBox::Show(const std::string& text, const std::string& caption, int type, int timeoutTicks) {
  {
    // Every WriteLine call runs under mutex_, so lines from different threads never interleave.
    std::lock_guard lock(ui_.mutex_);
    if (timeoutTicks > 0) {
      // An error: written whole, then whatever other threads add meanwhile.
      ui_.WriteLine(text);
      for (std::string shown = text;;) {
        const std::string pending = ui_.reporter_.PendingErrors();
        // The pending text is read as the shown text, a two-byte separator, then newer errors; for
        // example, with 5 bytes shown and 12 pending, bytes 8 to 12 are written next. The loop
        // ends when nothing was added or the start no longer matches.
        if (pending.size() < shown.size() + 2 || pending.compare(0, shown.size(), shown) != 0) break;
        ui_.WriteLine(pending.substr(shown.size() + 2));
        shown = pending;
      }
    } else if (ui_.verbose_ || caption == "Error") {
      ui_.WriteLine(caption + ": " + text);
    }
  }
  // For example, type 0x24 masks to 4 (kYesNo) and is answered kAnswerNo; type 0x10 masks to 0 and
  // is answered kAnswerOk.
  int buttons = type & kTypeMask;
  return buttons == kYesNo || buttons == kYesNoCancel ? kAnswerNo : kAnswerOk;
}

std::string ConsoleUi::AccountStatus(const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(account);
  return it == accounts_.end() ? std::string() : it->second.text;
}

long ConsoleUi::AccountStatusCode(const std::string& account) const {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(account);
  return it == accounts_.end() ? 0 : it->second.code;
}

int ConsoleUi::progress() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

std::string ConsoleUi::statusLine() const {
  std::lock_guard lock(mutex_);
  return statusLine_;
}

bool ConsoleUi::listChanged() const {
  std::lock_guard lock(mutex_);
  return listChanged_;
}

int ConsoleUi::errorCount() const {
  std::lock_guard lock(mutex_);
  return errorCount_;
}

std::string ConsoleUi::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

}  // namespace sorvane::app
