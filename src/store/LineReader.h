#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::store {

// Reads text lines from bytes in memory the way a fixed line buffer does:
// each piece runs up to and including the next LF, or ends after
// `maxLength` bytes (the rest of a longer line comes as the next piece).
// A piece that holds a NUL byte ends there, as a C string would. A CR
// stays in the piece; callers trim.
class LineReader {
 public:
  explicit LineReader(std::string_view data) : data_(data) {}

  // The next piece; false when the data is used up.
  bool Next(std::string& line, size_t maxLength = 1023);
  bool AtEnd() const { return position_ >= data_.size(); }
  // Bytes taken so far.
  size_t position() const { return position_; }

 private:
  std::string_view data_;
  size_t position_ = 0;
};

// Reads lines in blocks from a byte source (reject.dat may be long): runs of
// CR and LF separate lines, so LF, CR and CR LF files all read, blank lines
// vanish, and a line cut by the end of a block is completed from the next
// one. A line longer than a whole block is skipped up to its end; the lines
// after it are read as usual.
class BlockLineReader {
 public:
  static constexpr size_t kBlockSize = 20480;
  // Fills up to `size` bytes; 0 at the end of the source.
  using ReadFn = std::function<size_t(char* buffer, size_t size)>;

  explicit BlockLineReader(ReadFn read);

  // The next line (not trimmed, cut at a NUL byte); false at the end.
  bool Next(std::string& line);
  // Over-long lines skipped so far.
  int skippedLines() const { return skipped_; }

 private:
  // Moves unread bytes to the front and reads behind them; false when
  // nothing more came.
  bool Refill();

  ReadFn read_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool sourceDone_ = false;
  int skipped_ = 0;
};

}  // namespace sorvane::store
