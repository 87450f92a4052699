#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "filter/ClassifierWorker.h"
#include "support/FetchedMessage.h"

namespace sorvane::filter {
namespace {

using namespace std::chrono_literals;

std::string Text(int i) {
  std::string from = i % 3 == 0 ? "bcdfgh" + std::to_string(i % 7) : "person" + std::to_string(i % 11);
  return "Received: from relay ([198.51.100." + std::to_string(i % 250) + "])\nFrom: " + from +
         "@example.com\nSubject: Message " + std::to_string(i) + (i % 5 == 0 ? " V1agra" : "") +
         "\n\nBody line one\nhttp://site" + std::to_string(i % 13) + ".example/path/page.html\n";
}

// Waits until every record is classified; false at the deadline.
bool AllClassified(model::ListStore& store, size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      auto lock = store.Lock();
      size_t done = 0;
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
        if (++i % 17 != round % 17) continue;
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
  ASSERT_TRUE(AllClassified(store, kMessages));
  worker.Stop();
  EXPECT_FALSE(worker.running());
  auto lock = store.Lock();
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
  EXPECT_FALSE(worker.Round().blocklistStep);
  lock.lock();
  for (const model::MailMessage& m : store.messages()) EXPECT_EQ(m.classified, 1);
}

}  // namespace
}  // namespace sorvane::filter
