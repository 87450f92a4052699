/*
 * Runs the command line's learning. It loads the data through ConsoleStore and builds a classifier
 * whose services have no blocklist checker. For each message file it reads the file, runs the
 * record through every classification step, then applies the user's Junk or Accept tag and
 * withdraws the record. It prints the summary and saves everything. The exit code is 1 when
 * loading or saving fails or any file could not be read, and 0 otherwise.
 */
#include "app/LearnCommand.h"

#include <cstring>

#include "app/ConsoleStore.h"
#include "app/ConsoleText.h"
#include "app/MessageFiles.h"
#include "common/TextUtil.h"
#include "filter/Classifier.h"
#include "filter/Rules.h"
#include "store/FileIo.h"

namespace sorvane::app {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

using filter::MailLearning;

// The user's Accept on a classified message (which a rule may have
// accepted already): good mail.
void TagAccept(filter::Classifier& classifier, filter::FilterServices& services, model::MailMessage& message,
               std::unique_lock<std::mutex>& lock) {
  if (message.acceptTag) {
    services.learning->Teach(message, MailLearning::Lesson::Good);
  } else {
    classifier.ToggleAccept(&message, lock);
  }
}

// Example: 2 files taught as junk, with the filter knowing 3 junk and 40 good, gives "Learned 2
// messages as junk; the learning filter now knows 3 junk and 40 good messages". The
// kMinimumLessons note follows when 3 is below it, and a full stop otherwise.
std::string Summary(const LearnOptions& options, int learned, const filter::LearningFilter& filter) {
  std::string text = options.lesson == LearnOptions::Lesson::Forget
                         ? "The learning filter has forgotten everything it learned."
                         : common::Format("Learned %d message%s as %s", learned, learned == 1 ? "" : "s",
                                          options.lesson == LearnOptions::Lesson::Junk ? "junk" : "good mail") +
                               common::Format("; the learning filter now knows %u junk and %u good messages",
                                              filter.junkMessages(), filter.goodMessages());
  if (options.lesson != LearnOptions::Lesson::Forget &&
      std::min(filter.junkMessages(), filter.goodMessages()) < filter::LearningFilter::kMinimumLessons)
    text += common::Format(" (it decides once it knows %u of each)", filter::LearningFilter::kMinimumLessons);
  else if (options.lesson != LearnOptions::Lesson::Forget)
    text += ".";
  return text;
}

}  // namespace

int RunLearnCommand(const LearnOptions& options, std::ostream& out, std::ostream& err,
                    common::ErrorReporter& errors) {
  ConsoleStore data(errors, options.dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  model::ListStore& store = data.store;
  {
    // The rules go into the store under its lock before the RuleSet is built from the store.
    auto lock = store.Lock();
    filter::LoadRules(store);
  }
  filter::RuleSet rules(store);
  // No blocklist queries: they would only delay what the user's tag decides.
  filter::FilterServices services{&data.dictionaries, &rules, nullptr, &data.learning.filter};
  filter::Classifier classifier(store, services);

  bool unreadable = false;
  int learned = 0;
  // Forgetting happens before any file is read; the files that follow still go through the loop,
  // and any lesson other than Junk takes the Accept path.
  if (options.lesson == LearnOptions::Lesson::Forget) {
    auto lock = store.Lock();
    data.learning.ForgetAll();
  }
  for (const MessageFile& file : MessageFiles(options.paths, options.inputFolder, err)) {
    std::string content;
    // An unreadable file is reported and skipped, so the rest are still learned and saved, but the
    // exit code becomes 1.
    if (const int error = store::ReadWholeFile(file.path.string(), content); error != 0) {
      err << ConsoleText("sorvane-cli: cannot read '" + file.shown + "': " + std::strerror(error)) << "\n";
      unreadable = true;
      continue;
    }
    auto lock = store.Lock();
    // The record is keyed by the file's shown name, and a record that already has headers keeps
    // them rather than being filled again.
    model::MailMessage* record = store.FindOrAddMessage(file.shown, "");
    if (!record->hasHeaders) FillAsFetched(*record, content);
    // The classification steps run on this thread until ClassifyStep returns 0, so the tag applies
    // to a fully classified record.
    while (classifier.ClassifyStep(record, lock) != 0) {
    }
    if (options.lesson == LearnOptions::Lesson::Junk) {
      classifier.TagJunk(record, lock);
    } else {
      TagAccept(classifier, services, *record, lock);
    }
    // A file is no message of a mailbox: its tags are not kept.
    record->withdrawn = 1;
    store.RemoveStatus(*record);
    // Only files that were read count toward the summary.
    ++learned;
  }

  {
    // The filter's counts are read under the store lock.
    auto lock = store.Lock();
    out << Summary(options, learned, data.learning.filter) << "\n";
  }
  out.flush();
  // A failed save gives exit code 1 even when every file was learned.
  if (!data.Save()) return kExitFailed;
  return unreadable ? kExitFailed : kExitOk;
}

}  // namespace sorvane::app
