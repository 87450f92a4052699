/*
 * Feeds each non-empty trimmed line of a reject file to a handler, reading either through a block
 * read function or from bytes in memory. The in-memory form wraps the bytes in a read function
 * that copies out the next chunk, so both forms share one loop.
 */
#include "store/RejectFile.h"

#include <algorithm>
#include <cstring>

#include "common/TextUtil.h"

namespace sorvane::store {

namespace {
constexpr int kPumpEvery = 100;
}  // namespace

int ReadRejectLines(const BlockLineReader::ReadFn& read, const LineHandler& handle, const Pump& pump) {
  BlockLineReader reader(read);
  std::string line;
  int count = 0;
  while (reader.Next(line)) {
    std::string text = common::Trimmed(line);
    if (!text.empty()) handle(text);
    // The count includes empty lines too, so the pump runs after every 100th line read, whatever
    // the lines hold.
    if (pump && ++count % kPumpEvery == 0) pump();
  }
  return reader.skippedLines();
}

int ReadRejectBytes(std::string_view bytes, const LineHandler& handle, const Pump& pump) {
  size_t position = 0;
  auto read = [&](char* buffer, size_t size) {
    const size_t count = std::min(size, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    return count;
  };
  return ReadRejectLines(read, handle, pump);
}

}  // namespace sorvane::store
