/*
 * Serves the message window. It finds a record by key, either in the store's chain or as the
 * single detached record read from a quarantined file. It builds a message's view, sets and clears
 * tags through the classifier, and steps to the next or previous listed record. It also fetches a
 * message whole through the mail driver. Every public call takes the store lock itself, and looks
 * the record up again after each classifier call, giving up when it is gone. Settled writes tag
 * changes to the status list for chain records and drops the detached one from it.
 */
#include "app/MessageReader.h"

#include <QCoreApplication>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <limits>

#include "filter/Dnsbl.h"
#include "filter/Lists.h"
#include "filter/MessageCategory.h"
#include "mail/Webmail.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderDisplay.h"
#include "parse/MessageRenderer.h"
#include "parse/PartText.h"
#include "parse/TopFetch.h"

namespace sorvane::app {
namespace {

constexpr const char* kProvisionalUid = "!-!";
constexpr int kRetrieveAttempts = 2;
// A webmail message this close to its listed size counts as whole.
constexpr int64_t kWebmailSlack = 100;
// Bounds what is read of a quarantined copy: its first lines, each cut as
// the viewer reads them.
constexpr size_t kMaxQuarantinedLineBytes = 2047;
// Bounds the classification of one record (each call does one step).
constexpr int kMaxClassifySteps = 1000;

// A record counts as listed when it is not withdrawn and holds a real uid, neither empty nor
// provisional.
bool Listed(const model::MailMessage& m) { return !m.withdrawn && !m.uid.empty() && m.uid != kProvisionalUid; }

bool Incomplete(const model::MailMessage& m) { return m.bytesReceived < m.size; }

// Example: the name Ann with the address a@b gives "Ann" <a@b>; with no name the result is <a@b>
// with a leading blank.
std::string FromLine(const model::MailMessage& m) {
  const std::string& name = m.fromNameDisplay.empty() ? m.fromName : m.fromNameDisplay;
  if (name.empty()) return " <" + m.fromAddress + ">";
  return "\"" + name + "\" <" + m.fromAddress + ">";
}

const std::string& Shown(const std::string& display, const std::string& bytes) {
  return display.empty() ? bytes : display;
}

// The text parts as they stand; the body when the message has no parts.
std::string PartsText(const model::MailMessage& m, const std::vector<model::MimePart>& parts) {
  std::string text;
  for (const model::MimePart& part : parts) {
    // Named parts are skipped as attachments, and a part with no content type counts as text.
    if (!part.name.empty()) continue;
    if (!part.contentType.empty() && !part.contentType.starts_with("text/")) continue;
    if (!text.empty()) text += "\r\n";
    text += parse::PartText(part);
  }
  return text.empty() ? m.bodyText : text;
}

// The first `lines` lines of a file, each cut at kMaxQuarantinedLineBytes;
// none when it cannot be read.
std::optional<std::string> ReadFirstLines(const std::string& path, int lines) {
  // Bytes past the cap are dropped, but the rest of the line is still consumed. An empty file
  // gives an empty string rather than none, and a last line without a newline still gets one
  // added.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::string line;
  for (int n = 0; n < lines; ++n) {
    line.clear();
    char c;
    bool ended = false;
    while (in.get(c)) {
      if (c == '\n') {
        ended = true;
        break;
      }
      if (line.size() < kMaxQuarantinedLineBytes) line += c;
    }
    if (line.empty() && !ended) break;
    text += line;
    text += '\n';
    if (!ended) break;
  }
  return text;
}

}  // namespace

// A POP3 unique id holds no blank: this key is no record's of the list.
const MessageKey MessageReader::kDetachedKey{"", -1, "quarantined copy"};

// True only for mail addressed to the webmail domain whose received bytes are within 99 of its
// listed size either way. Example: for size 5000, 4901 received counts and 4900 does not.
bool NearlyWholeWebmail(const model::MailMessage& message) {
  if (message.toList.find(mail::kWebmailDomain) == std::string::npos) return false;
  const int64_t difference = message.bytesReceived - message.size;
  return difference < kWebmailSlack && difference > -kWebmailSlack;
}

void MessageReader::Settled(model::MailMessage& m) {
  // The status list remembers the tags of the server's messages only.
  if (detached_ && &m == &*detached_) {
    store_.RemoveStatus(m);
  } else {
    store_.UpdateStatus(m);
  }
}

model::MailMessage* MessageReader::Find(const MessageKey& key) {
  if (detached_ && key == kDetachedKey) return &*detached_;
  return FindRecord(store_, key);
}

// Parses the file's first kQuarantinedLines lines as a TOP fetch would and gives the record the
// detached key. It then classifies the record under the lock until ClassifyStep returns 0 or the
// step cap is reached. Any earlier detached record is replaced.
bool MessageReader::OpenDetached(const std::string& path) {
  const std::optional<std::string> text = ReadFirstLines(path, kQuarantinedLines);
  if (!text) return false;
  model::MailMessage record = parse::FetchAsTop(*text, kQuarantinedLines);
  record.number = kDetachedKey.number;
  record.uid = kDetachedKey.uid;
  auto lock = store_.Lock();
  detached_ = std::move(record);
  detachedPath_ = path;
  for (int step = 0; step < kMaxClassifySteps && classifier_.ClassifyStep(&*detached_, lock) != 0; ++step) {
  }
  detached_->busy = 0;
  store_.RemoveStatus(*detached_);
  return true;
}

// Reads the whole detached file and parses it with no line cap. It fails when the size cannot be
// read, exceeds kMaxWholeCopyBytes, or the read falls short.
std::optional<model::MailMessage> MessageReader::DetachedWhole() const {
  if (!detached_) return std::nullopt;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(detachedPath_, error);
  if (error || size > kMaxWholeCopyBytes) return std::nullopt;
  std::ifstream in(detachedPath_, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  model::MailMessage whole = parse::FetchAsTop(text, std::numeric_limits<int>::max());
  whole.rawText = std::move(text);  // past the cap of a fetch: every part whole
  whole.analysisReleased = 1;      // the parts are split from rawText when asked for
  return whole;
}

std::optional<MessageView> MessageReader::View(const MessageKey& key) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  if (m == nullptr) return std::nullopt;
  // One classification step runs before the view is built, and the record is then found again.
  classifier_.ClassifyStep(m, lock);
  m = Find(key);
  if (m == nullptr) return std::nullopt;
  if (detached_ && m == &*detached_) store_.RemoveStatus(*m);
  MessageView view;
  view.hasHeaders = m->hasHeaders != 0;
  view.fromAddress = m->fromAddress;
  view.subjectBytes = m->subject;
  view.uid = m->uid;
  view.messageId = m->messageId;
  view.rawText = m->rawText;
  view.headerText = m->headerText;
  if (!view.hasHeaders) return view;
  view.from = FromLine(*m);
  view.to = Shown(m->toListDisplay, m->toList);
  view.date = m->dateDisplay;
  view.subject = Shown(m->subjectDisplay, m->subject);
  view.junk = m->junkTag != 0;
  view.blacklist = m->junkBin != 0;
  view.deleteTag = m->deleteTag != 0;
  view.accept = m->acceptTag != 0;
  view.friendTag = m->friendTag != 0;
  view.category = m->category;
  view.page = parse::RenderMessageHtml(*m);
  view.plainText = parse::RenderMessageText(*m);
  const std::vector<model::MimePart> parts = parse::MessageParts(*m);
  view.partsText = PartsText(*m, parts);
  // Each named part is inserted at the front, so attachments come out in reverse part order; the
  // record's own attachment name is used only when no part is named.
  for (const model::MimePart& part : parts)
    if (!part.name.empty())
      view.attachments.insert(view.attachments.begin(), {parse::HeaderDisplayText(part.name), part.name});
  if (view.attachments.empty() && !m->attachmentName.empty())
    view.attachments.push_back({parse::HeaderDisplayText(m->attachmentName), m->attachmentName});
  return view;
}

std::string MessageReader::Category(const MessageKey& key) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  return m == nullptr ? std::string() : m->category;
}

