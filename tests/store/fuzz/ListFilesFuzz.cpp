// libFuzzer target: the readers of the seven list files on any bytes, each
// feeding the store's lists as at start-up, then the writers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/Lists.h"
#include "model/ListDate.h"
#include "model/ListStore.h"
#include "store/AddressFile.h"
#include "store/ChecksumFile.h"
#include "store/RejectFile.h"
#include "store/StatusFile.h"
#include "store/UrlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  model::ListStore store;
  // A fixed clock makes any date-dependent handling depend on the input bytes alone.
  const model::DateTime now = model::MakeDateTime({2024, 3, 20, 10, 30, 0});
  store.now = [now] { return now; };
  // Set while the readers feed the lists and cleared before the writers run, as at start-up.
  store.isLoading = true;
  // The same bytes go to every reader, so each parses the same input differently.
  store::ReadTextLines(bytes, [&](const std::string& line) { filter::AddFriend(store, line); });
  store::ReadRejectBytes(bytes, [&](const std::string& line) { filter::AddToReject(store, line); });
  store::ReadChecksumLines(bytes, [&](const store::ChecksumLine& line) {
    filter::AddChecksum(store, line.checksum, line.from, "", line.dateText);
  });
  // The readers' lines fill friendList, rejectList, checksumList, urlList and statusList, which
  // the writers below format.
  store::ReadTextLines(bytes, [&](const std::string& line) { filter::AddUrl(store, line, false); });
  store::ReadStatusLines(bytes, [&](const std::string& line) { store.AddStatusLine(line); });
  store.isLoading = false;

  // The formatted text is discarded: a run only needs each writer to return.
  store::FormatAddressFile(store.friendList);
  store::FormatAddressFile(store.rejectList);
  store::FormatChecksumFile(store.checksumList, true);
  store::FormatUrlFile(store.urlList);
  store::FormatStatusFile(store.statusList, now, false);
  return 0;
}
