#include "cli/ClassifyCommand.h"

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
#include "filter/Dnsbl.h"
#include "model/StatusFlags.h"
#include "platform/CaresResolver.h"

namespace sorvane::cli {

int ClassifyFiles(const ClassifyOptions& options, std::ostream& out, std::ostream& err,
                  common::ErrorReporter& errors) {
  ConsoleStore data(errors, options.dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  model::ListStore& store = data.store;
  platform::CaresResolver resolver;
  filter::DnsblChecker dnsbl(store, resolver);
  ConsoleFilter running(data, &dnsbl);
  filter::Classifier& classifier = running.classifier();

  // Each readable file becomes a record of the chain, keyed by its path, and
  // is classified to the end (its DNS step included) before the next one is
  // read, as if they arrived in this order: a junk verdict's checksum catches
  // the exact copies among the messages before it. Only the verdict is
  // printed, so a judged record's text goes: memory holds one message's
  // text at a time, however many files there are.
  std::vector<std::pair<std::string, model::MailMessage*>> records;
  bool unread = false;
  for (const MessageFile& file : MessageFiles(options.paths, options.inputFolder, err, &unread)) {
    model::MailMessage* record = AddMessageRecord(store, file, err, unread);
    if (record == nullptr) continue;
    records.emplace_back(file.shown, record);
    auto lock = store.Lock();
    while (classifier.ClassifyStep(record, lock) != 0) {
    }
    ReleaseText(*record);
  }

  {
    auto lock = store.Lock();
    if (options.header) out << TabSeparatedLine({"file", "category", "reason", "status", "score"});
    for (const auto& [file, record] : records) {
      const std::string flags = model::StatusFlags(*record);
      const std::string score = record->learnedScore < 0 ? "-" : common::Format("%.2f", record->learnedScore);
      out << TabSeparatedLine({file, record->category, record->reason, flags.empty() ? "-" : flags, score});
    }
  }
  out.flush();
  if (options.save && !data.Save()) return kExitFailed;
  return unread ? kExitFailed : kExitOk;
}

int RunClassifyCommand(const std::vector<std::string>& args, const CommandContext& context) {
  std::string problem;
  const std::optional<CommandArgs> parsed = ParseCommandArgs(args, {{"--save", "--header"}, {}}, "classify", problem);
  if (!parsed) return UsageError(context, "classify", problem);
  ClassifyOptions options;
  options.paths = parsed->operands;
  options.save = parsed->Has("--save");
  options.header = parsed->Has("--header");
  if (options.paths.empty()) return UsageError(context, "classify", "classify needs message files or folders");
  // Relative paths start from the folder we were started in, not the data folder.
  options.inputFolder = context.startFolder;
  if (!EnterCommandFolder(context, options.save ? FolderUse::Write : FolderUse::Read, options.dictionaryFolder))
    return kExitFailed;
  ConsoleUi ui(false);
  ui.LogErrorsTo("ErrorLog.txt");
  return ClassifyFiles(options, context.io.out, context.io.err, ui);
}

}  // namespace sorvane::cli
