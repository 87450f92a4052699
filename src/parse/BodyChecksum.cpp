/*
 * Computes a message's body checksum in one pass over its markup-free workText. Each line is
 * trimmed and upper-cased; boundary lines are skipped, and Content-Type and
 * Content-Transfer-Encoding lines only restart the running weight. Text lines add their characters
 * times that weight, which rises by one per character across lines. The counted text is also
 * gathered into checkText, and a NAME= parameter of a non-text part becomes attachmentName. The
 * lineCount from RemoveMarkup decides which leading and trailing text lines are left out.
 */
#include <cstdint>

#include "common/TextUtil.h"
#include "parse/BodySteps.h"

namespace sorvane::parse {
namespace {

// Lines longer than this count only their first 60 per cent.
constexpr size_t kLongLine = 70;

class ChecksumPass {
 public:
  ChecksumPass(model::MailMessage& message, int lineCount) : message_(message), lineCount_(lineCount) {}

  void Run() {
    const std::string& text = message_.workText;
    size_t position = 0;
    while (position < text.size()) {
      const size_t lineFeed = text.find('\n', position);
      std::string_view line;
      if (lineFeed == std::string::npos) {
        line = std::string_view(text).substr(position);
        position = text.size();
      } else {
        // The character before the LF (the CR of a CR LF) is dropped.
        line = std::string_view(text).substr(position, lineFeed > position ? lineFeed - position - 1 : 0);
        position = lineFeed + 1;
      }
      // upper_ is reused for every line, so lines do not each allocate.
      common::ToUpperInto(common::TrimmedView(line), upper_);
      ReadLine(upper_);
    }
    message_.checksum = static_cast<int32_t>(sum_);
  }

 private:
  void ReadLine(const std::string& line) {
    if (line.empty()) return;
    // A non-text Content-Type without NAME= leaves the name to the next line holding one.
    if (namePending_) {
      if (const size_t at = line.find("NAME="); at != std::string::npos) {
        message_.attachmentName = line.substr(at + 5);
        namePending_ = false;
      }
    }
    if (line.rfind("--", 0) == 0) return;
    // "CONTENT-TYPE: " is 14 characters, so substr(14) is in range.
    if (line.rfind("CONTENT-TYPE", 0) == 0 && line.size() >= 14) {
      ReadContentType(line);
      return;
    }
    if (const size_t at = line.find("CONTENT-TRANSFER-ENCODING:"); at != std::string::npos) {
      // The weight restarts at the match position plus 25, e.g. 25 when the line begins with the
      // header.
      weight_ = static_cast<int64_t>(at + 25);
      return;
    }
    ReadTextLine(line);
  }

  void ReadContentType(const std::string& line) {
    std::string value = common::Trimmed(std::string_view(line).substr(14));
    const size_t semicolon = value.find(';');
    // Example: "CONTENT-TYPE: TEXT/PLAIN; CHARSET=X" gives value "TEXT/PLAIN; CHARSET=X" and
    // weight 10; without parameters the weight is -1.
    weight_ = semicolon == std::string::npos ? -1 : static_cast<int64_t>(semicolon);
    const std::string type = value.substr(0, semicolon);
    if (type == "TEXT/PLAIN" || type == "TEXT/HTML") return;
    const size_t name = line.find("NAME=");
    weight_ = name == std::string::npos ? -1 : static_cast<int64_t>(name);
    if (name != std::string::npos) {
      message_.attachmentName = line.substr(name + 5);
    } else {
      namePending_ = true;
    }
  }

  void ReadTextLine(const std::string& line) {
    ++textLines_;
    const size_t length = line.size();
    // Example: a 100-character line counts its first 60; a 70-character line counts all 70.
    const size_t counted = length > kLongLine ? static_cast<size_t>(static_cast<double>(length) * 0.6) : length;
    // The last four lines (by the count of line ends) and the first twentieth
    // stay out.
    if (lineCount_ > 4 && textLines_ >= lineCount_ - 4) return;
    if (textLines_ <= lineCount_ / 20) return;
    for (size_t i = 0; i < counted; ++i) {
      // Bytes are sign-extended, so 0xE9 counts as -23 before the unsigned conversion.
      const int32_t c = static_cast<signed char>(line[i]);
      // Unsigned arithmetic: the sum wraps around at 32 bits.
      if (weight_ == 2) {
        sum_ -= static_cast<uint32_t>(c);
      } else {
        sum_ += static_cast<uint32_t>(c) * static_cast<uint32_t>(weight_);
      }
      ++weight_;
    }
    // checkText gets the same counted prefix, each line ended by CR LF.
    message_.checkText.append(line, 0, counted);
    message_.checkText += "\r\n";
  }

  model::MailMessage& message_;
  const int64_t lineCount_;
  int64_t textLines_ = 0;
  int64_t weight_ = 0;
  uint32_t sum_ = 0;
  bool namePending_ = false;
  std::string upper_;  // the line being read, trimmed and in capitals
};

}  // namespace

// Each call uses a fresh pass, so no weight or line count carries over between messages.
void ComputeBodyChecksum(model::MailMessage& message, int lineCount) { ChecksumPass(message, lineCount).Run(); }

}  // namespace sorvane::parse
