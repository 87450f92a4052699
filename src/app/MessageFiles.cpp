/*
 * Turns command-line paths into the ordered list of message files to read, expanding each folder
 * into its entries that are not folders, sorted by name, and fills a record from a whole message
 * the way the POP3 session fills it from a TOP fetch.
 */
#include "app/MessageFiles.h"

#include <algorithm>

#include "app/ConsoleText.h"
#include "parse/TopFetch.h"

namespace sorvane::app {

namespace fs = std::filesystem;

std::vector<MessageFile> MessageFiles(const std::vector<std::string>& paths, const std::string& inputFolder,
                                      std::ostream& err) {
  const fs::path base = inputFolder.empty() ? fs::path(".") : fs::path(inputFolder);
  std::vector<MessageFile> files;
  for (const std::string& given : paths) {
    const fs::path path = base / given;
    std::error_code error;
    // Anything not known to be a folder, including a path whose status cannot be read, is kept as
    // a single file.
    if (!fs::is_directory(path, error)) {
      files.push_back({given, path});
      continue;
    }
    std::vector<std::string> inFolder;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (!it->is_directory(error)) inFolder.push_back(it->path().filename().string());
    // A read error ends the listing early, but the names gathered before it are still sorted and
    // added.
    if (error) err << ConsoleText("sorvane-cli: cannot read the folder '" + given + "': " + error.message()) << "\n";
    std::sort(inFolder.begin(), inFolder.end());
    for (const std::string& name : inFolder) files.push_back({(fs::path(given) / name).string(), path / name});
  }
  return files;
}

void FillAsFetched(model::MailMessage& record, const std::string& wholeMessage) {
  // Only these fields are moved across, so the record keeps its account, number, uid and every
  // other field it had.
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

}  // namespace sorvane::app
