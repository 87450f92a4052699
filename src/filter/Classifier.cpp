/*
 * Carries out the marking helpers and the classification engine. ClassifyStep runs one call of
 * Step, which does the next stage a message still lacks: parse headers, spot a restored message,
 * analyse the body, run the content tests, then ask the blocklists. Each stage returns Stop when
 * more stages remain or Finish, after which Finish sets every done flag. The user's tags change
 * flags and lists, teach the learning filter through Teach, then run TagStep, which never queries
 * blocklists. The caller holds the store lock throughout; only BlocklistStep lets it go, and
 * chainGeneration tells whether the chain was cleared meanwhile.
 */
#include "filter/Classifier.h"

#include "common/TextUtil.h"
#include "filter/Heuristics.h"
#include "filter/Lists.h"
#include "filter/MessageCategory.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/HtmlToText.h"

namespace sorvane::filter {

using model::ListStore;
using model::MailMessage;

namespace {

// A header holding this text makes Step file the message as restored, and a restored message's
// delete tag can no longer be set by SetDeleteTag.
constexpr const char* kRestoredMark = "Restored: by Sorvane";

// Does nothing when there is no store or no status sink.
void SetStatusLine(ListStore* store, const std::string& text) {
  if (store != nullptr && store->status != nullptr) store->status->SetStatusLine(text);
}

}  // namespace

// Marking and learning ---------------------------------------------------------

void MarkJunk(ListStore& store, MailMessage& message, const std::string& category) {
  // `keepFlag` is set by UntagJunk, so mail the user called good is skipped entirely, checksum
  // learning included.
  if (message.keepFlag) return;
  // The first category wins: ContentTests sets kImage before calling Spam, and that category stays
  // instead of becoming kSpam.
  if (message.category.empty()) message.category = category;
  SetDeleteTag(&message, 1);
  message.junkBin = 1;
  message.junkTag = 1;
  // A message caught by a listed link does not add its checksum to the list.
  if (category == category::kUrl) return;
  AddChecksum(store, message.checksum, message.fromAddress, message.subject, "");
}

void SetDeleteTag(MailMessage* message, int on) {
  if (message == nullptr) return;
  // Clearing always works; setting is refused for a restored message.
  if (on == 0) {
    message->deleteTag = 0;
  } else if (!message->restoredFlag) {
    message->deleteTag = 1;
  }
}

void UnJunk(ListStore& store, MailMessage& message) {
  // The sender and links are copied first, so the later list calls and the loop use the values as
  // they were before any list changed.
  const std::string from = message.fromAddress;
  RemoveChecksum(store, message.checksum);
  RemoveReject(store, from);
  AddWhite(store, from);
  message.category.clear();
  message.junkTag = 0;
  message.deleteTag = 0;
  message.junkBin = 0;
  const std::vector<model::AddressEntry> urls = message.urls;
  for (const model::AddressEntry& url : urls) RemoveUrl(store, url.text);
  RemoveReject(store, from);
}

// Unlike UnJunk, this does not whitelist the sender and leaves the category as it is.
void Classifier::ForgetJunkLearning(MailMessage& message) {
  message.junkTag = 0;
  message.deleteTag = 0;
  message.junkBin = 0;
  RemoveReject(store_, message.fromAddress);
  RemoveChecksum(store_, message.checksum);
  const std::vector<model::AddressEntry> urls = message.urls;
  for (const model::AddressEntry& url : urls) RemoveUrl(store_, url.text);
}

void Classifier::Teach(MailMessage& message, MailLearning::Lesson lesson) {
  // Without a learning service nothing is taught and the analysis is not rebuilt.
  if (services_.learning == nullptr) return;
  // A judged message has let go of its decoded parts: the lesson needs them.
  const bool released = message.analysisReleased != 0;
  if (released) AnalyzeBody(message);
  services_.learning->Teach(message, lesson);
  // Released again so the message ends in the state it started in.
  if (released) parse::ReleaseBodyAnalysis(message);
}

// Walks the whole chain, so the cost grows with the number of stored messages.
std::unordered_set<std::string> Classifier::GoodMailLinks(const MailMessage& except) {
  std::unordered_set<std::string> links;
  for (MailMessage& message : store_.messages()) {
    if (&message == &except) continue;
    // Only accepted mail, friends' mail and whitelisted mail counts as good.
    if (!message.acceptTag && !message.friendTag && message.category != category::kWhitelisted) continue;
    const std::vector<std::string>& keys = NormalisedUrls(message);
    links.insert(keys.begin(), keys.end());
  }
  return links;
}

void Classifier::TeachJunk(MailMessage& message, const std::string& category) {
  // MarkJunk may do nothing for a `keepFlag` message, but the sender, links and relays below are
  // still handled.
  MarkJunk(store_, message, category);
  const std::string from = message.fromAddress;
  RemoveWhite(store_, from);
  AddToReject(store_, from);
  // Spam sent to a mailing list carries the list's own links: a link that
  // the user's good mail holds too would junk the whole list.
  const std::unordered_set<std::string> goodLinks = GoodMailLinks(message);
  const std::vector<model::AddressEntry> urls = message.urls;
  const std::vector<std::string> keys = NormalisedUrls(message);
  // Links and their normalised keys are paired by index; the loop stops at the shorter of the two
  // lists.
  for (size_t i = 0; i < urls.size() && i < keys.size(); ++i) {
    // A link counts as good if good mail in the chain holds it or the learning filter has seen it
    // in good mail.
    const bool inGoodMail =
        goodLinks.count(keys[i]) != 0 || (services_.learning != nullptr && services_.learning->InGoodMail(keys[i]));
    if (!inGoodMail) AddUrl(store_, urls[i].text, true);
  }
  // Only relays that already have an entry in `ipStats` are counted.
  for (const model::AddressEntry& relay : message.relayIps) {
    auto stat = store_.ipStats.find(relay.text);
    if (stat != store_.ipStats.end()) ++stat->second.junkCount;
  }
  Teach(message, MailLearning::Lesson::Junk);
}

void Classifier::TagJunk(MailMessage* message, std::unique_lock<std::mutex>& lock) {
  if (message == nullptr) return;
  message->junkTag = 1;
  message->deleteTag = 1;
  message->junkBin = 1;
  // `keepFlag` is cleared first, otherwise the MarkJunk inside TeachJunk would skip the message.
  message->keepFlag = 0;
  message->friendTag = 0;
  RemoveFriend(store_, message->fromAddress);
  AddToReject(store_, message->fromAddress);
  TeachJunk(*message, category::kJunk);
  TagStep(message, lock);
}

void Classifier::UntagJunk(MailMessage* message, std::unique_lock<std::mutex>& lock) {
  if (message == nullptr) return;
  // Untagged junk is never junked again automatically.
  message->keepFlag = 1;
  UnJunk(store_, *message);
  Teach(*message, MailLearning::Lesson::Good);
  TagStep(message, lock);
}

void Classifier::ToggleJunk(MailMessage* message, std::unique_lock<std::mutex>& lock) {
  if (message == nullptr) return;
  // The choice follows `junkTag` alone, not the category.
  if (message->junkTag)
    UntagJunk(message, lock);
  else
    TagJunk(message, lock);
}

// Takes no lock and runs no step; the message itself is not marked junk here.
void Classifier::BlacklistSender(MailMessage* message, bool wholeDomain) {
  if (message == nullptr) return;
  AddToReject(store_, wholeDomain ? DomainPattern(message->fromAddress) : message->fromAddress);
  Teach(*message, MailLearning::Lesson::Junk);
}

void Classifier::ToggleAccept(MailMessage* message, std::unique_lock<std::mutex>& lock) {
  if (message == nullptr) return;
  if (!message->acceptTag) {
    message->acceptTag = 1;
    // Accepting clears the junk flags and takes the sender, checksum and links off the lists
    // before the category is set.
    ForgetJunkLearning(*message);
    message->category = category::kAccepted;
    Teach(*message, MailLearning::Lesson::Good);
  } else {
    message->acceptTag = 0;
    // Removing the tag clears the category only if it is still the one the accept set, so a
    // category set afterwards survives.
    if (message->category == category::kAccepted) message->category.clear();
    Teach(*message, MailLearning::Lesson::Forget);
  }
  store_.UpdateStatus(*message);
  TagStep(message, lock);
}

void Classifier::ToggleFriend(MailMessage* message, std::unique_lock<std::mutex>& lock) {
  if (message == nullptr) return;
  if (!message->friendTag) {
    message->friendTag = 1;
    ForgetJunkLearning(*message);
    AddFriend(store_, message->fromAddress);
    Teach(*message, MailLearning::Lesson::Good);
  } else {
    message->friendTag = 0;
    RemoveFriend(store_, message->fromAddress);
    Teach(*message, MailLearning::Lesson::Forget);
  }
  // Cleared both when setting and when removing the tag.
  message->category.clear();
  store_.UpdateStatus(*message);
  TagStep(message, lock);
}

// The engine ------------------------------------------------------------------------------

int Classifier::ClassifyStep(MailMessage* message, std::unique_lock<std::mutex>& lock, Blocklists blocklists) {
  // Returns 0 (nothing done) for a missing message, one without headers or a withdrawn one.
  if (message == nullptr || !message->hasHeaders || message->withdrawn) return 0;
  if (message->classified && message->contentDone) return 0;
  // Content done but not yet classified means only the blocklist stage is left.
  const bool blocklistStep = message->contentDone && !message->classified;
  // A tag's step (Leave) leaves that stage to the classification thread and reports nothing done.
  if (blocklistStep && !message->dnsblDone && blocklists == Blocklists::Leave) return 0;
  // Taken before Step, which may let the lock go.
  const unsigned generation = store_.chainGeneration();
  message->busy = 1;
  SetStatusLine(&store_,
                common::Format(blocklistStep ? "Checking DNSBL for %d" : "Processing Message %d", message->number));
  Outcome outcome = Step(*message, lock);
  // A clear of the whole chain while the lock was let go took the record.
  if (store_.chainGeneration() != generation) return 1;
  if (outcome == Outcome::Finish) Finish(*message);
  message->busy = 0;
  SetStatusLine(&store_, "");
  return 1;
}

// Sets all three done flags together, so ClassifyStep reports nothing left for this message from
// then on.
void Classifier::Finish(MailMessage& message) {
  message.contentDone = 1;
  message.classified = 1;
  message.dnsblDone = 1;
  if (store_.status != nullptr) store_.status->SetListChanged();
}

// Each call does one stage. A new message: call 1 parses headers (Stop), call 2 analyses the body
// (Stop), call 3 runs the content tests, and if none fires ContentPassed returns Stop, call 4 runs
// the blocklist step (Finish).
Classifier::Outcome Classifier::Step(MailMessage& message, std::unique_lock<std::mutex>& lock) {
  if (!message.headersParsed) {
    parse::ParseHeaders(message);
    message.headersParsed = 1;
    return Outcome::Stop;
  }
  // A category already set by anything else (a rule, the user) keeps the message from being taken
  // as restored.
  if (message.headerText.find(kRestoredMark) != std::string::npos &&
      (message.category.empty() || message.category == category::kRestored)) {
    message.category = category::kRestored;
    message.restoredFlag = 1;
    message.dnsblDone = 1;
    return Outcome::Finish;
  }
  // A checksum of 0 means the body was not analysed yet; AnalyzeBody never leaves it 0, so this
  // stage runs once.
  if (message.checksum == 0) {
    AnalyzeBody(message);
    return Outcome::Stop;
  }
  // Content done but blocklists not asked: only the blocklist step remains.
  if (message.contentDone && !message.dnsblDone) return BlocklistStep(message, lock);
  // Tested again (a list changed): the analysis released last time comes back the same.
  if (message.analysisReleased) AnalyzeBody(message);
  const Outcome outcome = ContentTests(message);
  // Nothing after the content tests reads the parts and texts of the analysis.
  parse::ReleaseBodyAnalysis(message);
  return outcome;
}

void Classifier::AnalyzeBody(MailMessage& message) {
  parse::AnalyzeBody(message);
  message.urlKeys.clear();
  // 0 becomes -1 so that Step's "not analysed" test does not fire again for a body that yields a
  // zero checksum.
  if (message.checksum == 0) message.checksum = -1;
  store_.NoteChecksum(message);
}

Classifier::Outcome Classifier::BlocklistStep(MailMessage& message, std::unique_lock<std::mutex>& lock) {
  // Set first, so even the early Finish below counts the blocklists as asked.
  message.dnsblDone = 1;
  if (message.friendTag || message.acceptTag || services_.dnsbl == nullptr)
    return Outcome::Finish;
  std::vector<std::string> relays;
  // The relays are copied while the lock is held; the queries run on the copy after the lock is
  // let go.
  for (const model::AddressEntry& relay : message.relayIps) relays.push_back(relay.text);
  const unsigned generation = store_.chainGeneration();
  bool listed = false;
  // A query may wait for seconds: the store is let go meanwhile; `busy`
  // keeps the record alive.
  lock.unlock();
  for (const std::string& ip : relays) {
    // The first relay with a positive answer ends the queries; the rest are not asked.
    if (services_.dnsbl->DnsblCheck(ip) > 0) {
      listed = true;
      break;
    }
  }
  lock.lock();
  // The chain was cleared while unlocked: the message is not touched again.
  if (store_.chainGeneration() != generation) return Outcome::Stop;
  if (listed) {
    // A reason already set is kept; only an empty one becomes "DNSBL".
    if (message.reason.empty()) message.reason = "DNSBL";
    MarkJunk(store_, message, category::kDnsbl);
  }
  return Outcome::Finish;
}

Classifier::Outcome Classifier::Spam(MailMessage& message, const std::string& reason) {
  // Unlike the other tests, the reason given always replaces an earlier one.
  message.reason = reason;
  MarkJunk(store_, message, category::kSpam);
  return Outcome::Finish;
}

Classifier::Outcome Classifier::ContentTests(MailMessage& message) {
  // Stays -1 when the learning filter is untrained.
  message.learnedScore = -1;
  // Attachment checks are skipped for restored mail.
  if (!message.restoredFlag) {
    for (const model::MimePart& part : message.parts) {
      int risk = AttachmentRisk(part.name);
      // Risk 1 changes the category and delete tag only: no junk flags and no checksum are
      // learned.
      if (risk == 1) {
        // A virus is tagged for deletion, not learned from.
        message.category = category::kVirus;
        SetDeleteTag(&message, 1);
        return Outcome::Finish;
      }
      if (risk == 2) {
        if (message.reason.empty()) message.reason = "IMG2";
        message.category = category::kImage;
        MarkJunk(store_, message, category::kImage);
        return Outcome::Finish;
      }
    }
  }
  if (!message.rulesDone) {
    // Marked before the lookup, so the rules are tried once per message even when it is tested
    // again.
    message.rulesDone = 1;
    if (services_.rules != nullptr) {
      if (std::optional<RuleVerdict> verdict = services_.rules->FirstMatch(message)) {
        message.category = verdict->category;
        if (verdict->action == RuleVerdict::Action::Accept) message.acceptTag = 1;
        if (verdict->action == RuleVerdict::Action::Delete) message.deleteTag = 1;
        // A colour of 0 keeps the message's current colour.
        if (verdict->colour != 0) message.colour = verdict->colour;
        return Outcome::Finish;
      }
    }
  }

  // LookupSender answers 1 for a friend, 2 for a rejected sender and 3 for a whitelisted one;
  // anything else falls to the tests below.
  switch (store_.LookupSender(message.fromAddress)) {
    case 1:
      message.category = category::kFriend;
      message.friendTag = 1;
      LearnGoodOnce(message);
      return Outcome::Finish;
    case 2:
      if (message.reason.empty()) message.reason = "Blacklisted";
      MarkJunk(store_, message, category::kBlacklisted);
      return Outcome::Finish;
    case 3:
      message.category = category::kWhitelisted;
      LearnGoodOnce(message);
      return Outcome::Finish;
    default:
      // The sender is no longer a friend: a friend tag and category left from earlier are dropped.
      if (message.friendTag) {
        message.friendTag = 0;
        if (message.category == category::kFriend) message.category.clear();
      }
  }

  // The learning filter, once trained, decides junk by itself; mail it finds
  // good skips the guesses below (only a listed checksum still counts).
  const LearnedVerdict learned = services_.learning != nullptr ? services_.learning->Judge(message) : LearnedVerdict{};
  if (learned.kind != LearnedVerdict::Kind::Untrained) message.learnedScore = learned.score;
  if (learned.kind == LearnedVerdict::Kind::Junk) return Spam(message, common::Format("Learned (%.2f)", learned.score));
  const bool learnedGood = learned.kind == LearnedVerdict::Kind::Good;

  // Good mail by the learning filter skips the address and link tests, but the listed-checksum
  // test still runs.
  if (!learnedGood && SuspiciousAddress(message.fromAddress)) {
    if (message.reason.empty()) message.reason = "Suspicious Address";
    MarkJunk(store_, message, category::kSpam);
    return Outcome::Finish;
  }
  for (const model::AddressEntry& url : message.urls) {
    if (learnedGood) break;
    if (IsListedUrl(store_, url.text)) {
      message.reason = common::Format("URL: '%s'", url.text.c_str());
      MarkJunk(store_, message, category::kUrl);
      return Outcome::Finish;
    }
  }
  // A message already tagged junk is not marked again for its checksum.
  if (IsListedChecksum(store_, message.checksum) != nullptr && !message.junkTag) {
    message.reason = "Tagged";
    MarkJunk(store_, message, category::kTagged);
    return Outcome::Finish;
  }
  // Good mail by the learning filter passes before the heuristic guesses.
  if (learnedGood) return ContentPassed(message);
  if (ShortLineFormat(message.workText)) return Spam(message, "Text Format");

  // Uppercased once for both the punctuation test and the dictionaries.
  const std::string subject = common::ToUpper(message.subject);
  if (LettersPunct(subject)) return Spam(message, "Letters/Punct (subj)");
  if (services_.dictionaries != nullptr) {
    if (auto word = services_.dictionaries->ScoreText(subject))
      return Spam(message, common::Format("Dict: '%s' (Subject)", word->c_str()));
  }
  // Any named part makes the body punctuation test skip the message.
  bool namedPart = false;
  for (const model::MimePart& part : message.parts) namedPart = namedPart || !part.name.empty();
  const std::string body = common::ToUpper(message.workText);
  if (!namedPart && LettersPunct(body)) return Spam(message, "Letters/Punct");
  if (services_.dictionaries != nullptr) {
    if (auto word = services_.dictionaries->ScoreText(body))
      return Spam(message, common::Format("Dict: '%s'", word->c_str()));
  }
  if (EmbeddedDigit(message.subject)) return Spam(message, "Numbers (subject)");
  for (const model::MimePart& part : message.parts) {
    parse::HtmlText converted = parse::HtmlToText(part.text);
    // The category is set before Spam, so MarkJunk keeps kImage rather than kSpam.
    if (converted.imageFound) {
      message.category = category::kImage;
      return Spam(message, "Image");
    }
    // The number test is skipped for named parts and for text containing "NextPart" or "SMTP".
    if (converted.text.find("NextPart") == std::string::npos && converted.text.find("SMTP") == std::string::npos &&
        part.name.empty() && EmbeddedDigit(converted.text))
      return Spam(message, "Numbers (part)");
  }

  return ContentPassed(message);
}

Classifier::Outcome Classifier::ContentPassed(MailMessage& message) {
  message.contentDone = 1;
  // Finish when the blocklists were already asked (a re-test after a list change); otherwise Stop,
  // so the blocklist step comes next.
  return message.dnsblDone ? Outcome::Finish : Outcome::Stop;
}

void Classifier::LearnGoodOnce(const MailMessage& message) {
  // Taught only when the filter holds no lesson for the message yet, so repeated re-tests count it
  // once.
  if (services_.learning != nullptr && services_.learning->LessonOf(message) == MailLearning::Lesson::Forget)
    services_.learning->Teach(message, MailLearning::Lesson::Good);
}

}  // namespace sorvane::filter
