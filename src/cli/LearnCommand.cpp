#include "cli/LearnCommand.h"

#include <algorithm>
#include <optional>

#include "cli/CommandArgs.h"
#include "cli/ConsoleFilter.h"
#include "cli/ConsoleStore.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/ExitCodes.h"
#include "cli/MessageFiles.h"
#include "common/TextUtil.h"
#include "filter/Classifier.h"

namespace sorvane::cli {
namespace {

using filter::MailLearning;

// Lessons are written to the database in batches of this many, so that
// memory holds the lessons of one batch, not of the whole run.
constexpr int kLessonsPerWrite = 1000;

// The user's Accept on a classified message (which a rule may have
// accepted already): good mail.
void TagAccept(filter::Classifier& classifier, model::MailMessage& message, std::unique_lock<std::mutex>& lock) {
  if (message.acceptTag) {
    classifier.Teach(message, MailLearning::Lesson::Good);
  } else {
    classifier.ToggleAccept(&message, lock);
  }
}

// What a run of --junk or --ham learned, and where the filter stands.
std::string Summary(const LearnOptions& options, int learned, const filter::LearningFilter& filter) {
  const char* kind = options.lesson == LearnOptions::Lesson::Junk ? "junk" : "good mail";
  std::string text =
      common::Format("Learned %d message%s as %s; the learning filter now knows %u junk and %u good messages", learned,
                     learned == 1 ? "" : "s", kind, filter.junkMessages(), filter.goodMessages());
  const uint32_t minimum = filter::LearningFilter::kMinimumLessons;
  if (std::min(filter.junkMessages(), filter.goodMessages()) < minimum)
    return text + common::Format(" (it decides once it knows %u of each)", minimum);
  return text + ".";
}

}  // namespace

int LearnFiles(const LearnOptions& options, std::ostream& out, std::ostream& err, common::ErrorReporter& errors) {
  ConsoleStore data(errors, options.dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  model::ListStore& store = data.store;
  // No blocklist queries: they would only delay what the user's tag decides.
  ConsoleFilter running(data, nullptr);
  filter::Classifier& classifier = running.classifier();

  bool unreadable = false;
  int learned = 0;
  if (options.lesson == LearnOptions::Lesson::Forget) {
    auto lock = store.Lock();
    data.learning.ForgetAll();
  }
  for (const MessageFile& file : MessageFiles(options.paths, options.inputFolder, err, &unreadable)) {
    model::MailMessage* record = AddMessageRecord(store, file, err, unreadable);
    if (record == nullptr) continue;
    auto lock = store.Lock();
    while (classifier.ClassifyStep(record, lock) != 0) {
    }
    if (options.lesson == LearnOptions::Lesson::Junk) {
      classifier.TagJunk(record, lock);
    } else {
      TagAccept(classifier, *record, lock);
    }
    // A file is no message of a mailbox: its tags are not kept. The lesson
    // is taken: the record goes, with its text, so that the next tag does
    // not walk the records of all the files before it.
    record->withdrawn = 1;
    store.DestroyWithdrawn();
    // Should the database refuse a batch, it stays in memory and the save
    // at the end tells.
    if (++learned % kLessonsPerWrite == 0) data.learning.SaveLessons();
  }

  if (options.lesson == LearnOptions::Lesson::Forget) {
    out << "The learning filter has forgotten everything it learned.\n";
  } else {
    auto lock = store.Lock();
    out << Summary(options, learned, data.learning.filter) << "\n";
  }
  out.flush();
  if (!data.Save()) return kExitFailed;
  return unreadable ? kExitFailed : kExitOk;
}

int RunLearnCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed =
      ParseCommandArgs(args, {{"--junk", "--ham", "--forget"}, {}}, "learn", problem);
  if (!parsed) return UsageError(context, "learn", problem);
  if (parsed->flags.size() != 1) return UsageError(context, "learn", "learn needs one of --junk, --ham or --forget");
  LearnOptions options;
  options.lesson = parsed->Has("--junk")  ? LearnOptions::Lesson::Junk
                   : parsed->Has("--ham") ? LearnOptions::Lesson::Good
                                          : LearnOptions::Lesson::Forget;
  options.paths = parsed->operands;
  const bool forget = options.lesson == LearnOptions::Lesson::Forget;
  if (forget && !options.paths.empty()) return UsageError(context, "learn", "learn --forget takes no files");
  if (!forget && options.paths.empty()) return UsageError(context, "learn", "learn needs message files or folders");
  // Relative paths start from the folder we were started in, not the data folder.
  options.inputFolder = context.startFolder;
  if (!EnterCommandFolder(context, FolderUse::Write, options.dictionaryFolder)) return kExitFailed;
  ConsoleUi ui(false);
  ui.LogErrorsTo("ErrorLog.txt");
  return LearnFiles(options, context.io.out, context.io.err, ui);
}

}  // namespace sorvane::cli
