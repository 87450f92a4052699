#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/SessionStarter.h"
#include "mail/WorkerState.h"
#include "model/MailAccount.h"

class QEventLoop;
class QObject;

namespace sorvane::app {

// One account's mail worker: a thread with its own event loop that owns the
// account's POP3 session and its socket. Commands ("Check Mail", "Retrieve
// Message", "Delete Mail", "Stop", "Exit") wait in a queue of ours and an
// eventfd wakes the loop for them (no object crosses threads through Qt's
// event queue, whose locks the thread checker cannot see); each command ends
// the session before it, and every command but "Stop" and "Exit" starts a
// new session.
class AccountWorker {
 public:
  AccountWorker(const SessionServices& services, model::MailAccount account);
  // Asks the thread to end and waits for it.
  ~AccountWorker();
  AccountWorker(const AccountWorker&) = delete;
  AccountWorker& operator=(const AccountWorker&) = delete;

  // Starts the thread; a worker that was never started takes no commands.
  void Start();
  bool started() const { return thread_.joinable(); }
  // Hands a command word to the worker's thread, to be taken after
  // `delayMs`. For "Retrieve Message", `retrieveUid` names the message to
  // fetch whole.
  void Post(const std::string& command, const std::string& retrieveUid = {}, int delayMs = 0);
  // Ends the thread after the command in hand; no wait.
  void RequestExit();
  // Waits at most `milliseconds` for the thread to end; true when it has.
  bool Wait(int milliseconds);

  const std::string& accountName() const { return account_.name; }
  const model::MailAccount& account() const { return account_; }
  bool exitRequested() const { return exitRequested_; }
  // No session runs (a new worker counts as busy until its first session ended).
  bool idle() const { return state_.idle == 1; }
  int currentIndex() const { return state_.currentIndex; }
  int serverCount() const { return state_.serverCount; }
  // Marks the worker busy ahead of a command, so a caller that waits for it
  // to be idle again does not see the old state.
  void MarkBusy() { state_.idle = 0; }

 private:
  struct Command {
    std::string word;
    std::string retrieveUid;
    int delayMs = 0;
  };

  // Queues a command and wakes the worker's loop.
  void Enqueue(Command command);
  // The worker's thread: its event loop, until "Exit".
  void Run();
  // On the worker's thread: takes the queued commands in order, each after its delay.
  void TakeQueued();
  void Take(const std::string& command, const std::string& retrieveUid);
  void EndSession(bool interrupted);

  SessionServices services_;
  model::MailAccount account_;
  mail::WorkerState state_;
  std::atomic<bool> exitRequested_{false};
  bool firstCommand_ = true;
  bool exitTaken_ = false;  // the worker's thread only
  std::unique_ptr<mail::Pop3Session> session_;  // touched on the worker's thread only
  QEventLoop* loop_ = nullptr;                    // the worker thread's, while it runs
  QObject* context_ = nullptr;                    // owns the delayed commands' timers
  std::thread thread_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::deque<Command> queue_;  // guarded by mutex_
  bool finished_ = false;      // guarded by mutex_
};

}  // namespace sorvane::app
