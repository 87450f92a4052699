#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "model/MailMessage.h"
#include "store/SqliteDatabase.h"

namespace sorvane::store {

// How one record is kept in the message cache: one row per record, keyed by
// account and uid, holding what the header fetch brought (raw, header and
// body text, size, received bytes) and what the engine made of it (header
// fields, checksum, links, relays, attachment name, category, reason,
// colour, step flags, tags), beside the status letters it had when written.
// Not kept: what the next check finds out again (the message number, the
// seen flag, the checked message id), the classifier's busy flag, and the
// parts and texts of the body analysis, which come back when needed.

// What one header fetch keeps at most, and so what a cached record may
// hold: the raw text and the header and body text together (the POP3
// session's caps), the entries and bytes of the link and relay lists (the
// body analysis's caps), and any other text.
inline constexpr std::size_t kMaxCachedRawText = 80000;
inline constexpr std::size_t kMaxCachedHeaderAndBody = std::size_t{1} << 20;
inline constexpr std::size_t kMaxCachedListEntries = 1000;
inline constexpr std::size_t kMaxCachedListText = 256 * 1024;
inline constexpr std::size_t kMaxCachedField = 64 * 1024;
// Longer values are not read from the file at all: a row stays well below.
inline constexpr int kMaxCachedRowBytes = 4 << 20;

// The table's definition, and the statements that write one row (replacing
// the row of the same key in place; the row's rowid comes back) and read
// every row in the order the rows were first written.
const std::string& CachedRecordSchema();
// How many values a row holds: the parameters of WriteCachedRecordSql().
int CachedRecordColumns();
const std::string& WriteCachedRecordSql();
const std::string& ReadCachedRecordsSql();

// Whether a record is one the cache keeps: it has its headers, is not
// withdrawn and has a real uid.
bool Cacheable(const model::MailMessage& record);
// Whether it fits the bounds above (a message retrieved whole does not).
bool FitsCache(const model::MailMessage& record);

// Binds the record's values to WriteCachedRecordSql().
void BindCachedRecord(SqliteDatabase::Statement& write, const model::MailMessage& record);

// Where the current row of ReadCachedRecordsSql() is, its key and its
// status letters.
struct CachedKey {
  std::int64_t rowid = 0;
  std::string account;
  std::string uid;
  std::string statusLetters;
};
CachedKey ReadCachedKey(const SqliteDatabase::Statement& read);
// The current row as a record that has its headers; none when a value is
// one no header fetch and no engine step gives (out of range, too long, an
// empty or provisional uid).
std::optional<model::MailMessage> ReadCachedRecord(const SqliteDatabase::Statement& read);

// A digest of every value the row of this record holds.
std::uint64_t CachedRecordDigest(const model::MailMessage& record);

}  // namespace sorvane::store