// Tags ----------------------------------------------------------------------------------------

bool MessageReader::SetJunk(const MessageKey& key, bool on) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  if (m == nullptr) return false;
  if ((m->junkTag != 0) == on) return true;
  // The delete tag is saved before the classifier runs and is put back for a record in the
  // restored category, so junk tagging leaves its delete choice as it was.
  const bool restored = m->category == filter::category::kRestored;
  const int deleteTag = m->deleteTag;
  if (on) {
    classifier_.TagJunk(m, lock);
  } else {
    classifier_.UntagJunk(m, lock);
  }
  if ((m = Find(key)) == nullptr) return false;
  if (restored) m->deleteTag = deleteTag;
  Settled(*m);
  return true;
}

bool MessageReader::SetBlacklist(const MessageKey& key, bool on) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  if (m == nullptr) return false;
  // Blacklisting tags the record for deletion, clears the friend tag and adds the sender to the
  // reject list; clearing it undoes the tag and the listing. No classifier step runs, even when
  // the state is already as asked.
  m->junkBin = on ? 1 : 0;
  m->deleteTag = on ? 1 : 0;
  if (on) {
    m->friendTag = 0;
    filter::AddToReject(store_, m->fromAddress);
  } else {
    filter::RemoveReject(store_, m->fromAddress);
  }
  Settled(*m);
  return true;
}

