/*
 * Reads list files as trimmed lines through LineReader and writes address lists back, one entry
 * per CR LF line.
 */
#include "store/AddressFile.h"

#include "common/TextUtil.h"
#include "store/LineReader.h"

namespace sorvane::store {

void ReadTextLines(std::string_view bytes, const LineHandler& handle, const Pump& pump, int pumpEvery) {
  LineReader reader(bytes);
  std::string line;
  int count = 0;
  while (reader.Next(line)) {
    handle(common::Trimmed(line));
    if (pump && ++count % pumpEvery == 0) pump();
  }
}

std::string FormatAddressFile(const model::AddressList& list) {
  // An empty list still yields non-empty output.
  if (list.empty()) return " ";
  std::string out;
  for (const model::AddressEntry& entry : list) {
    out += entry.text;
    out += "\r\n";
  }
  return out;
}

}  // namespace sorvane::store
