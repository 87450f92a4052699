/*
 * Builds the classifier over the store's rules, dictionaries and learning filter, then loads the
 * custom rules while holding the store's lock.
 */
#include "cli/ConsoleFilter.h"

namespace sorvane::cli {

ConsoleFilter::ConsoleFilter(ConsoleStore& data, filter::DnsblChecker* dnsbl)
    : rules_(data.store),
      classifier_(data.store, filter::FilterServices{&data.dictionaries, &rules_, dnsbl, &data.learning.filter}) {
  auto lock = data.store.Lock();
  filter::LoadRules(data.store);
}

}  // namespace sorvane::cli
