#include "app/ClassifyCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/ConsoleStore.h"
#include "app/ConsoleText.h"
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

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

struct InputFile {
  std::string shown;  // as given, or the given folder and the file's name
  fs::path path;      // where it is read from
};

// The files to classify, in order: each path as given, a folder's files by name.
std::vector<InputFile> InputFiles(const ClassifyOptions& options, std::ostream& err) {
  const fs::path base = options.inputFolder.empty() ? fs::path(".") : fs::path(options.inputFolder);
  std::vector<InputFile> files;
  for (const std::string& given : options.paths) {
    const fs::path path = base / given;
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      files.push_back({given, path});
      continue;
    }
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (!it->is_directory(error)) inFolder.push_back(it->path().filename().string());
    if (error) err << ConsoleText("sorvane-cli: cannot read the folder '" + given + "': " + error.message()) << "\n";
    std::sort(inFolder.begin(), inFolder.end());
    for (const std::string& name : inFolder) files.push_back({(fs::path(given) / name).string(), path / name});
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

int RunClassifyCommand(const ClassifyOptions& options, std::ostream& out, std::ostream& err,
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
  for (const InputFile& file : InputFiles(options, err)) {
    std::string content;
    if (const int error = store::ReadWholeFile(file.path.string(), content); error != 0) {
      err << ConsoleText("sorvane-cli: cannot read '" + file.shown + "': " + std::strerror(error)) << "\n";
      continue;
    }
    auto lock = store.Lock();
    model::MailMessage* record = store.FindOrAddMessage(file.shown, "");
    if (!record->hasHeaders) Fill(*record, content);
    records.emplace_back(file.shown, record);
  }

  // One message after the other, each to the end (its DNS step included),
  // as if they arrived in this order: a junk verdict's checksum catches the
  // exact copies among the messages before it.
  {
    auto lock = store.Lock();
    for (const auto& entry : records)
      while (classifier.ClassifyStep(entry.second, lock) != 0) {
      }
  }

  {
    auto lock = store.Lock();
    for (const auto& [file, record] : records) {
      const std::string flags = model::StatusFlags(*record);
      out << TabSeparatedLine({file, record->category, record->reason, flags.empty() ? "-" : flags});
    }
  }
  out.flush();
  if (options.save && !data.Save()) return kExitFailed;
  return kExitOk;
}

}  // namespace sorvane::app
