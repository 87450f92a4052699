#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ErrorReporter.h"
#include "common/LineSocket.h"
#include "mail/QuarantineStep.h"
#include "mail/WorkerState.h"
#include "model/ListStore.h"
#include "model/StatusSink.h"

namespace sorvane::mail {

// Command words a session can be made for.
namespace pop3_command {
inline constexpr const char* kCheckMail = "Check Mail";
inline constexpr const char* kRetrieveMessage = "Retrieve Message";
inline constexpr const char* kDeleteMail = "Delete Mail";
inline constexpr const char* kCheckBeforeDelete = "CheckBeforeDelete";
inline constexpr const char* kShutDown = "ShutDown";
}  // namespace pop3_command

// What a session talks to besides its socket. All references outlive it.
struct Pop3Context {
  model::ListStore& store;
  WorkerState& worker;
  model::StatusSink& status;
  common::ErrorReporter& errors;
  QuarantineStep* quarantine = nullptr;  // null: no copies before DELE
};

struct Pop3Login {
  std::string accountName;  // display name: key of the status row and of the records
  std::string userName;
  std::string password;
  std::string host;
};

// The POP3 client: one connection, one job (a command word). It lists the
// mailbox, fetches new messages into records of the store's chain, withdraws
// the records of messages gone from the server, fetches one message whole, or
// deletes the tagged messages. Lines are handled under the store lock.
//
// A server that announces PIPELINING (CAPA, after the login) gets the unique
// ids of the whole mailbox with one UIDL and the fetches and deletions in
// windows of commands in flight, their replies taken in order; any other
// server gets one command at a time.
class Pop3Session : public common::LineSocket {
 public:
  enum class State {
    Connecting,
    Greeting,
    ShutDown,
    StlsSent,  // STLS sent after the greeting
    Securing,  // TLS handshake after STLS
    UserSent,
    PassSent,
    CapaSent,       // CAPA sent after the login
    CapaReceiving,  // the capability list
    StatSent,
    DeleteStatSent,
    ListSent,
    ListReceiving,
    UidlListReceiving,  // the unique ids of the whole mailbox (pipelining)
    Scanning,           // the check's scan over that list (pipelining)
    UidlSent,
    UidlCheckSent,
    HeadersReceiving,
    MessageReceiving,
    QuarantineReceiving,
    DeleSent,
    Deleting,  // the deletions over that list, DELE in windows (pipelining)
    Draining,  // the replies still in flight are read before QUIT (pipelining)
    QuitSent,
  };

  // Body lines a header fetch asks for and keeps (counted here too, for a
  // server that ignores TOP's limit).
  static constexpr int kTopLines = 500;
  // Bytes of a header fetch kept as the record's rawText.
  static constexpr int kRawTextCap = 80000;
  // Messages a mailbox may hold: a larger count ends the session with an error.
  static constexpr int kMaxMessages = 100000;
  // Bytes of header and body text kept from one header fetch.
  static constexpr std::int64_t kHeaderTextCap = std::int64_t{1} << 20;
  // Bytes one message may bring in any fetch (headers, whole message,
  // quarantine copy): more ends the session with an error.
  static constexpr std::int64_t kMessageCap = std::int64_t{128} << 20;
  // Commands a pipelining session has in flight at most (TOP, RETR or DELE).
  static constexpr size_t kMaxCommandsInFlight = 64;
  // Listed bytes of the messages whose fetch is in flight: no more is asked
  // for while the replies of this many bytes may still be on their way (one
  // fetch always goes).
  static constexpr std::int64_t kMaxListedBytesInFlight = std::int64_t{4} << 20;
  // Bytes of one unique id in the list of the whole mailbox (the standard
  // allows 70); a longer one ends the session with an error.
  static constexpr size_t kMaxUidLength = 256;
  // Lines of the server's capability list.
  static constexpr int kMaxCapabilityLines = 1000;

  // For "Retrieve Message", retrieveUid names the wanted message.
  Pop3Session(std::unique_ptr<common::Transport> transport, Pop3Context context, Pop3Login login, std::string command,
              std::string retrieveUid = {});
  ~Pop3Session() override;

  // Connects with STLS after the greeting when tls is StartTls.
  bool Start(const std::string& host, int port, common::TlsMode tls);