bool MessageReader::SetFriend(const MessageKey& key, bool on) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  if (m == nullptr) return false;
  if ((m->friendTag != 0) == on) return true;
  const bool restored = m->category == filter::category::kRestored;
  classifier_.ToggleFriend(m, lock);
  if ((m = Find(key)) == nullptr) return false;
  if (on && restored) m->category = filter::category::kFriend;
  Settled(*m);
  return true;
}

bool MessageReader::SetDelete(const MessageKey& key, bool on) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  if (m == nullptr) return false;
  // Tagging also marks the record classified and clears restoredFlag, while untagging sets
  // restoredFlag.
  m->deleteTag = on ? 1 : 0;
  m->restoredFlag = on ? 0 : 1;
  if (on) m->classified = 1;
  Settled(*m);
  return true;
}

bool MessageReader::SetAccept(const MessageKey& key, bool on) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  if (m == nullptr) return false;
  if ((m->acceptTag != 0) != on) classifier_.ToggleAccept(m, lock);
  if ((m = Find(key)) != nullptr) Settled(*m);
  return true;
}

// Stepping ------------------------------------------------------------------------------------

std::optional<MessageKey> MessageReader::Next(const MessageKey& from, model::Bin bin,
                                              const std::function<bool()>& askToWrap) {
  // Searches for the first listed record the bin shows after `from`, and returns none when `from`
  // is not in the chain. When the search reaches the end, it asks askToWrap and, once allowed,
  // searches a single time more from the start.
  bool wrapped = false;
  bool fromStart = false;
  for (;;) {
    {
      auto lock = store_.Lock();
      model::ListStore::Chain& chain = store_.messages();
      auto it = chain.begin();
      if (!fromStart) {
        while (it != chain.end() && !HasKey(*it, from)) ++it;
        if (it == chain.end()) return std::nullopt;
        ++it;
      }
      for (; it != chain.end(); ++it)
        if (Listed(*it) && model::BinShows(bin, *it)) return KeyOf(*it);
      if (wrapped || chain.empty()) return std::nullopt;
    }
    // Asked without the lock: the question waits for a person.
    if (!askToWrap || !askToWrap()) return std::nullopt;
    wrapped = true;
    fromStart = true;
  }
}

std::optional<MessageKey> MessageReader::Previous(const MessageKey& from) {
  // Returns the last listed record before `from`, or, when there is none, the chain's last listed
  // record, wrapping without asking. Example: with listed A B C, `from` A gives C and `from` B
  // gives A.
  auto lock = store_.Lock();
  model::ListStore::Chain& chain = store_.messages();
  const model::MailMessage* before = nullptr;
  const model::MailMessage* last = nullptr;
  bool found = false;
  for (const model::MailMessage& m : chain) {
    if (HasKey(m, from)) {
      found = true;
      if (before != nullptr) break;
    }
    if (!Listed(m)) continue;
    if (!found) before = &m;
    last = &m;
  }
  if (!found) return std::nullopt;
  const model::MailMessage* previous = before != nullptr ? before : last;
  if (previous == nullptr) return std::nullopt;
  return KeyOf(*previous);
}

