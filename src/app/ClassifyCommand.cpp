#include "app/ClassifyCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/CommandArgs.h"
#include "app/ConsoleStore.h"
#include "app/ConsoleText.h"
#include "app/ConsoleUi.h"
#include "app/ExitCodes.h"
#include "filter/Classifier.h"
#include "filter/Dnsbl.h"
#include "filter/Rules.h"
#include "model/StatusFlags.h"
#include "parse/TopFetch.h"
#include "platform/CaresResolver.h"
#include "store/FileIo.h"

namespace sorvane::app {
namespace {

namespace fs = std::filesystem;

// A message's first header line is at most this long to count as one (the
// line limit of RFC 5322 is 998 characters).
constexpr size_t kLongestHeaderLine = 998;

struct InputFile {
  std::string shown;  // as given, or the given folder and the file's name
  fs::path path;      // where it is read from
  bool inFolder = false;  // found in a folder, not named on the line
};

// The files to classify, in order: each path as given, a folder's files by name.
// A folder that cannot be read sets `unread`.
std::vector<InputFile> InputFiles(const ClassifyOptions& options, std::ostream& err, bool& unread) {
  const fs::path base = options.inputFolder.empty() ? fs::path(".") : fs::path(options.inputFolder);
  std::vector<InputFile> files;
  for (const std::string& given : options.paths) {
    const fs::path path = base / given;
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      files.push_back({given, path, false});
      continue;
    }
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (!it->is_directory(error)) inFolder.push_back(it->path().filename().string());
    if (error) {
      err << ConsoleText("sorvane-cli: cannot read the folder '" + given + "': " + error.message()) << "\n";
      unread = true;
    }
    std::sort(inFolder.begin(), inFolder.end());
    for (const std::string& name : inFolder) files.push_back({(fs::path(given) / name).string(), path / name, true});
  }
  return files;
}

// A record filled as the POP3 session fills it from "TOP n 500".
void Fill(model::MailMessage& record, const std::string& wholeMessage) {
  model::MailMessage fetched = parse::FetchAsTop(wholeMessage);
  record.rawText = std::move(fetched.rawText);
  record.headerText = std::move(fetched.headerText);
  record.bodyText = std::move(fetched.bodyText);
  record.size = fetched.size;
  record.bytesReceived = fetched.bytesReceived;
  record.hasAttachment = fetched.hasAttachment;
  record.textComplete = fetched.textComplete;
  record.hasHeaders = 1;  // last: the engine takes the record from now on
}

}  // namespace

bool StartsWithMessageHeader(std::string_view bytes) {
  // An mbox file's envelope line comes before the header.
  if (bytes.starts_with("From ")) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return false;
    bytes.remove_prefix(end + 1);
  }
  // A field name is printable ASCII without a colon, then the colon.
  for (size_t i = 0; i < bytes.size() && i <= kLongestHeaderLine; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == ':') return i > 0;
    if (c <= ' ' || c >= 0x7F) return false;
  }
  return false;
}

int ClassifyFiles(const ClassifyOptions& options, std::ostream& out, std::ostream& err,
                  common::ErrorReporter& errors) {
  ConsoleStore data(errors, options.dictionaryFolder);
  if (!data.Load()) return kExitFailed;
  model::ListStore& store = data.store;
  {
    auto lock = store.Lock();
    filter::LoadRules(store);
  }

  filter::RuleSet rules(store);
  platform::CaresResolver resolver;
  filter::DnsblChecker dnsbl(store, resolver);
  filter::Classifier classifier(store, filter::FilterServices{&data.dictionaries, &rules, &dnsbl});

  // Each readable file becomes a record of the chain, keyed by its path.
  std::vector<std::pair<std::string, model::MailMessage*>> records;
  bool unread = false;
  for (const InputFile& file : InputFiles(options, err, unread)) {
    std::string content;
    if (const int error = store::ReadWholeFile(file.path.string(), content); error != 0) {
      err << ConsoleText("sorvane-cli: cannot read '" + file.shown + "': " + std::strerror(error)) << "\n";
      unread = true;
      continue;
    }
    if (file.inFolder && !StartsWithMessageHeader(content)) {
      err << ConsoleText("sorvane-cli: skipped '" + file.shown + "': it does not start with a message header")
          << "\n";
      continue;
    }
    auto lock = store.Lock();
    model::MailMessage* record = store.FindOrAddMessage(file.shown, "");
    if (!record->hasHeaders) Fill(*record, content);
    records.emplace_back(file.shown, record);
  }

  // One message after the other, each to the end (its DNS step included),
  // as if they arrived in this order: what a junk verdict teaches re-marks
  // the messages before it.
  {
    auto lock = store.Lock();
    for (const auto& entry : records)
      while (classifier.ClassifyStep(entry.second, lock) != 0) {
      }
  }

  {
    auto lock = store.Lock();
    if (options.header) out << TabSeparatedLine({"file", "category", "reason", "status"});
    for (const auto& [file, record] : records) {
      const std::string flags = model::StatusFlags(*record);
      out << TabSeparatedLine({file, record->category, record->reason, flags.empty() ? "-" : flags});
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

}  // namespace sorvane::app