  void OnConnect(int errorCode) override;
  void OnReceive(int errorCode) override;
  void OnClose(int errorCode) override;
  void OnSecured(int errorCode) override;
  void ProcessLine() override;
  // Session end: withdraws the records of messages gone from the server (after
  // a complete scan), shows "Completed (%d Msg)" and disconnects.
  void Close();

  State state() const { return state_; }
  const std::string& command() const { return command_; }
  bool topAllowed() const { return topAllowed_; }
  bool pipelining() const { return pipelining_; }
  bool errorShown() const { return errorShown_; }

 private:
  static bool IsDotLine(const std::string& line);
  // A decimal number of the server's (digits only; a huge one saturates).
  static std::optional<std::int64_t> ParseNumber(std::string_view text);
  // A message number of the server's: 0 unless it is a number from 1 to kMaxMessages.
  static int MessageNumber(std::string_view text);
  bool IsErrorReply() const;
  // The current data line as message text: without the dot a server puts
  // before a line that starts with "." (the terminator stays as it is).
  std::string_view MessageLine() const;
  void AccountStatus(const std::string& text, model::AccountState state = model::AccountState::Working);
  // A fault of the server's data: the account shows the reason in red and the
  // error reporter gets it; the caller ends the session.
  void ShowFault(const std::string& reason);
  // ShowFault, then the connection is dropped at once (a reply still
  // arriving is not waited for); nothing more is fetched or deleted.
  void AbortSession(const std::string& reason);
  // Adds `length` bytes of message `number` to bytesReceived_; false (and the
  // session aborted) when the message passed kMessageCap.
  bool CountMessageBytes(std::size_t length, int number);
  // Drops the quarantine copy in progress, if any.
  void DropCopy();
  // A line while no command of a pipeline is in flight.
  void HandleLineInState();
  void HandleLoginReply();
  void HandleLoginError();
  // Logged in, the capabilities known: the job starts with STAT.
  void LoggedIn();
  void HandleCapabilityLine();
  // The message count of a STAT reply; without one (not a number, or more
  // than kMaxMessages) the fault is shown and the session finishes.
  std::optional<int> StatCount();
  // Asks for the sizes (pipelining: and the unique ids) of `count` messages.
  void SendList(int count);
  void HandleListLine();
  void HandleUidlReply();
  // The unique id `uid` of message `number` (numberText as the server gave
  // it), from a UIDL reply or from the list of the whole mailbox.
  void UidReply(int number, const std::string& numberText, const std::string& uid);
  void HandleUidlCheckReply();
  void HandleDeleteUidlReply();
  void HandleHeaderLine();
  void HandleWholeMessageLine();
  void HandleQuarantineLine();
  void SendUser();
  void NextIndex();
  void FetchHeaders();
  // Adds the current line to rawText while the whole fetch still fits.
  void AddRawLine();
  // Adds the current line to the header or body text; false when it was not
  // kept (a cap was reached, so nothing more is).
  bool CollectLine();
  void EndOfMessage();
  void FetchWholeMessage();
  // Tagged for deletion, of this account, not withdrawn.
  bool IsTaggedHere(const model::MailMessage& message) const;
  // "Deleting #%d" and the progress of the deletion run for the record taken.
  void ShowDeleting(const model::MailMessage& record);
  void NextTaggedMessage();
  void Resync();
  void QuarantineAndDelete();
  void SendCopyFetch();
  // The record's copy is written: complete it (pipelining: to be synced
  // with others) and delete the message.
  void CompleteCopy(model::MailMessage& record);
  // Pipelining: makes the copies completed since the last call durable
  // together, then sends their DELEs; false (and the session finishing)
  // when the sync failed.
  bool SyncCopies();
  void SendDele(model::MailMessage& record);
  void Deleted();
  // The record's message is gone from the server (deleted, or no longer
  // there): the record is withdrawn and the totals count it out.
  void Withdraw(model::MailMessage& record);
  void Finish();
  // The connection failed under the session (drop, time-out, TLS): the error
  // is shown, nothing is withdrawn, the worker is idle again.
  void EndWithError(const std::string& reason, int code, const std::string& detail);
  std::int64_t ListedSize(int number) const;
  bool IsWebmailUser() const;

