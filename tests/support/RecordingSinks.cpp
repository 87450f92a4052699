/*
 * Test doubles that record every call made to a status sink or an error reporter. Each object
 * guards all of its fields with one mutex. A session on a worker thread can therefore write while
 * the test reads, and every getter returns a copy taken under the lock. RecordingErrors formats
 * errors with FormatErrorText, so the recorded text and the returned text are the same string.
 */
#include "support/RecordingSinks.h"

namespace sorvane::test {

void RecordingStatus::ShowAccountStatus(const std::string& account, const std::string& text,
                                        model::AccountState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries are kept in call order, duplicates included.
  entries_.push_back({account, text, state});
}

void RecordingStatus::SetProgress(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each call's percent is kept, so repeated and decreasing values remain visible.
  progress_.push_back(percent);
}

void RecordingStatus::SetStatusLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusLines_.push_back(text);
}

void RecordingStatus::SetListChanged() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the number of calls is kept.
  ++listChanged_;
}

void RecordingStatus::MessagesListed(int messages) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adds up, so listings of 3 and 4 messages make listed() return 7.
  listed_ += messages;
}

void RecordingStatus::DeletingMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++deleting_;
}

void RecordingStatus::MessageDeleted() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++deleted_;
}

void RecordingStatus::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  statusLines_.clear();
  progress_.clear();
  // The chained assignment zeroes all four counters at once.
  listChanged_ = listed_ = deleting_ = deleted_ = 0;
}

std::vector<std::string> RecordingStatus::texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  // Copies the text of each entry while holding the lock, keeping the order in which the entries
  // arrived.
  for (const Entry& entry : entries_) out.push_back(entry.text);
  return out;
}

std::vector<int> RecordingStatus::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can iterate while a worker keeps appending.
  return progress_;
}

std::vector<std::string> RecordingStatus::statusLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statusLines_;
}

int RecordingStatus::listed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listed_;
}

int RecordingStatus::deleting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deleting_;
}

int RecordingStatus::deleted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deleted_;
}

int RecordingStatus::listChanged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listChanged_;
}

std::vector<RecordingStatus::Entry> RecordingStatus::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

RecordingStatus::Entry RecordingStatus::last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no entries, this returns a default Entry: empty account and text, and state Working.
  return entries_.empty() ? Entry{} : entries_.back();
}

bool RecordingStatus::Saw(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Entry& entry : entries_) {
    // Only an exact match of the whole text counts; the search stops at the first hit.
    if (entry.text == text) return true;
  }
  return false;
}

std::string RecordingStatus::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  for (const Entry& entry : entries_)
    out += entry.account + ": " + entry.text + " (" + std::to_string(static_cast<int>(entry.state)) + ")\n";
  return out;
}

std::string RecordingErrors::ReportError(const std::string& message, int code, const std::string& detail) {
  // Formatted outside the lock; the string returned to the caller is the one recorded.
  std::string text = common::FormatErrorText(message, code, detail);
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(text);
  return text;
}

common::BoxAnswer RecordingErrors::ShowAppMessage(const std::string& text, const std::string& caption,
                                                  common::BoxKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back(caption + ": " + text);
  // Only an OK-only box answers Ok; any other set of buttons answers No, so a yes/no question is
  // declined.
  return kind.buttons == common::BoxButtons::Ok ? common::BoxAnswer::Ok : common::BoxAnswer::No;
}

void RecordingErrors::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.clear();
  boxes_.clear();
}

std::vector<std::string> RecordingErrors::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

std::vector<std::string> RecordingErrors::messageBoxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::string RecordingErrors::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  // All errors come first, then all boxes, so the interleaving of the two kinds is not shown.
  for (const std::string& error : errors_) out += "error: " + error + "\n";
  for (const std::string& box : boxes_) out += "message box: " + box + "\n";
  return out;
}

}  // namespace sorvane::test
