#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/MailMessage.h"
#include "model/MimePart.h"

namespace sorvane::parse {

// The MIME part splitting behind SplitParts, SplitByBoundary and DecodePart.
// Parts and boundaries are gathered in the order they are made and put on
// the message's lists by Commit() in one go, newest first.
class PartSplitter {
 public:
  // Nested multiparts are followed this deep; deeper ones stay in their
  // container's body (each level copies the rest of the text).
  static constexpr int kMaxNesting = 16;

  bool Split(std::string_view text, const std::string& boundary, int depth);
  // Decodes `part` in place; nested parts go to the gathered list.
  void Decode(model::MimePart& part, bool wholeMessage, int depth);
  void AddBoundary(const std::string& boundary) { boundaries_.push_back(boundary); }
  // Puts the gathered parts and boundaries at the front of the message's lists.
  void Commit(model::MailMessage& message);

 private:
  // Decodes a new part and gathers it ahead of the parts nested in it.
  void AddPart(model::MimePart part, int depth);
  // Applies the header rules to one trimmed header line; true when the line
  // belongs to the header block by them.
  bool ReadHeaderLine(model::MimePart& part, const std::string& line, std::string_view rest, int depth,
                      bool& madeNested);

  std::vector<model::MimePart> made_;
  std::vector<std::string> boundaries_;
};

}  // namespace sorvane::parse
