/*
 * Tests the background classifier worker against a shared ListStore. The first test runs it on its
 * own thread while two other threads add records and change tags; the rest call Round() directly
 * and check the RoundResult counts and which uids end up classified. Every read or write of
 * store.messages() here happens under store.Lock(), and Round() is only called with that lock
 * released. In the shown cases, records with headers get three content rounds each, and then one
 * blocklist step per round in chain order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "filter/ClassifierWorker.h"
#include "filter/Lists.h"
#include "support/FetchedMessage.h"

namespace sorvane::filter {
namespace {

using namespace std::chrono_literals;

std::string Text(int i) {
  // Every third i gets a letters-and-digit sender, the others "person" plus i % 11. For example, i
  // = 3 gives "bcdfgh3" and i = 4 gives "person4", so senders repeat across the 300 messages.
  std::string from = i % 3 == 0 ? "bcdfgh" + std::to_string(i % 7) : "person" + std::to_string(i % 11);
  return "Received: from relay ([198.51.100." + std::to_string(i % 250) + "])\nFrom: " + from +
         "@example.com\nSubject: Message " + std::to_string(i) + (i % 5 == 0 ? " V1agra" : "") +
         "\n\nBody line one\nhttp://site" + std::to_string(i % 13) + ".example/path/page.html\n";
}

// Waits until every record is classified; false at the deadline.
bool AllClassified(model::ListStore& store, size_t expected) {
  // A 60 s limit keeps a stuck worker from hanging the test; a false return fails the ASSERT at
  // the caller.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // The lock is held only inside this block and dropped before the sleep, so the worker can
      // take it and make progress between polls.
      auto lock = store.Lock();
      size_t done = 0;
      // A record counts only when both flags are set, so a record that is classified but whose
      // content tests have not finished is not yet done.
      for (const model::MailMessage& m : store.messages()) done += m.classified && m.contentDone;
      if (done == expected) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The worker classifies while another thread appends records and a third
// toggles tags; run under ThreadSanitizer in CI.
TEST(ClassifierWorker, ClassifiesWhileRecordsArriveAndTagsChange) {
  model::ListStore store;
  Classifier classifier(store, FilterServices{});
  ClassifierWorker worker(store, classifier, {0ms, 0ms, 1ms});
  worker.Start();
  constexpr int kMessages = 300;

  // Each record is added under its own short lock, so the worker and the tagging thread can run
  // between arrivals.
  std::thread arrivals([&] {
    for (int i = 0; i < kMessages; ++i) {
      auto lock = store.Lock();
      test::AddFetchedMessage(store, "uid-" + std::to_string(i), Text(i));
    }
  });
  std::thread user([&] {
    for (int round = 0; round < 200; ++round) {
      auto lock = store.Lock();
      int i = 0;
      for (model::MailMessage& m : store.messages()) {
        // This picks the record whose 1-based position mod 17 equals round mod 17; for round 20
        // that is position 3. Only the first match is changed because of the break, and nothing is
        // changed if the chain is still shorter.
        if (++i % 17 != round % 17) continue;
        // Odd rounds go through the classifier with the held lock; even rounds flip the delete tag
        // directly.
        if (round % 2) {
          classifier.ToggleAccept(&m, lock);
        } else {
          SetDeleteTag(&m, !m.deleteTag);
        }
        break;
      }
    }
  });
  arrivals.join();
  user.join();
  // The check waits for all work to finish before Stop(), so stopping cannot cut off records that
  // are still pending.
  ASSERT_TRUE(AllClassified(store, kMessages));
  worker.Stop();
  EXPECT_FALSE(worker.running());
  auto lock = store.Lock();
  // After the worker stops, no record may still carry a nonzero busy mark.
  for (const model::MailMessage& m : store.messages()) EXPECT_EQ(m.busy, 0) << m.uid;
}

TEST(ClassifierWorker, ContentTestsOfAllMessagesComeBeforeAnyBlocklistStep) {
  model::ListStore store;
  Classifier classifier(store, FilterServices{});
  ClassifierWorker worker(store, classifier);
  auto lock = store.Lock();
  for (int i = 0; i < 3; ++i)
    test::AddFetchedMessage(store, "u" + std::to_string(i),
                            "From: a" + std::to_string(i) + "@example.com\nSubject: plain\n\nHello\n");
  lock.unlock();
  // Rounds 1-3: parse, analyse, content tests for every message.
  for (int round = 0; round < 3; ++round) {
    ClassifierWorker::RoundResult result = worker.Round();
    EXPECT_EQ(result.contentSteps, 3);
    EXPECT_FALSE(result.blocklistStep);
  }
  // Then one message at a time gets its blocklist step.
  for (int i = 0; i < 3; ++i) {
    ClassifierWorker::RoundResult result = worker.Round();
    EXPECT_EQ(result.contentSteps, 0);
    EXPECT_TRUE(result.blocklistStep);
  }
  // With all three records judged, a further round finds no blocklist work.
  EXPECT_FALSE(worker.Round().blocklistStep);
  lock.lock();
  for (const model::MailMessage& m : store.messages()) EXPECT_EQ(m.classified, 1);
}

// Plain messages (nothing in their content fires), each with a body of its own.
void AddPlainMessages(model::ListStore& store, int first, int count) {
  auto lock = store.Lock();
  for (int i = first; i < first + count; ++i)
    test::AddFetchedMessage(
        store, "u" + std::to_string(i),
        "From: a" + std::to_string(i) + "@example.com\nSubject: plain\n\nHello " + std::to_string(i) + "\n");
}

// The uids of the classified records, in chain order.
std::string Classified(model::ListStore& store) {
  auto lock = store.Lock();
  std::string uids;
  for (const model::MailMessage& m : store.messages())
    if (m.classified) uids += m.uid + " ";
  return uids;
}

TEST(ClassifierWorker, RecordsArrivingBetweenBlocklistStepsAreJudgedFirst) {
  model::ListStore store;
  Classifier classifier(store, FilterServices{});
  ClassifierWorker worker(store, classifier);
  AddPlainMessages(store, 0, 3);
  // Three rounds finish the content steps, so the fourth round is u0's blocklist step.
  for (int round = 0; round < 3; ++round) worker.Round();
  EXPECT_TRUE(worker.Round().blocklistStep);
  EXPECT_EQ(Classified(store), "u0 ");

  // The two new records get their three content rounds before the blocklist steps go on with u1.
  AddPlainMessages(store, 3, 2);
  for (int round = 0; round < 3; ++round) {
    ClassifierWorker::RoundResult result = worker.Round();
    EXPECT_EQ(result.contentSteps, 2);
    EXPECT_FALSE(result.blocklistStep);
  }
  // Then the blocklist steps go on in chain order.
  const char* expected[] = {"u0 u1 ", "u0 u1 u2 ", "u0 u1 u2 u3 ", "u0 u1 u2 u3 u4 "};
  for (const char* classified : expected) {
    EXPECT_TRUE(worker.Round().blocklistStep);
    EXPECT_EQ(Classified(store), classified);
  }
}

TEST(ClassifierWorker, RecordsAreTakenUpWhenTheirHeadersCome) {
  model::ListStore store;
  Classifier classifier(store, FilterServices{});
  ClassifierWorker worker(store, classifier);
  model::MailMessage* pending = nullptr;
  {
    auto lock = store.Lock();
    // This record has no headers yet, so the next round takes no content step for it.
    pending = store.FindOrAddMessage("being-fetched", "Home");
  }
  EXPECT_EQ(worker.Round().contentSteps, 0);
  AddPlainMessages(store, 0, 1);
  {
    auto lock = store.Lock();
    test::AddFetchedMessage(store, "being-fetched", "From: b@example.com\nSubject: late\n\nHi\n");
    EXPECT_EQ(pending->hasHeaders, 1);
  }
  // The count of 2 is u0 plus the late record, now that its headers have arrived.
  EXPECT_EQ(worker.Round().contentSteps, 2);
}

struct SentBackCase {
  const char* name;
  std::chrono::milliseconds recheck;
  std::vector<std::string> classifiedAfterEachStep;
};

TEST(ClassifierWorker, ARecordSentBackByALearnedChecksumIsJudgedAgainWithinTheRecheckInterval) {
  const SentBackCase cases[] = {
      {"looked for every round", 0ms, {"u0 ", "u0 u1 ", "u0 u1 u2 "}},
      {"looked for once the others are done", 1h, {"u1 ", "u1 u2 ", "u0 u1 u2 "}},
  };
  for (const SentBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    model::ListStore store;
    Classifier classifier(store, FilterServices{});
    ClassifierWorker worker(store, classifier, {0ms, 0ms, 0ms, c.recheck});
    AddPlainMessages(store, 0, 3);
    // Three content rounds and one blocklist step leave only u0 classified.
    for (int round = 0; round < 4; ++round) worker.Round();
    ASSERT_EQ(Classified(store), "u0 ");
    {
      auto lock = store.Lock();
      model::MailMessage& first = store.messages().front();
      // Learning u0's checksum sends the record back to unclassified, as the next check shows.
      AddChecksum(store, first.checksum, first.fromAddress, first.subject, "");
      EXPECT_EQ(first.classified, 0);
    }
    for (const std::string& classified : c.classifiedAfterEachStep) {
      EXPECT_TRUE(worker.Round().blocklistStep);
      EXPECT_EQ(Classified(store), classified);
    }
    auto lock = store.Lock();
    EXPECT_EQ(store.messages().front().category, "Tagged");
  }
}

TEST(ClassifierWorker, RecordsDestroyedBetweenRoundsAreForgotten) {
  model::ListStore store;
  Classifier classifier(store, FilterServices{});
  // The one-hour recheck means a sent-back record would wait for the others.
  ClassifierWorker worker(store, classifier, {0ms, 0ms, 0ms, 1h});
  AddPlainMessages(store, 0, 4);
  {
    auto lock = store.Lock();
    store.FindOrAddMessage("never-fetched", "Home");
  }
  worker.Round();
  // Gone from the server and destroyed by a refresh: one waiting for its
  // content tests, one waiting for its headers.
  {
    auto lock = store.Lock();
    for (model::MailMessage& m : store.messages())
      if (m.uid == "u1" || m.uid == "never-fetched") m.withdrawn = 1;
    // One record waits for its content tests and the other for its headers; both are destroyed.
    EXPECT_EQ(store.DestroyWithdrawn(), 2);
  }
  // As many new ones: the chain is as long as before.
  AddPlainMessages(store, 4, 2);
  // Eight rounds cover the content rounds still owed and the five blocklist steps; the destroyed
  // records must not hold any of them up.
  for (int round = 0; round < 8; ++round) worker.Round();
  EXPECT_EQ(Classified(store), "u0 u2 u3 u4 u5 ");
}

}  // namespace
}  // namespace sorvane::filter
