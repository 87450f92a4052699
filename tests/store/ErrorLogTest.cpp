/*
 * Tests AppErrorReporter, the error log's entry format, ClearErrorLog and MessageCountdown using
 * two box doubles. FakeBox records each Show and can run a callback while "open", so reports can
 * nest as if made from another thread or a timer. BlockingBox keeps Show from returning until
 * released, so real threads can report meanwhile. Each test runs in a fresh DataFolder so
 * ErrorLog.txt starts absent, and SetClock with FixedTime fixes the stamp. Checks cover shown and
 * logged text, CR LF repair, escaping, file mode, collection into an open box and its
 * 1000-character limit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/ShortDate.h"
#include "store/ErrorLog.h"
#include "store/MessageCountdown.h"
#include "support/DataFolder.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"

namespace sorvane::store {
namespace {

using namespace std::string_literals;

// A box that records what it showed and, while "open", runs `whileOpen`
// (an error reported meanwhile, as another thread or a timer would).
class FakeBox : public MessageBoxView {
 public:
  // One Show call's arguments as recorded; ticks is the timeout the reporter asked for.
  struct Shown {
    std::string text;
    std::string caption;
    common::BoxKind kind;
    int ticks;
  };
  common::BoxAnswer Show(const std::string& text, const std::string& caption, common::BoxKind kind,
                         int timeoutTicks) override {
    shown.push_back({text, caption, kind, timeoutTicks});
    // whileOpen is moved out and cleared before it runs, so a Show reached from inside the
    // callback does not run it a second time.
    if (whileOpen) {
      auto run = std::move(whileOpen);
      whileOpen = nullptr;
      run();
    }
    return answer;
  }
  std::vector<Shown> shown;
  std::function<void()> whileOpen;
  common::BoxAnswer answer = common::BoxAnswer::Ok;
};

// 2024-03-05 14:07 local time.
std::time_t FixedTime() {
  // tm_year counts from 1900 and tm_mon from 0. tm_isdst of -1 lets mktime decide daylight saving,
  // so the result is this wall-clock time in whatever local zone runs the test.
  std::tm local{};
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// ReportError adds " Error N", CR LF and strerror(N) to the text. The 100-tick timeout is the ten
// seconds of the test name, so one tick is a tenth of a second.
TEST(ErrorLog, ReportsWithTheSystemTextLogsAndShowsATenSecondBox) {
  test::DataFolder folder;
  FakeBox box;
  AppErrorReporter reporter(box);
  reporter.SetClock(FixedTime);
  const std::string text = reporter.ReportError("Unable to open Sorvane registry key.", 5);
  const std::string expected = std::string("Unable to open Sorvane registry key. Error 5\r\n") + std::strerror(5);
  EXPECT_EQ(text, expected);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, expected);
  EXPECT_EQ(box.shown[0].caption, "Sorvane Error");
  EXPECT_EQ(box.shown[0].ticks, 100);
  EXPECT_EQ(test::ReadFile(folder / "ErrorLog.txt"),
            common::FormatLocaleShortDate(2024, 3, 5) + " 14:07 Error: " + expected + "\r\n");
  // Once Show has returned, nothing remains collected.
  EXPECT_EQ(reporter.PendingErrors(), "");  // the box closed
}

TEST(ErrorLog, PutsCrBeforeBareLineFeedsAndAppends) {
  test::DataFolder folder;
  FakeBox box;
  AppErrorReporter reporter(box);
  reporter.SetClock(FixedTime);
  // A bare LF gains a CR, an existing CR LF is left alone, and the repaired text is what the call
  // returns.
  EXPECT_EQ(reporter.ReportError("one\ntwo\r\nthree", 0), "one\r\ntwo\r\nthree");
  reporter.ReportError("second", 0);
  const std::string log = test::ReadFile(folder / "ErrorLog.txt");
  EXPECT_NE(log.find(" Error: one\r\ntwo\r\nthree\r\n"), std::string::npos);
  // The second entry is appended at the end; 16 is the length of " Error: second\r\n" (8 + 6 + 2).
  EXPECT_EQ(log.substr(log.size() - 16), " Error: second\r\n");
}

// An entry says "Error: " once, and each of its lines ends in CR LF, also
// for texts shown without the reporter's line-break repair.
TEST(ErrorLog, EntriesSayErrorOnceAndEndEveryLineInCrLf) {
  const std::string stamp = common::FormatLocaleShortDate(2024, 3, 5) + " 14:07 Error: ";
  // The "Error: " already at the start of the text is dropped, so the entry has only the one after
  // the time.
  EXPECT_EQ(FormatErrorLogEntry(FixedTime(), "Error: Configuration File Not Found. Using Defaults."),
            stamp + "Configuration File Not Found. Using Defaults.\r\n");
  // A trailing LF is repaired like any other and still gets the entry's own CR LF, so the entry
  // ends in an empty line.
  EXPECT_EQ(FormatErrorLogEntry(FixedTime(), "Insufficient rights!\nChange them.\n"),
            stamp + "Insufficient rights!\r\nChange them.\r\n\r\n");
  EXPECT_EQ(FormatErrorLogEntry(FixedTime(), "a\r\nb"), stamp + "a\r\nb\r\n");

  test::DataFolder folder;
  FakeBox box;
  AppErrorReporter reporter(box);
  reporter.SetClock(FixedTime);
  // ShowAppMessage with the error caption is logged too, with its LF repaired in the entry.
  reporter.ShowAppMessage("first\nsecond", kErrorCaption, common::BoxButtons::Ok);
  EXPECT_EQ(test::ReadFile(folder / "ErrorLog.txt"), stamp + "first\r\nsecond\r\n");
}

// A server's reply inside an error can neither forge a log line nor reach
// the terminal of whoever reads the log; the entry's own line breaks stay.
TEST(ErrorLog, OutsideTextIsEscapedAndTheLogIsPrivate) {
  test::DataFolder folder;
  // Under umask 022 a new file would normally be 0644; the 0600 check below must hold despite that
  // mask, and the old mask is restored straight after.
  const mode_t previousMask = ::umask(022);
  FakeBox box;
  AppErrorReporter reporter(box);
  reporter.SetClock(FixedTime);
  // The s suffix keeps the embedded zero byte. CR LF pairs stay as line breaks, while a lone CR,
  // ESC, BEL, TAB and NUL become \xNN escapes, so the forged stamp stays inside this entry.
  reporter.ReportError("Acct:Home\r\nPop Socket Error: -ERR \x1b[2Jgone\r01/01/99 00:00 Error: \x07\t\0."s, 0);
  ::umask(previousMask);
  EXPECT_EQ(test::ReadFile(folder / "ErrorLog.txt"),
            common::FormatLocaleShortDate(2024, 3, 5) +
                " 14:07 Error: Acct:Home\r\nPop Socket Error: -ERR \\x1b[2Jgone\\x0d01/01/99 00:00 Error: "
                "\\x07\\x09\\x00.\r\n");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "ErrorLog.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A caption other than the error caption is not logged and gets timeout 0, and the box's answer is
// passed straight through.
TEST(ErrorLog, OtherCaptionsAreNeitherLoggedNorCollected) {
  test::DataFolder folder;
  FakeBox box;
  box.answer = common::BoxAnswer::Yes;
  AppErrorReporter reporter(box);
  EXPECT_EQ(reporter.ShowAppMessage("Exit Sorvane?", "Warning", common::BoxButtons::YesNo), common::BoxAnswer::Yes);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].ticks, 0);
  EXPECT_FALSE(test::Exists(folder / "ErrorLog.txt"));
}

TEST(ErrorLog, ErrorsWhileABoxIsOpenAreCollectedIntoIt) {
  test::DataFolder folder;
  FakeBox box;
  AppErrorReporter reporter(box);
  std::string seenByBox;
  // Both reports made while the first box is open return without a second Show, and ShowAppMessage
  // answers Ok at once.
  box.whileOpen = [&] {
    EXPECT_EQ(reporter.ShowAppMessage("second", kErrorCaption, common::BoxButtons::Ok), common::BoxAnswer::Ok);
    reporter.ReportError("third", 0);
    seenByBox = reporter.PendingErrors();
  };
  reporter.ReportError("first", 0);
  EXPECT_EQ(box.shown.size(), 1u);
  // Collected texts are joined with CR LF in arrival order, and the collection empties once the
  // box closes.
  EXPECT_EQ(seenByBox, "first\r\nsecond\r\nthird");
  EXPECT_EQ(reporter.PendingErrors(), "");
  // All three were logged.
  const std::string log = test::ReadFile(folder / "ErrorLog.txt");
  EXPECT_NE(log.find("Error: second\r\n"), std::string::npos);
  EXPECT_NE(log.find("Error: third\r\n"), std::string::npos);
}

TEST(ErrorLog, ACollectionOverAThousandCharactersStartsANewBox) {
  test::DataFolder folder;
  FakeBox box;
  AppErrorReporter reporter(box);
  const std::string chunk(300, 'e');
  box.whileOpen = [&] {
    for (int i = 0; i < 3; ++i) reporter.ReportError(chunk, 0);  // 4 x 300 + separators: over 1000
    EXPECT_EQ(box.shown.size(), 1u);
    // The collection is now 1206 characters (four 300-character chunks and three CR LF
    // separators), above 1000. So this report opens a second box, showing only its own text.
    reporter.ReportError("fresh", 0);
  };
  reporter.ReportError(chunk, 0);
  ASSERT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(box.shown[1].text, "fresh");
}

// A box that stays open until released, for reports from several threads.
class BlockingBox : public MessageBoxView {
 public:
  // Counts the opening and wakes WaitOpen, then blocks on the same mutex until Release. The
  // predicate covers spurious wakeups and a Release that came first.
  common::BoxAnswer Show(const std::string&, const std::string&, common::BoxKind, int) override {
    std::unique_lock lock(mutex_);
    ++shown_;
    opened_.notify_all();
    released_.wait(lock, [&] { return release_; });
    return common::BoxAnswer::Ok;
  }
  void WaitOpen() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return shown_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  int shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_, released_;
  int shown_ = 0;
  bool release_ = false;
};

TEST(ErrorLog, ReportsFromManyThreadsOpenOneBoxAndKeepEveryEntryWhole) {
  // 40 short errors stay under the 1000 characters after which a new box opens.
  test::DataFolder folder;
  BlockingBox box;
  AppErrorReporter reporter(box);
  // This thread's Show blocks, so every later report lands in the collection instead of opening a
  // box.
  std::thread first([&] { reporter.ReportError("opening", 0); });
  box.WaitOpen();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) reporter.ReportError("t" + std::to_string(t) + " e" + std::to_string(i), 0);
    });
  for (std::thread& thread : threads) thread.join();
  // Taken before Release, while the box is still open, because closing it clears the collection.
  const std::string pending = reporter.PendingErrors();
  box.Release();
  first.join();

  EXPECT_EQ(box.shown(), 1);
  EXPECT_EQ(pending.rfind("opening\r\n", 0), 0u);
  std::set<std::string> collected;
  // Splits on CR LF: start <= size lets the piece after the last separator be taken, and end + 2
  // steps over the separator.
  for (size_t start = 0, end; start <= pending.size(); start = end + 2) {
    end = std::min(pending.find("\r\n", start), pending.size());
    collected.insert(pending.substr(start, end - start));
  }
  const std::string log = test::ReadFile(folder / "ErrorLog.txt");
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) {
      const std::string text = "t" + std::to_string(t) + " e" + std::to_string(i);
      EXPECT_TRUE(collected.count(text)) << text;
      // Every entry must appear whole in the log, showing concurrent writes did not interleave.
      EXPECT_NE(log.find(" Error: " + text + "\r\n"), std::string::npos) << text;
    }
  }
}

TEST(ErrorLog, ClearAsksFirstAndOnlyYesEmptiesTheLog) {
  test::DataFolder folder;
  test::WriteFile(folder / "ErrorLog.txt", "old entry\r\n");
  // RecordingErrors answers No, so the file is untouched and only the warning prompt is recorded.
  test::RecordingErrors ui;  // answers No
  EXPECT_FALSE(ClearErrorLog(ui));
  EXPECT_EQ(test::ReadFile(folder / "ErrorLog.txt"), "old entry\r\n");
  EXPECT_EQ(ui.messageBoxes(), std::vector<std::string>{"Warning: Clear Error Log?"});

  FakeBox box;
  box.answer = common::BoxAnswer::Yes;
  AppErrorReporter reporter(box);
  // With Yes the file is emptied, and a second box with the "Message" caption confirms it.
  EXPECT_TRUE(ClearErrorLog(reporter));
  EXPECT_EQ(test::ReadFile(folder / "ErrorLog.txt"), "");
  ASSERT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(box.shown[0].kind, (common::BoxKind{common::BoxButtons::YesNo, common::BoxIcon::Exclamation}));
  EXPECT_EQ(box.shown[1].text, "Error Log Cleared.");
  EXPECT_EQ(box.shown[1].caption, "Message");
}

TEST(MessageCountdown, CountsDownFollowsNewerTextAndTimesOut) {
  MessageCountdown box("first", 50);
  // After one of 50 ticks, 49 remain, shown as 4 whole seconds; after 29 ticks, 21 remain, giving
  // SecondsLeft 2.
  EXPECT_FALSE(box.Tick("first"));
  EXPECT_EQ(box.Label(), "Message will go away in 4 seconds");
  for (int i = 2; i < 30; ++i) ASSERT_FALSE(box.Tick("first"));
  EXPECT_EQ(box.SecondsLeft(), 2);
  EXPECT_FALSE(box.Tick("first\r\nsecond"));  // tick 30 brings a newer text
  EXPECT_EQ(box.text(), "first\r\nsecond");
  // A newer text restarts the count from zero, so the box ends 50 ticks after the last change.
  EXPECT_EQ(box.ticks(), 0);
  EXPECT_FALSE(box.Tick(""));  // an emptied collection never blanks the box
  EXPECT_EQ(box.text(), "first\r\nsecond");
  // The empty tick above was tick 1, so these 48 ticks reach 49, and the 50th reports the timeout.
  for (int i = 2; i < 50; ++i) ASSERT_FALSE(box.Tick("first\r\nsecond"));
  EXPECT_TRUE(box.Tick("first\r\nsecond"));

  // A timeout of 0 never counts down, never ends and keeps its first text.
  MessageCountdown waiting("no timeout", 0);
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(waiting.Tick("other"));
  EXPECT_EQ(waiting.text(), "no timeout");
  EXPECT_FALSE(waiting.counting());
}

TEST(MessageCountdown, ResultsOfButtonsAndOfCancel) {
  using common::BoxAnswer;
  using common::BoxButtons;
  struct Case {
    BoxButtons buttons;
    int button;
    BoxAnswer result;
  };
  for (const Case& c :
       {Case{BoxButtons::Ok, 1, BoxAnswer::Ok}, Case{BoxButtons::Ok, 2, BoxAnswer::Ok},
        Case{BoxButtons::YesNo, 1, BoxAnswer::Yes}, Case{BoxButtons::YesNo, 2, BoxAnswer::No},
        Case{BoxButtons::YesNoCancel, 2, BoxAnswer::No}, Case{BoxButtons::YesNoCancel, 3, BoxAnswer::Cancel}}) {
    // Buttons are numbered from 1 in the order the kind lists them, and an Ok-only box answers Ok
    // to any number. The do-not-show-again flag comes back with the result.
    const BoxOutcome outcome = EndByButton(c.buttons, c.button, true);
    EXPECT_EQ(outcome.result, c.result) << static_cast<int>(c.buttons) << "/" << c.button;
    EXPECT_EQ(outcome.doNotShowAgain, true);
  }
  // Cancel gives Cancel with no do-not-show-again value, unlike a button press, which carries one.
  EXPECT_EQ(EndByCancel().result, common::BoxAnswer::Cancel);
  EXPECT_FALSE(EndByCancel().doNotShowAgain.has_value());
}

}  // namespace
}  // namespace sorvane::store
