#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/MailMessage.h"
#include "model/MimePart.h"

namespace sorvane::parse {

// The MIME part splitting behind SplitParts, SplitByBoundary and DecodePart.
// Parts and boundaries are gathered in the order they are made and put on
// the message's lists by Commit() in one go, newest first.
//
// The work is linear in the text: a part is split at most once (by the
// first boundary its header names), nesting is followed kMaxNesting levels
// deep, and the parts made and the bytes copied into them are capped. Once a
// cap is reached no further part is made; what is left stays in the body of
// the part that holds it.
class PartSplitter {
 public:
  // Nested multiparts are followed this deep; deeper ones stay in their
  // container's body.
  static constexpr int kMaxNesting = 16;
  // Parts made from one text at most; real messages have a few dozen.
  static constexpr size_t kMaxParts = 1000;
  // Each nesting level copies the part it splits, so the pieces cut out of
  // one text may hold this many times its bytes...
  static constexpr size_t kMaxCopiesOfText = 4;
  // ...and at least this many bytes, so that small messages nest freely.
  static constexpr size_t kMinCopiedBytes = size_t{1} << 20;

  // `textSize`: the size of the text the parts come from, which sets the
  // copy cap.
  explicit PartSplitter(size_t textSize);

  bool Split(std::string_view text, const std::string& boundary, int depth);
  // Decodes `part` in place; nested parts go to the gathered list.
  void Decode(model::MimePart& part, bool wholeMessage, int depth);
  void AddBoundary(const std::string& boundary) { boundaries_.push_back(boundary); }
  // Puts the gathered parts and boundaries at the front of the message's lists.
  void Commit(model::MailMessage& message);

 private:
  // What the header lines of one part have done so far.
  struct HeaderState {
    bool splitTried = false;  // a boundary line was followed (made parts or not)
    bool madeNested = false;  // and it made parts: the part is a container
  };

  // Takes `size` bytes from the caps for a new part; false when they are spent.
  bool Reserve(size_t size);
  // Decodes a new part and gathers it ahead of the parts nested in it.
  void AddPart(model::MimePart part, int depth);
  // Applies the header rules to one trimmed header line; true when the line
  // belongs to the header block by them.
  bool ReadHeaderLine(model::MimePart& part, const std::string& line, std::string_view rest, int depth,
                      HeaderState& state);

  std::vector<model::MimePart> made_;
  std::vector<std::string> boundaries_;
  size_t copiedBytesLeft_;
  bool capReached_ = false;
};

}  // namespace sorvane::parse
