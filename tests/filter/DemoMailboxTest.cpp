// The whole engine on the demo mailbox with the installation's dictionaries:
// the obvious junk is junk, the ordinary mail is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "filter/Classifier.h"
#include "filter/DictionarySet.h"
#include "support/FetchedMessage.h"
#include "support/RecordingSinks.h"

namespace sorvane::filter {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

enum class Verdict {
  Clean,       // no category, no tags
  Dictionary,  // "Spam" by a dictionary
  Virus,       // tagged for deletion, not junk
  Image,       // "IMG"
  NotByWords,  // another test of the engine decides; no dictionary fires
};

TEST(DemoMailboxTest, ObviousJunkIsJunkAndOrdinaryMailIsNot) {
  DictionarySet dictionaries;
  sorvane::test::RecordingErrors errors;
  ASSERT_EQ(LoadDictionaries(dictionaries, errors, SORVANE_DATA_DIR), 1);
  ASSERT_TRUE(errors.messageBoxes().empty()) << errors.Transcript();
  ASSERT_GE(dictionaries.size(), 6u);
  for (const model::Dictionary& dictionary : dictionaries.dictionaries())
    EXPECT_GE(dictionary.words.size(), 15u) << dictionary.name;

  const std::map<std::string, Verdict> expected = {
      {"01-note-from-sister", Verdict::Clean},
      {"02-standup-notes", Verdict::Clean},
      {"03-orchard-list-pruning", Verdict::Clean},
      // An HTML newsletter with pictures: the engine's image test.
      {"04-outdoor-gear-newsletter-html", Verdict::NotByWords},
      {"05-hosting-invoice", Verdict::Clean},
      {"06-pharmacy-discount", Verdict::Dictionary},
      {"07-replica-watches", Verdict::Dictionary},
      {"08-preapproved-loan", Verdict::Dictionary},
      {"09-lottery-winner", Verdict::Dictionary},
      {"10-lonely-singles", Verdict::Dictionary},
      {"11-verify-your-account", Verdict::Dictionary},
      {"12-overdue-invoice-attachment", Verdict::Virus},
      {"13-image-only-offer", Verdict::Image},
      {"14-thanks-base64", Verdict::Clean},
      {"15-choir-rehearsal-qp", Verdict::Clean},
      {"16-committee-meeting-encoded-subject", Verdict::Clean},
      {"17-relayed-software-offer", Verdict::Dictionary},
      {"18-dotfiles-cleanup", Verdict::Clean},
      // A commit hash in the subject: the engine's digit test.
      {"19-nightly-build-report", Verdict::NotByWords},
      {"20-greenhouse-sensor-week", Verdict::Clean},
      {"21-book-club-reminder", Verdict::Clean},
      // The parcel scam (29) shows the shop's link: learnt from it, the link
      // marks the real receipt.
      {"22-bookshop-order-receipt", Verdict::NotByWords},
      {"23-design-review-invite", Verdict::Clean},
      {"24-work-from-home-riches", Verdict::Dictionary},
      {"25-library-weekly-digest", Verdict::Clean},
      {"26-photos-from-dinner", Verdict::Clean},
      {"27-orchard-list-reply", Verdict::Clean},
      {"28-crypto-investment", Verdict::Dictionary},
      {"29-parcel-customs-fee", Verdict::Dictionary},
      {"30-dinner-friday-reply", Verdict::Clean},
  };

  model::ListStore store;
  auto lock = store.Lock();
  Classifier classifier(store, FilterServices{&dictionaries, nullptr, nullptr});
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(SORVANE_DATA_DIR) / "demo"))
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), expected.size());
  // In mailbox order, as a check of mail would take them.
  std::vector<model::MailMessage*> messages;
  for (const fs::path& file : files) {
    model::MailMessage& m = sorvane::test::AddFetchedMessage(store, file.stem().string(), ReadFile(file));
    for (int steps = 0; steps < 50 && classifier.ClassifyStep(&m, lock) != 0; ++steps) {
    }
    messages.push_back(&m);
  }
  for (const model::MailMessage* m : messages) {
    ASSERT_TRUE(expected.count(m->uid)) << m->uid;
    const std::string seen = m->category + " / " + m->reason;
    const bool byWords = m->reason.rfind("Dict: ", 0) == 0;
    switch (expected.at(m->uid)) {
      case Verdict::Clean:
        EXPECT_TRUE(m->category.empty() && !m->junkTag && !m->deleteTag) << m->uid << ": " << seen;
        break;
      case Verdict::Dictionary:
        EXPECT_EQ(m->category, "Spam") << m->uid << ": " << seen;
        EXPECT_TRUE(byWords && m->junkTag && m->deleteTag) << m->uid << ": " << seen;
        break;
      case Verdict::Virus:
        EXPECT_EQ(m->category, "Virus") << m->uid;
        EXPECT_TRUE(m->deleteTag && !m->junkTag) << m->uid;
        break;
      case Verdict::Image:
        EXPECT_EQ(m->category, "IMG") << m->uid << ": " << seen;
        EXPECT_TRUE(m->junkTag) << m->uid;
        break;
      case Verdict::NotByWords:
        EXPECT_FALSE(byWords) << m->uid << ": " << seen;
        break;
    }
  }
}

}  // namespace
}  // namespace sorvane::filter
