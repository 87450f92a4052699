/*
 * Drives the Classifier through fakes: a dictionary that fires on one word, a blocklist that
 * answers from a set and records each IP asked, rules that match a subject marker, and learning
 * filters that record lessons. The ClassifierTest fixture builds a ListStore with one account and
 * holds the store's lock for the whole test. That lock is passed to every ClassifyStep and tag
 * call. Tests add fetched messages, step them until ClassifyStep returns 0, then check the
 * message's category, reason and tags and what the store's sender, checksum and URL lists learned.
 * LearnedClassifierTest adds a learning filter whose verdicts are set by subject markers.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "filter/Classifier.h"
#include "filter/Lists.h"
#include "parse/UrlNormalizer.h"
#include "support/FetchedMessage.h"
#include "support/RecordingSinks.h"

namespace sorvane::filter {
namespace {

using model::MailMessage;

// Dictionaries that fire on one word.
class OneWordDictionary : public WordDictionaries {
 public:
  explicit OneWordDictionary(std::string word) : word_(std::move(word)) {}
  // The classifier hands over upper-case text, so the word must be upper case too, as "MIRACLE"
  // is. The word itself is returned as the match, which is what the "Dict: 'MIRACLE'" reasons
  // show.
  std::optional<std::string> ScoreText(std::string_view upperText) override {
    if (upperText.find(word_) == std::string_view::npos) return std::nullopt;
    return word_;
  }

 private:
  std::string word_;
};

class FakeBlocklist : public BlocklistCheck {
 public:
  // Records every query so tests can check whether and when the blocklist step ran; a listed IP
  // answers 1 and any other answers 0.
  int DnsblCheck(const std::string& ip) override {
    asked.push_back(ip);
    return listed.count(ip) ? 1 : 0;
  }
  std::set<std::string> listed;
  std::vector<std::string> asked;
};

class FakeRules : public CustomRules {
 public:
  // Counts each call so a test can check that a message's rules run once. Any subject holding
  // "[rule]" gets an Accept verdict in category Newsletter.
  std::optional<RuleVerdict> FirstMatch(const MailMessage& message) override {
    ++evaluated;
    if (message.subject.find("[rule]") == std::string::npos) return std::nullopt;
    return RuleVerdict{"Newsletter", RuleVerdict::Action::Accept, 0x112233};
  }
  int evaluated = 0;
};

std::string Message(const std::string& from, const std::string& subject, const std::string& body,
                    const std::string& extraHeaders = "") {
  return "Received: from relay ([192.0.2.7]) by mx.example.org\n"
         "From: " +
         from + "\nTo: me@example.org\nSubject: " + subject + "\nMessage-ID: <" + subject + "@example.net>\n" +
         extraHeaders + "\n" + body;
}

class ClassifierTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so store exists before its lock is taken, and the
  // fakes exist before classifier takes their addresses.
  ClassifierTest() : lock(store.Lock()), classifier(store, FilterServices{&dictionary, &rules, &blocklist}) {
    store.status = &status;
    store.accounts.push_back({"me@example.org", "Home", "me", "pop.example.org", "pw"});
  }

  MailMessage& Add(const std::string& uid, const std::string& text) {
    return test::AddFetchedMessage(store, uid, text);
  }

  // Steps until the engine has nothing more to do for the message.
  int Classify(MailMessage& message) {
    int steps = 0;
    while (classifier.ClassifyStep(&message, lock) != 0 && steps < 50) ++steps;
    return steps;
  }

  model::ListStore store;
  std::unique_lock<std::mutex> lock;
  test::RecordingStatus status;
  OneWordDictionary dictionary{"MIRACLE"};
  FakeBlocklist blocklist;
  FakeRules rules;
  Classifier classifier;
};

// Each case is decided by one test of the sequence. A .exe attachment gives Virus with a delete
// tag but no junk tag. Spam and IMG verdicts set both tags, and Restored or a rule verdict sets
// neither.
TEST_F(ClassifierTest, EachTestOfTheSequence) {
  struct Case {
    const char* name;
    std::string text;
    const char* category;
    const char* reason;
    bool junk;
    bool deleteTag;
  };
  const Case cases[] = {
      {"clean", Message("Ann Lee <ann.lee@example.com>", "Lunch on Friday", "See you at noon.\n"), "", "", false,
       false},
      {"virus",
       Message("Bob Ray <bob.ray@example.com>", "Invoice",
               "--b\nContent-Type: application/octet-stream; name=\"setup.exe\"\n"
               "Content-Disposition: attachment; filename=\"setup.exe\"\nContent-Transfer-Encoding: "
               "base64\n\nTVqQAAMA\n--b--\n",
               "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n"),
       "Virus", "", false, true},
      {"suspicious-address", Message("x <bcdfgh@example.com>", "Hello", "Hi there.\n"), "Spam", "Suspicious Address",
       true, true},
      {"letters-subject", Message("Lee <lee.subject@example.com>", "F R E E M O N E Y", "Hi.\n"), "Spam",
       "Letters/Punct (subj)", true, true},
      {"dictionary-subject", Message("Mae <mae.dict@example.com>", "A miracle cure", "Hi.\n"), "Spam",
       "Dict: 'MIRACLE' (Subject)", true, true},
      {"dictionary-body", Message("Ned <ned.body@example.com>", "Hello", "This miracle works.\n"), "Spam",
       "Dict: 'MIRACLE'", true, true},
      {"numbers-subject", Message("Oda <oda.numbers@example.com>", "Cheap V1agra", "Hi.\n"), "Spam",
       "Numbers (subject)", true, true},
      {"image",
       Message("Pia <pia.image@example.com>", "Look", "<html><body><img src=\"x.png\"></body></html>\n",
               "Content-Type: text/html\n"),
       "IMG", "Image", true, true},
      {"restored", Message("Quinn <quinn.back@example.com>", "Back", "Hi.\n", "Restored: by Sorvane\n"), "Restored", "",
       false, false},
      {"rule", Message("Ray <ray.rule@example.com>", "[rule] weekly", "Hi.\n"), "Newsletter", "", false, false},
  };
  // Each case has its own sender and body: a junk verdict rejects the sender
  // and learns the body's checksum.
  int n = 0;
  for (const Case& c : cases) {
    // Appending the case name gives every body its own checksum, so a checksum learned from one
    // junk case cannot tag a later case as a copy.
    MailMessage& m = Add("u" + std::to_string(n++), c.text + "Case " + c.name + "\n");
    Classify(m);
    EXPECT_EQ(m.category, c.category) << c.name;
    EXPECT_EQ(m.reason, c.reason) << c.name;
    EXPECT_EQ(m.junkTag != 0, c.junk) << c.name;
    EXPECT_EQ(m.deleteTag != 0, c.deleteTag) << c.name;
    // Whatever the verdict, every case must end classified and no longer busy.
    EXPECT_EQ(m.classified, 1) << c.name;
    EXPECT_EQ(m.busy, 0) << c.name;
  }
}

// A whitelisted sender is expected to skip both the content tests and the blocklist query. The
// category ends as "-" even though the subject and body would fire the letters, dictionary and
// number tests for another sender.
TEST_F(ClassifierTest, WhitelistedSenderSkipsTheContentTests) {
  AddWhite(store, "pat.doe@example.com");
  MailMessage& m = Add("u1", Message("Pat Doe <pat.doe@example.com>", "F R E E M O N E Y", "miracle V1agra\n"));
  Classify(m);
  EXPECT_EQ(m.category, "-");
  EXPECT_EQ(m.junkTag, 0);
  EXPECT_TRUE(blocklist.asked.empty());
}

// A verdict the engine reaches by itself marks its own message and catches
// exact copies; it lists neither the sender nor the links, or one guess on a
// mailing-list message would spread through the whole list.
TEST_F(ClassifierTest, AGuessMarksItsMessageAndTeachesOnlyItsChecksum) {
  MailMessage& other = Add("u1", Message("Pat Doe <pat.doe@example.com>", "Hello again", "Plain.\n"));
  Classify(other);
  const std::string body = "Visit http://www.spam.example/buy/now.html\n";
  MailMessage& junk = Add("u2", Message("Pat Doe <pat.doe@example.com>", "A miracle", body));
  Classify(junk);
  EXPECT_EQ(junk.category, "Spam");
  EXPECT_EQ(junk.junkTag, 1);
  // The guess leaves the sender's lookup at 0, as for a sender never tagged, and adds no link to
  // urlList. The earlier clean message from the same sender stays untouched.
  EXPECT_EQ(store.LookupSender("pat.doe@example.com"), 0);
  EXPECT_EQ(other.category, "");
  EXPECT_EQ(other.junkTag, 0);
  EXPECT_TRUE(store.urlList.empty());
  EXPECT_NE(IsListedChecksum(store, junk.checksum), nullptr);

  // Another sender with the same body is caught by the learned checksum as Tagged. That verdict
  // also leaves its own sender's lookup at 0.
  MailMessage& copy = Add("u3", Message("Kim Ode <kim.ode@example.net>", "Same thing", body));
  Classify(copy);
  EXPECT_EQ(copy.category, "Tagged");
  EXPECT_EQ(store.LookupSender("kim.ode@example.net"), 0);
}

TEST_F(ClassifierTest, TheJunkTagTeachesTheSenderAndTheLinksNotInGoodMail) {
  MailMessage& later = Add("u1", Message("Pat Doe <pat.doe@example.com>", "Hello again", "Plain.\n"));
  MailMessage& good = Add("u2", Message("Ann Lee <ann.lee@example.com>", "List digest",
                                         "Unsubscribe: http://lists.example.org/listinfo/users\n"));
  MailMessage& junk = Add("u3", Message("Pat Doe <pat.doe@example.com>", "A miracle",
                                         "Visit http://www.spam.example/buy/now.html\n"
                                         "Unsubscribe: http://lists.example.org/listinfo/users\n"));
  for (MailMessage* m : {&later, &good, &junk}) Classify(*m);
  // The digest is accepted before the junk is tagged, so the unsubscribe link the two share
  // already belongs to accepted mail when TagJunk lists links.
  classifier.ToggleAccept(&good, lock);
  ASSERT_EQ(junk.category, "Spam");
  ASSERT_EQ(later.junkTag, 0);

  // A manual tag, unlike a guess, rejects the sender: its lookup becomes 2. The earlier clean
  // message from that sender turns Blacklisted and junk-tagged.
  classifier.TagJunk(&junk, lock);
  EXPECT_EQ(junk.junkTag, 1);
  EXPECT_EQ(junk.deleteTag, 1);
  EXPECT_EQ(store.LookupSender("pat.doe@example.com"), 2);
  EXPECT_EQ(later.category, "Blacklisted");
  EXPECT_EQ(later.junkTag, 1);
  EXPECT_TRUE(IsListedUrl(store, "http://spam.example/buy/other.html"));
  // The link the accepted message shares stays off the list.
  EXPECT_FALSE(IsListedUrl(store, "http://lists.example.org/listinfo/users"));
  EXPECT_EQ(good.junkTag, 0);

  // A new message with the listed link from someone else is caught by it,
  // and that verdict teaches nothing about its sender.
  MailMessage& linked =
      Add("u4", Message("Kim Ode <kim.ode@example.net>", "Hi", "Go to http://spam.example/buy/x.html today\n"));
  Classify(linked);
  // The reason quotes the new message's own link, not the listed one it matched.
  EXPECT_EQ(linked.category, "URL");
  EXPECT_EQ(linked.reason, "URL: 'http://spam.example/buy/x.html'");
  EXPECT_EQ(store.LookupSender("kim.ode@example.net"), 0);

  // Untagging undoes it and protects the message.
  classifier.ToggleJunk(&junk, lock);
  // Untagging sets keepFlag and moves the sender's lookup to 3, and the link listed by the tag is
  // removed again.
  EXPECT_EQ(junk.junkTag, 0);
  EXPECT_EQ(junk.keepFlag, 1);
  EXPECT_EQ(store.LookupSender("pat.doe@example.com"), 3);
  EXPECT_FALSE(IsListedUrl(store, "http://spam.example/buy/other.html"));
}

// Records what the tags teach, and says which links good mail holds.
class RecordingLearning : public MailLearning {
 public:
  // Counts lessons given while workText is empty. The test expects none, so a tag on a judged
  // message must rebuild its decoded text before teaching.
  void Teach(const MailMessage& message, Lesson lesson) override {
    lessons.emplace_back(message.uid, lesson);
    // A lesson is learned from the decoded text, which a judged message has let go.
    if (message.workText.empty()) ++taughtWithoutText;
  }
  Lesson LessonOf(const MailMessage& message) override {
    // Walks from the newest entry, so the latest lesson for a uid wins; a uid never taught gives
    // Forget.
    for (auto it = lessons.rbegin(); it != lessons.rend(); ++it)
      if (it->first == message.uid) return it->second;
    return Lesson::Forget;
  }
  LearnedVerdict Judge(const MailMessage&) override { return {}; }
  bool InGoodMail(const std::string& url) override { return goodLinks.count(url) != 0; }
  std::vector<std::pair<std::string, Lesson>> lessons;
  std::set<std::string> goodLinks;
  int taughtWithoutText = 0;
};

TEST_F(ClassifierTest, EachTagTeachesTheLearningFilterAndNoGuessDoes) {
  using Lesson = MailLearning::Lesson;
  RecordingLearning learning;
  // Stored in its NormalizeUrl form; TagJunk is expected to leave this link off the URL list
  // because good mail holds it.
  learning.goodLinks.insert(parse::NormalizeUrl("http://lists.example.org/listinfo/users"));
  Classifier taught(store, FilterServices{&dictionary, &rules, &blocklist, &learning});
  MailMessage& m = Add("u1", Message("Pat Doe <pat.doe@example.com>", "A miracle",
                                     "http://lists.example.org/listinfo/users http://spam.example/x\n"));
  while (taught.ClassifyStep(&m, lock) != 0) {
  }
  ASSERT_EQ(m.category, "Spam");
  // The classifier reached Spam by itself, and such a guess must teach the learning filter
  // nothing.
  EXPECT_TRUE(learning.lessons.empty());

  taught.TagJunk(&m, lock);
  EXPECT_TRUE(IsListedUrl(store, "http://spam.example/x"));
  EXPECT_FALSE(IsListedUrl(store, "http://lists.example.org/listinfo/users"));
  taught.UntagJunk(&m, lock);
  taught.ToggleAccept(&m, lock);
  taught.ToggleAccept(&m, lock);
  taught.ToggleFriend(&m, lock);
  taught.ToggleFriend(&m, lock);
  taught.BlacklistSender(&m, true);
  EXPECT_EQ(store.LookupSender("someone@example.com"), 2);
  // One lesson per call, in order: TagJunk teaches Junk and UntagJunk teaches Good. Each toggle
  // teaches Good when it turns on and Forget when it turns off, and BlacklistSender teaches Junk.
  const std::vector<std::pair<std::string, Lesson>> expected = {
      {"u1", Lesson::Junk}, {"u1", Lesson::Good},   {"u1", Lesson::Good},
      {"u1", Lesson::Forget}, {"u1", Lesson::Good}, {"u1", Lesson::Forget}, {"u1", Lesson::Junk}};
  EXPECT_EQ(learning.lessons, expected);
  EXPECT_EQ(learning.taughtWithoutText, 0);
}

TEST_F(ClassifierTest, ListedChecksumTagsAMessage) {
  MailMessage& first = Add("u1", Message("Ann Lee <ann.lee@example.com>", "Offer",
                                         "Same body\nsecond line\nthird line\nfourth\nfifth\nsixth\n"));
  Classify(first);
  // The body is long enough to give a real checksum, neither 0 nor -1. Adding that checksum to the
  // store then resets classified, so the second pass tags the message.
  ASSERT_NE(first.checksum, 0);
  ASSERT_NE(first.checksum, -1);
  AddChecksum(store, first.checksum, "someone@example.net", "Offer", "");
  EXPECT_EQ(first.classified, 0);  // looked at again
  Classify(first);
  EXPECT_EQ(first.category, "Tagged");
  EXPECT_EQ(first.reason, "Tagged");
}

TEST_F(ClassifierTest, BlocklistStepComesAfterTheContentTestsAndNeverForFriends) {
  blocklist.listed.insert("192.0.2.7");
  MailMessage& m = Add("u1", Message("Ann Lee <ann.lee@example.com>", "Hello", "Plain.\n"));
  // Parse, analyse, content tests: nothing fired, not yet classified.
  classifier.ClassifyStep(&m, lock);
  classifier.ClassifyStep(&m, lock);
  classifier.ClassifyStep(&m, lock);
  EXPECT_EQ(m.contentDone, 1);
  EXPECT_EQ(m.classified, 0);
  EXPECT_TRUE(blocklist.asked.empty());
  // While only the first three steps have run, the last status line stays empty.
  EXPECT_EQ(status.statusLines().back(), "");
  classifier.ClassifyStep(&m, lock);
  // The fourth step queries the blocklist only with the relay IP from the Received header.
  EXPECT_EQ(blocklist.asked, std::vector<std::string>{"192.0.2.7"});
  EXPECT_EQ(m.category, "DNSBL");
  EXPECT_EQ(m.reason, "DNSBL");
  EXPECT_EQ(m.classified, 1);
  // Once the message is classified, another step has nothing to do and returns 0.
  EXPECT_EQ(classifier.ClassifyStep(&m, lock), 0);

  blocklist.asked.clear();
  AddFriend(store, "bo.friend@example.com");
  MailMessage& pal = Add("u2", Message("Bo <bo.friend@example.com>", "Hi", "Plain.\n"));
  // A friend's message ends as Friend without any blocklist query.
  Classify(pal);
  EXPECT_EQ(pal.category, "Friend");
  EXPECT_TRUE(blocklist.asked.empty());
}

// Tags come from the window's thread: a blocklist query may wait for
// seconds, so a tag leaves that step to the classification thread.
TEST_F(ClassifierTest, ATagNeverAsksTheBlocklists) {
  blocklist.listed.insert("192.0.2.7");
  MailMessage& m = Add("t1", Message("Ann Lee <ann.lee@example.com>", "Hello", "Plain.\n"));
  for (int step = 0; step < 3; ++step) classifier.ClassifyStep(&m, lock);
  ASSERT_EQ(m.contentDone, 1);
  ASSERT_EQ(m.classified, 0) << "the blocklist step is next";
  classifier.ToggleJunk(&m, lock);
  EXPECT_TRUE(blocklist.asked.empty());
  // The tag must return with the caller's lock still held.
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_EQ(m.junkTag, 1);
  EXPECT_EQ(m.classified, 0) << "left to the classification thread";
  EXPECT_EQ(m.busy, 0);
  // Returns 1 because the step did work: it runs the blocklist query the tag deferred, after which
  // the message counts as classified.
  EXPECT_EQ(classifier.ClassifyStep(&m, lock), 1);
  EXPECT_EQ(blocklist.asked, std::vector<std::string>{"192.0.2.7"});
  EXPECT_EQ(m.classified, 1);
}

TEST_F(ClassifierTest, KeepFlagAndRestoredFlagProtect) {
  MailMessage& kept = Add("u1", Message("x <bcdfgh@example.com>", "Hello", "Hi.\n"));
  kept.keepFlag = 1;
  // keepFlag stops the suspicious-address verdict from junk-tagging the message and from rejecting
  // its sender.
  Classify(kept);
  EXPECT_EQ(kept.junkTag, 0);
  EXPECT_EQ(store.LookupSender("bcdfgh@example.com"), 0);

  MailMessage& restored =
      Add("u2", Message("Bob Ray <bob.ray@example.com>", "Invoice",
                        "--b\nContent-Disposition: attachment; filename=\"setup.exe\"\n\nTVqQ\n--b--\n",
                        "Content-Type: multipart/mixed; boundary=\"b\"\n"));
  restored.restoredFlag = 1;
  Classify(restored);
  EXPECT_NE(restored.category, "Virus");
  SetDeleteTag(&restored, 1);
  // With restoredFlag set, the message is not judged Virus, and SetDeleteTag leaves deleteTag at
  // 0.
  EXPECT_EQ(restored.deleteTag, 0);
}

TEST_F(ClassifierTest, OwnAccountIsNeverRejected) {
  // An address of a configured account is expected to be ignored by AddToReject, so its lookup
  // stays 0.
  AddToReject(store, "me@example.org");
  EXPECT_EQ(store.LookupSender("me@example.org"), 0);
}

TEST_F(ClassifierTest, FriendAndAcceptUndoJunk) {
  MailMessage& junk = Add("u1", Message("Pat Doe <pat.doe@example.com>", "A miracle", "Hi.\n"));
  MailMessage& other = Add("u2", Message("Pat Doe <pat.doe@example.com>", "Another", "Hi.\n"));
  Classify(junk);
  Classify(other);
  classifier.TagJunk(&junk, lock);
  ASSERT_EQ(other.category, "Blacklisted");
  // Befriending the tagged sender clears junk on this message. The other message turns from
  // Blacklisted to Friend with its tags cleared, "F" is stored as its status and the sender's
  // lookup becomes 1.
  classifier.ToggleFriend(&junk, lock);
  EXPECT_EQ(junk.friendTag, 1);
  EXPECT_EQ(junk.junkTag, 0);
  EXPECT_EQ(other.category, "Friend");
  EXPECT_EQ(other.junkTag, 0);
  EXPECT_EQ(other.deleteTag, 0);
  EXPECT_EQ(store.LookupSender("pat.doe@example.com"), 1);
  EXPECT_EQ(store.FindStatus("u2"), "F");

  MailMessage& spam = Add("u3", Message("Kim Ode <kim.ode@example.net>", "Cheap V1agra", "Hi.\n"));
  Classify(spam);
  ASSERT_EQ(spam.junkTag, 1);
  // Accepting a guessed spam clears its junk tag without touching the sender's lookup. Toggling
  // again leaves an empty category, not Spam.
  classifier.ToggleAccept(&spam, lock);
  EXPECT_EQ(spam.acceptTag, 1);
  EXPECT_EQ(spam.category, "Accepted");
  EXPECT_EQ(spam.junkTag, 0);
  EXPECT_EQ(store.LookupSender("kim.ode@example.net"), 0);
  classifier.ToggleAccept(&spam, lock);
  EXPECT_EQ(spam.acceptTag, 0);
  EXPECT_EQ(spam.category, "");
}

TEST_F(ClassifierTest, RulesAreEvaluatedOncePerMessage) {
  MailMessage& m = Add("u1", Message("Pat Doe <pat.doe@example.com>", "Hello", "Plain.\n"));
  Classify(m);
  // Adding then removing the checksum and clearing classified forces a second pass, on which the
  // rules must not run again.
  AddChecksum(store, m.checksum, "x@example.net", "", "");
  RemoveChecksum(store, m.checksum);
  m.classified = 0;
  Classify(m);
  EXPECT_EQ(rules.evaluated, 1);
}

// The parts and texts of the body analysis are let go once the content tests
// have read them; a message tested again gets them back and the same verdict.
TEST_F(ClassifierTest, TheBodyAnalysisIsReleasedAfterTheContentTestsAndMadeAgainForTheNextOnes) {
  struct Case {
    const char* name;
    std::string text;
    const char* category;
    const char* reason;
  };
  const Case cases[] = {
      {"verdict-from-the-body-text",
       Message("Ned <ned.body@example.com>", "Hello", "This miracle works.\nhttp://www.cure.example/now\n"), "Spam",
       "Dict: 'MIRACLE'"},
      {"verdict-from-a-part",
       Message("Bob Ray <bob.ray@example.com>", "Invoice",
               "--b\nContent-Type: application/octet-stream; name=\"setup.exe\"\n"
               "Content-Disposition: attachment; filename=\"setup.exe\"\n\nTVqQ\n--b--\n",
               "Content-Type: multipart/mixed; boundary=\"b\"\n"),
       "Virus", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    MailMessage& m = Add("u" + std::to_string(n++), c.text);
    Classify(m);
    ASSERT_EQ(m.category, c.category) << c.name;
    EXPECT_EQ(m.analysisReleased, 1) << c.name;
    EXPECT_TRUE(m.parts.empty() && m.workText.empty() && m.checkText.empty()) << c.name;
    // A capacity of 0 shows that the parts' storage was freed, not only emptied.
    EXPECT_EQ(m.parts.capacity(), 0u) << c.name;
    const int32_t checksum = m.checksum;
    const size_t links = m.urls.size();
    EXPECT_NE(checksum, 0) << c.name;

    // Looked at again once the lists have forgotten what the verdict taught.
    RemoveReject(store, m.fromAddress);
    RemoveChecksum(store, checksum);
    for (const model::AddressEntry& url : m.urls) RemoveUrl(store, url.text);
    m.classified = 0;
    m.category.clear();
    m.reason.clear();
    m.junkTag = m.junkBin = m.deleteTag = 0;
    Classify(m);
    EXPECT_EQ(m.category, c.category) << c.name;
    EXPECT_EQ(m.reason, c.reason) << c.name;
    // The same checksum and link count show that the rebuilt analysis matches the first one.
    EXPECT_EQ(m.checksum, checksum) << c.name;
    EXPECT_EQ(m.urls.size(), links) << c.name;
    EXPECT_EQ(m.analysisReleased, 1) << c.name;
  }
}

TEST_F(ClassifierTest, NothingToDoForUnfetchedOrWithdrawnRecords) {
  MailMessage* pending = store.FindOrAddMessage("pending", "Home");
  // A record found or added with no fetched text gives 0, as do a withdrawn message and a null
  // pointer below.
  EXPECT_EQ(classifier.ClassifyStep(pending, lock), 0);
  MailMessage& gone = Add("gone", Message("a <a@example.com>", "x", "y\n"));
  gone.withdrawn = 1;
  EXPECT_EQ(classifier.ClassifyStep(&gone, lock), 0);
  EXPECT_EQ(classifier.ClassifyStep(nullptr, lock), 0);
}

// A learning filter whose verdicts the test sets by subject, and that
// records what it is taught.
class ScriptedLearning : public MailLearning {
 public:
  void Teach(const MailMessage& message, Lesson lesson) override {
    taught.emplace_back(message.uid, lesson);
    lessons[message.uid] = lesson;
  }
  Lesson LessonOf(const MailMessage& message) override {
    auto found = lessons.find(message.uid);
    return found == lessons.end() ? Lesson::Forget : found->second;
  }
  LearnedVerdict Judge(const MailMessage& message) override {
    // Returns the verdict of the first marker found in the subject, in the map's key order, or a
    // default verdict when none occurs.
    for (const auto& [word, verdict] : verdicts)
      if (message.subject.find(word) != std::string::npos) return verdict;
    return {};
  }
  bool InGoodMail(const std::string&) override { return false; }

  // The scores set here are what the cases expect in learnedScore; the junk reason shows 0.973
  // rounded as 0.97.
  std::map<std::string, LearnedVerdict> verdicts = {
      {"[junk]", {LearnedVerdict::Kind::Junk, 0.973}},
      {"[good]", {LearnedVerdict::Kind::Good, 0.031}},
      {"[unsure]", {LearnedVerdict::Kind::Unsure, 0.5}},
  };
  std::vector<std::pair<std::string, Lesson>> taught;
  std::map<std::string, Lesson> lessons;
};

class LearnedClassifierTest : public ClassifierTest {
 protected:
  ScriptedLearning learning;
  Classifier learned{store, FilterServices{&dictionary, &rules, &blocklist, &learning}};

  void ClassifyLearned(MailMessage& message) {
    for (int steps = 0; steps < 50 && learned.ClassifyStep(&message, lock) != 0; ++steps) {
    }
  }
};

TEST_F(LearnedClassifierTest, WhereTheLearningFilterDecides) {
  struct Case {
    const char* name;
    std::string text;
    const char* category;
    const char* reason;
    double score;
  };
  const Case cases[] = {
      {"learned-junk", Message("Ann Lee <ann.lee@example.com>", "Lunch [junk]", "See you.\n"), "Spam", "Learned (0.97)",
       0.973},
      // Good mail skips the guesses: the address, letters, dictionary and number tests.
      {"learned-good-dictionary", Message("Bo Ray <bo.ray@example.com>", "A miracle [good]", "A miracle.\n"), "", "",
       0.031},
      {"learned-good-guesses", Message("x <bcdfgh@example.com>", "SOOOO GOOD V1agra [good]", "Hi.\n"), "", "", 0.031},
      // Unsure: the fixed tests run as they always do.
      {"unsure-dictionary", Message("Cy Doe <cy.doe@example.com>", "A miracle [unsure]", "Hi.\n"), "Spam",
       "Dict: 'MIRACLE' (Subject)", 0.5},
      {"untrained-dictionary", Message("Di Lo <di.lo@example.com>", "A miracle", "Hi.\n"), "Spam",
       "Dict: 'MIRACLE' (Subject)", -1},
      // What comes before it decides first.
      {"rule-first", Message("Ed Ash <ed.ash@example.com>", "[rule] [junk]", "Hi.\n"), "Newsletter", "", -1},
  };
  int n = 0;
  for (const Case& c : cases) {
    MailMessage& m = Add("u" + std::to_string(n++), c.text + "Case " + c.name + "\n");
    ClassifyLearned(m);
    EXPECT_EQ(m.category, c.category) << c.name;
    EXPECT_EQ(m.reason, c.reason) << c.name;
    // The untrained message and the one decided by a rule expect a learnedScore of -1.
    EXPECT_DOUBLE_EQ(m.learnedScore, c.score) << c.name;
    // Only the Spam verdicts are expected to set the junk tag; learned good mail and the rule's
    // Accept leave it clear.
    EXPECT_EQ(m.junkTag != 0, std::string(c.category) == "Spam") << c.name;
    EXPECT_EQ(m.classified, 1) << c.name;
  }
}

TEST_F(LearnedClassifierTest, GoodMailStillMeetsTheSenderListsChecksumsAndBlocklists) {
  // Learned good mail still meets the reject list, a listed checksum and the blocklist in the
  // steps below.
  AddToReject(store, "pat.doe@example.com");
  MailMessage& rejected = Add("u1", Message("Pat Doe <pat.doe@example.com>", "Hello [good]", "Plain.\n"));
  ClassifyLearned(rejected);
  EXPECT_EQ(rejected.category, "Blacklisted");

  const std::string body = "Same body\nsecond line\nthird line\nfourth\nfifth\nsixth\n";
  MailMessage& tagged = Add("u2", Message("Ann Lee <ann.lee@example.com>", "Offer [good]", body));
  ClassifyLearned(tagged);
  ASSERT_EQ(tagged.category, "");
  AddChecksum(store, tagged.checksum, "someone@example.net", "Offer", "");
  ClassifyLearned(tagged);
  EXPECT_EQ(tagged.category, "Tagged");

  AddUrl(store, "http://spam.example/buy/now.html", true);
  blocklist.listed.insert("192.0.2.7");
  MailMessage& relayed =
      Add("u3", Message("Kim Ode <kim.ode@example.net>", "Hi [good]", "Go to http://spam.example/buy/x.html\n"));
  ClassifyLearned(relayed);
  EXPECT_EQ(relayed.category, "DNSBL");  // the listed link did not count, the relay did
}

TEST_F(LearnedClassifierTest, FriendsAndWhitelistedSendersCountAsGoodMailOnce) {
  AddFriend(store, "bo.friend@example.com");
  AddWhite(store, "pat.doe@example.com");
  MailMessage& pal = Add("u1", Message("Bo <bo.friend@example.com>", "Hi", "Plain.\n"));
  MailMessage& known = Add("u2", Message("Pat Doe <pat.doe@example.com>", "Hello", "Plain.\n"));
  MailMessage& stranger = Add("u3", Message("Ann Lee <ann.lee@example.com>", "Hello", "Plain.\n"));
  for (MailMessage* m : {&pal, &known, &stranger}) ClassifyLearned(*m);
  pal.classified = 0;
  ClassifyLearned(pal);  // looked at again: not taught again
  using Lesson = MailLearning::Lesson;
  // The friend and the whitelisted sender are each taught Good once, and the second pass over the
  // friend adds nothing. The stranger, with no learned verdict, is taught nothing.
  EXPECT_EQ(learning.taught, (std::vector<std::pair<std::string, Lesson>>{{"u1", Lesson::Good}, {"u2", Lesson::Good}}));
}

}  // namespace
}  // namespace sorvane::filter
