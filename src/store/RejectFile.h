#pragma once

#include <string_view>

#include "store/AddressFile.h"
#include "store/LineReader.h"

namespace sorvane::store {

// reject.dat, which may hold many thousands of lines: read in 20480-byte
// blocks, lines separated by any run of CR and LF, each trimmed and handed
// on. A line longer than a block is skipped. `pump` runs every 100 lines.
// Returns the number of over-long lines skipped.
int ReadRejectLines(const BlockLineReader::ReadFn& read, const LineHandler& handle, const Pump& pump = {});
// The same over bytes in memory.
int ReadRejectBytes(std::string_view bytes, const LineHandler& handle, const Pump& pump = {});

}  // namespace sorvane::store