  // Pipelining ----------------------------------------------------------------
  // A command sent whose reply is still to come; replies come in this order.
  struct InFlight {
    enum class Kind {
      Headers,  // TOP or RETR of a header fetch
      Copy,     // RETR for the quarantine copy
      Dele,
      Discard,  // a fetch no longer wanted: its reply is read and dropped
    };
    Kind kind;
    int number;                            // the message number it names
    model::MailMessage* record = nullptr;  // the record a copy or DELE is for
    std::int64_t listedBytes = 0;          // what a fetch may bring
  };
  // Hands the current line to the reply of the oldest command in flight.
  void HandleReplyInFlight();
  void HandleDiscardLine();
  void HandleDeleReply();
  void HandleUidlListLine();
  void ListingDone();
  // After a line: the scan or the deletions go on where a reply let them,
  // and a session that is ending quits once the replies in flight are in.
  void ContinuePipeline();
  // The check's scan over the list, up to the next message to fetch.
  void Scan();
  // Whether the scan will fetch message `number` (UidReply's choice, made
  // ahead of it to fill the window; UidReply decides).
  bool NeedsHeaders(int number, const std::string& uid);
  // The scan fetches message `number`: its reply is the next one wanted.
  void AwaitFetch(int number);
  // Sends the fetches of the messages ahead of the scan, while the window has room.
  void FillWindow();
  void SendFetch(int number);
  // A fetch of message `number` still in flight is not wanted after all.
  void DiscardFetch(int number);
  // A command just sent: its reply comes after those already in flight.
  void Expect(InFlight command);
  // The reply of the oldest command in flight is complete.
  void ReplyEnded();
  // A "." kept as data was followed by the status line of the next reply:
  // it ended this one.
  void EndAtDeferredDot();
  // The resync of the deletion: the numbers of the known records from the list.
  void ResyncFromListing();
  void ContinueDeletion();
  model::MailMessage* NextTaggedRecord();
  // The list names the record's unique id (not empty) at the record's number.
  bool ListedAs(const model::MailMessage& record) const;

  Pop3Context ctx_;
  Pop3Login login_;
  std::string command_;
  common::TlsMode tls_ = common::TlsMode::Plain;
  State state_ = State::Connecting;
  int messageCount_ = 0;
  std::vector<std::int64_t> sizes_;
  bool haveSizes_ = false;
  int lastListed_ = 0;
  std::int64_t bytesReceived_ = 0;  // message bytes of the running fetch
  int linesReceived_ = 0;
  int bodyLines_ = 0;  // body lines of the running header fetch
  // Every byte of the running header fetch is in rawText as the server meant
  // it: no line was cut by the socket, left out, or taken for the end.
  bool textWhole_ = true;
  // No line of the running quarantine copy was cut by the socket.
  bool copyFaithful_ = true;
  bool topAllowed_ = true;
  bool inBody_ = false;
  bool stopCollecting_ = false;
  bool dotDeferred_ = false;
  std::string deferredDot_;  // the "." line last kept as data
  bool resyncDone_ = false;
  bool errorShown_ = false;
  int uidlSent_ = 0;
  // The scan of a "Check Mail" saw the whole mailbox, so records it did not
  // see are gone from the server.
  bool scanComplete_ = false;
  bool quarantineOpen_ = false;
  model::MailMessage* currentMessage_ = nullptr;
  std::string currentUid_;
  std::string retrieveUid_;

  bool pipelining_ = false;  // the server announced PIPELINING
  int capabilityLines_ = 0;
  // The "+OK" of the list of unique ids came.
  bool listingOpen_ = false;
  // By message number - 1; empty: not listed.
  std::vector<std::string> listedUids_;
  std::deque<InFlight> inFlight_;
  // Copies complete but not yet synced, whose DELE waits for SyncCopies.
  std::vector<model::MailMessage*> copiesToSync_;
  std::int64_t listedBytesInFlight_ = 0;
  // The highest message number the window has looked at.
  int fetchedAhead_ = 0;
  // linesReceived_ of the "." last kept as data.
  int deferredDotLine_ = 0;
  std::int64_t discardedBytes_ = 0;
  model::ListStore::Chain::iterator deletionCursor_;
  bool badIdShown_ = false;
};

}  // namespace sorvane::mail
