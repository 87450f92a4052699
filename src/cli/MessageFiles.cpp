/*
 * Turns command-line paths into message records of the store. MessageFiles expands each path into
 * files, taking a folder's non-folder entries sorted by name; AddMessageRecord reads one such
 * file, screens folder entries with StartsWithMessageHeader and fills a record through
 * FillAsFetched as a TOP fetch would. ReleaseText later frees a judged record's bulky texts. Read
 * failures set the caller's unreadable flag, while skipped non-messages do not.
 */
#include "cli/MessageFiles.h"

#include <algorithm>
#include <cstring>

#include "cli/ConsoleText.h"
#include "parse/BodyAnalyzer.h"
#include "parse/TopFetch.h"
#include "store/FileIo.h"

namespace sorvane::cli {

namespace fs = std::filesystem;

namespace {
// A message's first header line is at most this long to count as one (the
// line limit of RFC 5322 is 998 characters).
constexpr size_t kLongestHeaderLine = 998;
}  // namespace

std::vector<MessageFile> MessageFiles(const std::vector<std::string>& paths, const std::string& inputFolder,
                                      std::ostream& err, bool* unreadable) {
  const fs::path base = inputFolder.empty() ? fs::path(".") : fs::path(inputFolder);
  std::vector<MessageFile> files;
  for (const std::string& given : paths) {
    const fs::path path = base / given;
    std::error_code error;
    // A missing path also lands here, as is_directory then reports false; AddMessageRecord's read
    // names the failure later.
    if (!fs::is_directory(path, error)) {
      files.push_back({given, path, false});
      continue;
    }
    std::vector<std::string> inFolder;
    // Stops at the first error; names gathered before it are still sorted and kept.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (!it->is_directory(error)) inFolder.push_back(it->path().filename().string());
    if (error) {
      err << ConsoleText("sorvane-cli: cannot read the folder '" + given + "': " + error.message()) << "\n";
      if (unreadable != nullptr) *unreadable = true;
    }
    std::sort(inFolder.begin(), inFolder.end());
    // Shown as the given folder joined with the file name, for example "mail/a.eml", so messages
    // name files as the user typed them.
    for (const std::string& name : inFolder) files.push_back({(fs::path(given) / name).string(), path / name, true});
  }
  return files;
}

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

void FillAsFetched(model::MailMessage& record, const std::string& wholeMessage) {
  // Only the fetched fields are copied, so other fields of a reused record stay.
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

void ReleaseText(model::MailMessage& record) {
  // Swapped with empty ones: clear() would keep the memory.
  std::string().swap(record.rawText);
  std::string().swap(record.headerText);
  std::string().swap(record.bodyText);
  // Decoded parts go too, leaving the fields the header declares are kept.
  parse::ReleaseBodyAnalysis(record);
}

model::MailMessage* AddMessageRecord(model::ListStore& store, const MessageFile& file, std::ostream& err,
                                     bool& unreadable) {
  std::string content;
  if (const int error = store::ReadWholeFile(file.path.string(), content); error != 0) {
    err << ConsoleText("sorvane-cli: cannot read '" + file.shown + "': " + std::strerror(error)) << "\n";
    unreadable = true;
    return nullptr;
  }
  // Only files found in a folder are screened; a file named directly is taken whatever it holds.
  if (file.inFolder && !StartsWithMessageHeader(content)) {
    err << ConsoleText("sorvane-cli: skipped '" + file.shown + "': it does not start with a message header") << "\n";
    return nullptr;
  }
  auto lock = store.Lock();
  // A file named twice finds the same record, and the hasHeaders check keeps its first fill.
  model::MailMessage* record = store.FindOrAddMessage(file.shown, "");
  if (!record->hasHeaders) FillAsFetched(*record, content);
  return record;
}

}  // namespace sorvane::cli