// Fetching whole --------------------------------------------------------------------------------

bool MessageReader::WantsWholeAtOpening(const MessageKey& key) {
  auto lock = store_.Lock();
  model::MailMessage* m = Find(key);
  // The whole message is wanted only for a chain record that has no attachment and is not nearly
  // whole webmail.
  return m != nullptr && !detached_ && !m->hasAttachment && !NearlyWholeWebmail(*m);
}

Retrieval MessageReader::RetrieveWhole(const MessageKey& key, MailDriver& driver, bool force,
                                       const std::function<bool()>& stop) {
  // Runs up to kRetrieveAttempts rounds. Each round hands a copy to the driver and waits until the
  // worker is idle, the record is seen on the server, or `stop` holds. It then splits the parts,
  // rebuilds the body and classifies the record again.
  if (detached_) return Retrieval::Complete;
  for (int attempt = 0; attempt < kRetrieveAttempts; ++attempt) {
    std::optional<model::MailMessage> copy;
    {
      auto lock = store_.Lock();
      model::MailMessage* m = Find(key);
      if (m == nullptr) return Retrieval::Gone;
      copy = *m;
      // With force, the first round zeroes bytesReceived, so a record that is already whole is
      // fetched again.
      if (force && attempt == 0) m->bytesReceived = 0;
      if (m->bytesReceived == m->size) return Retrieval::Complete;
      // Later rounds end once the record is whole or is nearly whole webmail.
      if (attempt > 0 && (!Incomplete(*m) || NearlyWholeWebmail(*m))) return Retrieval::Complete;
      // The copy keeps these flags' old values, so they can be put back when the driver takes
      // nothing.
      m->headersParsed = 0;
      m->contentDone = 0;
      m->classified = 0;
      m->seenOnServer = 0;
      m->checksum = 0;
    }
    if (driver.RetrieveWhole(*copy, true, false) == 0) {
      // Nothing was asked of the server: the record stays as it was.
      auto lock = store_.Lock();
      if (model::MailMessage* m = Find(key)) {
        m->bytesReceived = copy->bytesReceived;
        m->headersParsed = copy->headersParsed;
        m->contentDone = copy->contentDone;
        m->classified = copy->classified;
        m->seenOnServer = copy->seenOnServer;
        m->checksum = copy->checksum;
      }
      return Retrieval::Incomplete;
    }
    for (;;) {
      if (stop && stop()) return Retrieval::Cancelled;
      AccountWorker* worker = driver.FindWorker(copy->account);
      if (worker == nullptr || worker->idle()) break;
      {
        auto lock = store_.Lock();
        model::MailMessage* m = Find(key);
        if (m == nullptr) return Retrieval::Gone;
        if (m->seenOnServer) break;
      }
      // Each turn pumps events for up to 10 ms, so the window stays live during the wait.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(1);
    }
    auto lock = store_.Lock();
    model::MailMessage* m = Find(key);
    if (m == nullptr) return Retrieval::Gone;
    parse::SplitParts(*m);
    // The body is everything after the header text, and is empty when the raw text is no longer
    // than the headers.
    m->bodyText = m->rawText.size() > m->headerText.size() ? m->rawText.substr(m->headerText.size()) : std::string();
    // Classification runs until ClassifyStep returns 0 or the step cap is reached, finding the
    // record again after each step.
    for (int step = 0; step < kMaxClassifySteps && classifier_.ClassifyStep(m, lock) != 0; ++step)
      if ((m = Find(key)) == nullptr) return Retrieval::Gone;
    if (!Incomplete(*m)) return Retrieval::Complete;
    if (stop && stop()) return Retrieval::Cancelled;
  }
  return Retrieval::Incomplete;
}

bool MessageReader::WriteIpLog() {
  auto lock = store_.Lock();
  return filter::WriteIpLog(store_);
}

}  // namespace sorvane::app
