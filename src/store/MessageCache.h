#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/ListStore.h"
#include "store/SqliteDatabase.h"

namespace sorvane::store {

inline constexpr const char* kMessageCacheFileName = "messages.db";
// Bumped whenever a row changes: a file of another version is made anew.
inline constexpr int kMessageCacheVersion = 2;

// The local message cache: the records that have their headers, as the
// header fetch and the engine left them (CachedRecord.h), in a SQLite file
// of the data folder, so that a new run shows the mailboxes at once and
// fetches only what is new. Loaded before the first check, its records are
// ones that already have their headers: the POP3 session only marks them
// seen, and withdraws those the server no longer holds like any other.
//
// The user's tags belong to the status list (Status.dat). A cached record
// whose status letters differ from the list's keeps its texts and header
// fields but is classified again, with the list's letters applied as to a
// new record: the cache never overrules the status list.
class MessageCache {
 public:
  explicit MessageCache(std::string path) : path_(std::move(path)) {}

  struct LoadReport {
    int records = 0;   // records appended to the chain
    int unusable = 0;  // rows holding values no header fetch gives: skipped, fetched again
    // Why the file was made anew (damaged, not ours, of another version) or
    // cannot be used at all; empty when it was used as it was or was new.
    std::string problem;
  };
  // Opens the file, making it anew when it cannot be used as it is, and
  // appends its records of the named accounts to the chain, in the order
  // they were first written; the servers' total grows by their number (what
  // the servers held at the last run, until a check says otherwise). Rows
  // that cannot be read are not taken: the file is made anew. The caller
  // holds the store lock.
  LoadReport Load(model::ListStore& store, const std::set<std::string>& accounts);

  struct SaveReport {
    int written = 0;
    int removed = 0;
  };
  // Brings the file in line with the chain in one transaction: rows are
  // written for the cacheable records that changed since they were loaded or
  // last written, and removed for the records no longer held. A record that
  // holds more than a header fetch brings (a message retrieved whole) keeps
  // its row as it was. Empty `problem` when it was written; otherwise the
  // file is as it was. The caller holds the store lock.
  SaveReport Save(const model::ListStore& store, std::string& problem);

  // Removes the cache file (the cache is switched off).
  static void Remove(const std::string& path) { SqliteDatabase::Remove(path); }

 private:
  using Key = std::pair<std::string, std::string>;  // account, uid
  struct Row {
    std::int64_t rowid = 0;
    std::uint64_t digest = 0;  // of what the row holds
  };
  // Opens the file unless it is open; false when no database can be made.
  bool Open(std::string& problem);
  // Throws the file away and starts an empty one.
  void Rebuild(std::string& problem);

  std::string path_;
  std::unique_ptr<SqliteDatabase> database_;
  // The rows behind records of the chain, and the rows no record took up
  // (of other accounts, unusable): these go at the next save.
  std::map<Key, Row> saved_;
  std::vector<std::int64_t> unclaimed_;
};

}  // namespace sorvane::store
