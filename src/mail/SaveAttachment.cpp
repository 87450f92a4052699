#include "mail/SaveAttachment.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/TextUtil.h"
#include "filter/Heuristics.h"
#include "parse/BodyAnalyzer.h"

namespace sorvane::mail {

namespace {

constexpr int kRetrieveAttempts = 2;

bool Incomplete(const model::MailMessage& message) { return message.bytesReceived < message.size; }

std::string WithoutQuotes(std::string name) {
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
  return name;
}

bool Dangerous(const std::string& name) { return filter::AttachmentRisk(name) == 1; }

// Name endings that a Linux desktop runs, or hands to an interpreter, when
// the file is opened.
constexpr std::string_view kProgramEndings[] = {".desktop", ".sh", ".run", ".appimage", ".jar", ".py", ".pl"};

bool ProgramName(std::string_view name) {
  const std::string lower = common::ToLower(name);
  for (std::string_view ending : kProgramEndings)
    if (lower.ends_with(ending)) return true;
  return Dangerous(lower);
}

// Whether opening the saved file could run it: the sender's name for it or
// the name it was saved under ends like a program's, the file carries an
// execute bit (an existing file that was overwritten keeps its mode), or
// its bytes begin like a program's (an ELF binary, a "#!" script). When in
// doubt it could.
bool MayRunWhenOpened(const std::string& path, const std::string& attachmentName, std::string_view bytes) {
  namespace fs = std::filesystem;
  if (ProgramName(attachmentName) || ProgramName(fs::path(path).filename().string())) return true;
  if (bytes.starts_with("#!") || bytes.starts_with("\177ELF")) return true;
  std::error_code error;
  const fs::perms mode = fs::status(path, error).permissions();
  if (error) return true;
  return (mode & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

// Retrieves the message whole and analyses it again; false when it is gone.
bool CompleteMessage(const MessageKey& key, AttachmentServices& services) {
  for (int attempt = 0; attempt < kRetrieveAttempts; ++attempt) {
    std::optional<model::MailMessage> copy;
    {
      auto lock = services.store.Lock();
      model::MailMessage* message = services.store.FindMessage(key.uid, key.messageId);
      if (message == nullptr) return false;
      if (!Incomplete(*message)) return true;
      message->headersParsed = 0;
      message->contentDone = 0;
      message->classified = 0;
      message->rulesDone = 0;
      copy = *message;
    }
    const bool fetched = services.fetcher.RetrieveWhole(*copy);
    auto lock = services.store.Lock();
    model::MailMessage* message = services.store.FindMessage(key.uid, key.messageId);
    if (message == nullptr) return false;
    if (!fetched || Incomplete(*message)) continue;
    parse::SplitParts(*message);
    size_t blank = message->rawText.find("\r\n\r\n");
    size_t skip = 4;
    if (blank == std::string::npos) {
      blank = message->rawText.find("\n\n");
      skip = 2;
    }
    message->bodyText = blank == std::string::npos ? std::string() : message->rawText.substr(blank + skip);
    while (services.classifier.ClassifyStep(message, lock) != 0) {
      message = services.store.FindMessage(key.uid, key.messageId);
      if (message == nullptr) return false;
    }
  }
  auto lock = services.store.Lock();
  model::MailMessage* message = services.store.FindMessage(key.uid, key.messageId);
  return message != nullptr && !Incomplete(*message);
}

// The part named `partName`, none when the message has no such part.
std::optional<model::MimePart> NamedPart(const model::MailMessage& message, const std::string& partName) {
  for (model::MimePart& candidate : parse::MessageParts(message))
    if (candidate.name == partName) return std::move(candidate);
  return std::nullopt;
}

// Asks where to save the part, writes its bytes there and opens the file
// unless that could run it.
std::string SavePart(const std::optional<model::MimePart>& part, AttachmentServices& services) {
  if (!part) return {};
  const std::string name = WithoutQuotes(part->name);
  const std::string proposed = ProposedAttachmentName(name);
  if (Dangerous(name) || Dangerous(proposed)) {
    services.errors.ShowAppMessage("Possible Virus. Attachment was not saved.", "Warning",
                                   {common::BoxButtons::Ok, common::BoxIcon::Exclamation});
    return {};
  }
  std::optional<std::string> path = services.dialog.AskSavePath(kAttachFolder, proposed);
  if (!path || path->empty()) return {};

  const bool decoded = part->encoding == "BASE64" || part->encoding == "QUOTED-PRINTABLE";
  const std::string& bytes = decoded ? part->decoded : part->text;
  std::FILE* file = std::fopen(path->c_str(), "wb");
  bool ok = file != nullptr;
  if (ok) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
  }
  if (!ok) {
    services.errors.ShowAppMessage("Could not save file '" + *path + "'", "Error", common::BoxButtons::Ok);
    return {};
  }
  // A program is saved but never started from here.
  if (!MayRunWhenOpened(*path, name, bytes)) services.window.OpenFile(*path);
  return *path;
}

}  // namespace

std::string ProposedAttachmentName(const std::string& name) {
  std::string base = name;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  std::string clean;
  for (char c : base) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) clean += c;
  }
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
  size_t start = clean.find_first_not_of(' ');
  clean = start == std::string::npos ? std::string() : clean.substr(start);
  if (clean.find_first_not_of('.') == std::string::npos) return "attachment";
  return clean;
}

std::string SaveAttachment(const MessageKey& key, const std::string& partName, AttachmentServices services) {
  bool incomplete = false;
  {
    auto lock = services.store.Lock();
    model::MailMessage* message = services.store.FindMessage(key.uid, key.messageId);
    if (message == nullptr) return {};
    incomplete = Incomplete(*message);
  }
  if (incomplete && !CompleteMessage(key, services)) {
    services.errors.ShowAppMessage(kAttachmentNotSaved, "Warning", common::BoxButtons::Ok);
    return {};
  }

  std::optional<model::MimePart> part;
  {
    auto lock = services.store.Lock();
    model::MailMessage* message = services.store.FindMessage(key.uid, key.messageId);
    if (message == nullptr) return {};
    part = NamedPart(*message, partName);
  }
  return SavePart(part, services);
}

std::string SaveAttachment(const model::MailMessage& wholeMessage, const std::string& partName,
                           AttachmentServices services) {
  return SavePart(NamedPart(wholeMessage, partName), services);
}

}  // namespace sorvane::mail
