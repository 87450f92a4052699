#include "store/LineReader.h"

#include <algorithm>
#include <cstring>

namespace sorvane::store {

bool LineReader::Next(std::string& line, size_t maxLength) {
  line.clear();
  if (AtEnd()) return false;
  const size_t available = std::min(maxLength, data_.size() - position_);
  std::string_view piece = data_.substr(position_, available);
  const size_t newline = piece.find('\n');
  if (newline != std::string_view::npos) piece = piece.substr(0, newline + 1);
  position_ += piece.size();
  line.assign(piece.substr(0, piece.find('\0')));
  return true;
}

namespace {
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
}  // namespace

BlockLineReader::BlockLineReader(ReadFn read) : read_(std::move(read)), buffer_(kBlockSize) {}

bool BlockLineReader::Refill() {
  if (sourceDone_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) return false;
  const size_t got = read_(buffer_.data() + end_, buffer_.size() - end_);
  if (got == 0) {
    sourceDone_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool BlockLineReader::Next(std::string& line) {
  bool skipping = false;  // inside a line longer than a block
  for (;;) {
    while (begin_ < end_ && IsLineEnd(buffer_[begin_])) {
      ++begin_;
      skipping = false;
    }
    if (begin_ == end_) {
      if (!Refill()) return false;
      continue;
    }
    const char* start = buffer_.data() + begin_;
    const char* stop = std::find_if(start, static_cast<const char*>(buffer_.data() + end_), IsLineEnd);
    const bool complete = stop != buffer_.data() + end_;
    if (complete || sourceDone_) {
      begin_ = static_cast<size_t>(stop - buffer_.data());
      if (skipping) continue;
      std::string_view text(start, static_cast<size_t>(stop - start));
      line.assign(text.substr(0, text.find('\0')));
      return true;
    }
    // Cut by the end of the block: move it to the front and read behind it.
    if (begin_ == 0 && end_ == buffer_.size()) {
      // The whole block is one line: drop it and everything up to its end.
      if (!skipping) ++skipped_;
      skipping = true;
      begin_ = end_;
      continue;
    }
    if (!Refill()) {
      // The source ended: what is left is the last line.
      continue;
    }
  }
}

}  // namespace sorvane::store
