#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MailDriver.h"
#include "app/TagCommands.h"
#include "filter/Classifier.h"
#include "model/Bins.h"
#include "model/ListStore.h"

namespace sorvane::app {

// What the message window shows of one record. Display fields are UTF-8;
// the texts are the message's bytes.
struct MessageView {
  bool hasHeaders = false;
  std::string from;  // "\"name\" <address>", or " <address>" without a name
  std::string to;
  std::string date;
  std::string subject;
  // The five tags.
  bool junk = false;
  bool blacklist = false;
  bool deleteTag = false;
  bool accept = false;
  bool friendTag = false;
  std::string category;
  std::string page;        // the safe HTML page
  std::string plainText;   // markup removed, entities decoded
  std::string partsText;   // the decoded text parts as they stand, markup included
  std::string rawText;     // the lines as received
  std::string headerText;
  // Attachment rows in the message's order: what is shown (encoded words
  // decoded, UTF-8) and the part's name as the message gives it.
  struct Attachment {
    std::string shown;
    std::string partName;
  };
  std::vector<Attachment> attachments;
  std::string fromAddress;
  std::string subjectBytes;
  std::string uid;
  std::string messageId;
};

// How bringing the whole message in ended.
enum class Retrieval {
  Complete,    // the record holds the whole message (or needs nothing more)
  Incomplete,  // two attempts did not bring it all
  Cancelled,   // the window closed meanwhile
  Gone,        // the record went from the list
};

// The message window's work on the records: what it shows, the five tags
// with the learning each triggers, stepping within a bin, and fetching a
// message whole. Records are found by key each time under the store lock,
// as a refresh may destroy one between two calls; the record shown is not
// pinned (its `busy` flag belongs to the classifier, which clears it when
// done), so a message gone from the server shows as gone. A quarantined copy is
// read into a record of its own that lives here, outside the list. Used on
// the window's thread.
class MessageReader {
 public:
  // The key of the record made from a quarantined copy.
  static const MessageKey kDetachedKey;

  MessageReader(model::ListStore& store, filter::Classifier& classifier) : store_(store), classifier_(classifier) {}
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // Reads the first kQuarantinedLines lines of a quarantined copy into the
  // detached record and classifies it. False when the file cannot be read.
  static constexpr int kQuarantinedLines = 200;
  bool OpenDetached(const std::string& path);
  bool detached() const { return detached_.has_value(); }
  // The quarantined copy read whole, its parts split (for saving an
  // attachment); none when its file cannot be read or holds more than
  // kMaxWholeCopyBytes.
  static constexpr std::uintmax_t kMaxWholeCopyBytes = std::uintmax_t{64} << 20;
  std::optional<model::MailMessage> DetachedWhole() const;

  // The record as shown, after one classification step; none when gone.
  std::optional<MessageView> View(const MessageKey& key);
  // The category now (empty when none or gone).
  std::string Category(const MessageKey& key);

  // The check boxes. Junk: on, the sender rejected and the message learned
  // as junk; off, good mail protected from automatic junking. BlackList: the
  // sender on or off the reject list with the delete tag. Friend: the sender
  // on or off the friend list, junk tags cleared. Delete: the delete tag (a
  // message taken off is never tagged automatically again). A "Restored"
  // message keeps its delete tag through Junk. False when the record is gone.
  bool SetJunk(const MessageKey& key, bool on);
  bool SetBlacklist(const MessageKey& key, bool on);
  bool SetFriend(const MessageKey& key, bool on);
  bool SetDelete(const MessageKey& key, bool on);
  bool SetAccept(const MessageKey& key, bool on);

  // The next record after `from` that `bin` shows. At the end of the list
  // `askToWrap` decides whether to go on from the first record (asked once;
  // not with an empty list); none when no record qualifies.
  std::optional<MessageKey> Next(const MessageKey& from, model::Bin bin, const std::function<bool()>& askToWrap);
  // The record before `from` in the whole list; from the first, the last.
  std::optional<MessageKey> Previous(const MessageKey& from);

  // Whether the window fetches the message at opening: not when it has an
  // attachment (fetched when the attachment is saved) or is a webmail
  // message nearly whole.
  bool WantsWholeAtOpening(const MessageKey& key);
  // Brings the whole message in through its account's worker (twice at
  // most), waiting with the events running so that the windows stay live;
  // `stop` ends the wait. `force`: even when it looks complete. The record
  // is analysed and classified again afterwards.
  Retrieval RetrieveWhole(const MessageKey& key, MailDriver& driver, bool force, const std::function<bool()>& stop);

  // Writes "IP.log" (the relays' blocklist statistics); false when it fails.
  bool WriteIpLog();

  model::ListStore& store() { return store_; }

 private:
  // The record under the lock held by the caller; null when gone.
  model::MailMessage* Find(const MessageKey& key);
  // After a tag change: the status list keeps the record's tags (none for
  // the detached record).
  void Settled(model::MailMessage& m);

  model::ListStore& store_;
  filter::Classifier& classifier_;
  std::optional<model::MailMessage> detached_;
  std::string detachedPath_;
};

// Whether a webmail message is close enough to whole that fetching it again
// would gain nothing (its proxy's sizes are off by a few bytes).
bool NearlyWholeWebmail(const model::MailMessage& message);

}  // namespace sorvane::app
