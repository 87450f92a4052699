/*
 * Maps mail records to rows of an SQLite messages table and back. Three fixed tables of text, list
 * and number columns drive the schema, the upsert and select statements, binding, reading, the
 * size checks and a digest, so their order fixes every column position. BindCachedRecord fills
 * 1-based parameters and the readers take 0-based result columns in ColumnNames order, with rowid
 * last. A row that fails a range or size check reads back as no record.
 */
#include "store/CachedRecord.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/StatusFlags.h"

namespace sorvane::store {
namespace {

using model::MailMessage;

// A record with this uid is never cached, and a row holding it is dropped when read.
constexpr const char* kProvisionalUid = "!-!";

// A string field, through a member pointer, with its column name and the most bytes a cached
// record may hold in it.
struct TextColumn {
  const char* name;
  std::string MailMessage::*field;
  std::size_t cap;
};

// The texts of a record, the header fetch's first.
const TextColumn kTextColumns[] = {
    {"rawText", &MailMessage::rawText, kMaxCachedRawText},
    {"headerText", &MailMessage::headerText, kMaxCachedHeaderAndBody},
    {"bodyText", &MailMessage::bodyText, kMaxCachedHeaderAndBody},
    {"subject", &MailMessage::subject, kMaxCachedField},
    {"toList", &MailMessage::toList, kMaxCachedField},
    {"fromField", &MailMessage::fromField, kMaxCachedField},
    {"fromName", &MailMessage::fromName, kMaxCachedField},
    {"fromAddress", &MailMessage::fromAddress, kMaxCachedField},
    {"dateDisplay", &MailMessage::dateDisplay, kMaxCachedField},
    {"dateHeader", &MailMessage::dateHeader, kMaxCachedField},
    {"boundary", &MailMessage::boundary, kMaxCachedField},
    {"transferEncoding", &MailMessage::transferEncoding, kMaxCachedField},
    {"attachmentName", &MailMessage::attachmentName, kMaxCachedField},
    {"category", &MailMessage::category, kMaxCachedField},
    {"reason", &MailMessage::reason, kMaxCachedField},
    {"mark", &MailMessage::mark, kMaxCachedField},
    {"subjectDisplay", &MailMessage::subjectDisplay, kMaxCachedField},
    {"fromNameDisplay", &MailMessage::fromNameDisplay, kMaxCachedField},
    {"toListDisplay", &MailMessage::toListDisplay, kMaxCachedField},
};

// Lists of entries whose text never holds a LF (a link ends before one, a
// relay address comes from one header line): kept as their texts, each
// followed by a LF.
struct ListColumn {
  const char* name;
  std::vector<model::AddressEntry> MailMessage::*field;
};
const ListColumn kListColumns[] = {
    {"urls", &MailMessage::urls},
    {"relayIps", &MailMessage::relayIps},
};

// An integer field with the inclusive range a cached value must lie in, and accessors that widen
// it to int64 and narrow it back.
struct NumberColumn {
  const char* name;
  std::int64_t min;
  std::int64_t max;
  std::int64_t (*get)(const MailMessage&);
  void (*set)(MailMessage&, std::int64_t);
};

template <auto Field>
constexpr NumberColumn Number(const char* name, std::int64_t min, std::int64_t max) {
  return {name, min, max, [](const MailMessage& m) { return static_cast<std::int64_t>(m.*Field); },
          [](MailMessage& m, std::int64_t value) {
            // decltype of the lvalue m.*Field is a reference, stripped here; the cast can narrow,
            // so values are checked with Within first.
            m.*Field = static_cast<std::remove_reference_t<decltype(m.*Field)>>(value);
          }};
}

template <auto Field>
constexpr NumberColumn Flag(const char* name) {
  return Number<Field>(name, 0, 1);
}

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// A flag outside 0 or 1, a negative size, or a checksum or colour beyond int32 or uint32 makes a
// record unfit and its row unreadable.
const NumberColumn kNumberColumns[] = {
    Number<&MailMessage::size>("size", 0, kLargest),
    Number<&MailMessage::bytesReceived>("bytesReceived", 0, kLargest),
    Number<&MailMessage::checksum>("checksum", std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max()),
    Number<&MailMessage::colour>("colour", 0, std::numeric_limits<uint32_t>::max()),
    Flag<&MailMessage::textComplete>("textComplete"),
    Flag<&MailMessage::hasAttachment>("hasAttachment"),
    Flag<&MailMessage::headersParsed>("headersParsed"),
    Flag<&MailMessage::rulesDone>("rulesDone"),
    Flag<&MailMessage::contentDone>("contentDone"),
    Flag<&MailMessage::dnsblDone>("dnsblDone"),
    Flag<&MailMessage::classified>("classified"),
    Flag<&MailMessage::quarantined>("quarantined"),
    Flag<&MailMessage::junkTag>("junkTag"),
    Flag<&MailMessage::junkBin>("junkBin"),
    Flag<&MailMessage::friendTag>("friendTag"),
    Flag<&MailMessage::acceptTag>("acceptTag"),
    Flag<&MailMessage::deleteTag>("deleteTag"),
    Flag<&MailMessage::restoredFlag>("restoredFlag"),
    Flag<&MailMessage::keepFlag>("keepFlag"),
};

// Columns of a row: the key and the status letters, then the tables above
// in their order.
constexpr int kKeyColumns = 3;
// 0-based: 3 keys and 19 texts put the lists at 22, 2 lists put the numbers at 24, and 19 numbers
// put rowid at 43.
constexpr int kFirstText = kKeyColumns;
constexpr int kFirstList = kFirstText + static_cast<int>(std::size(kTextColumns));
constexpr int kFirstNumber = kFirstList + static_cast<int>(std::size(kListColumns));

// The one source of column order for the schema, the upsert and the select.
std::vector<std::string> ColumnNames() {
  std::vector<std::string> names = {"account", "uid", "statusLetters"};
  for (const TextColumn& c : kTextColumns) names.emplace_back(c.name);
  for (const ListColumn& c : kListColumns) names.emplace_back(c.name);
  for (const NumberColumn& c : kNumberColumns) names.emplace_back(c.name);
  return names;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// Each entry ends with a LF: two entries "a" and "b" give "a\nb\n", and an empty list gives an
// empty text.
std::string ListText(const std::vector<model::AddressEntry>& entries) {
  std::string text;
  for (const model::AddressEntry& entry : entries) {
    text += entry.text;
    text += '\n';
  }
  return text;
}

// The entries of a list's text; none when it holds more than a record may.
std::optional<std::vector<model::AddressEntry>> ListEntries(std::string_view text) {
  if (text.size() > kMaxCachedListText) return std::nullopt;
  std::vector<model::AddressEntry> entries;
  while (!text.empty()) {
    // find gives npos when no LF is left, so min makes the last piece run to the end of the text.
    const size_t end = std::min(text.find('\n'), text.size());
    // Empty pieces are skipped, so an entry with empty text does not come back.
    if (end > 0) {
      if (entries.size() == kMaxCachedListEntries) return std::nullopt;
      entries.emplace_back().text = std::string(text.substr(0, end));
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return entries;
}

bool Within(const NumberColumn& column, std::int64_t value) { return value >= column.min && value <= column.max; }

}  // namespace

// Built once; only account and uid get a type (NOT NULL blobs), the rest none, so each value keeps
// the storage class it was bound with.
const std::string& CachedRecordSchema() {
  static const std::string schema = [] {
    std::vector<std::string> columns;
    for (const std::string& name : ColumnNames())
      columns.push_back(name + (name == "account" || name == "uid" ? " BLOB NOT NULL" : ""));
    return "CREATE TABLE messages(" + Joined(columns, ", ") + ", PRIMARY KEY(account, uid));";
  }();
  return schema;
}

int CachedRecordColumns() {
  static const int count = static_cast<int>(ColumnNames().size());
  return count;
}

const std::string& WriteCachedRecordSql() {
  static const std::string sql = [] {
    const std::vector<std::string> names = ColumnNames();
    std::vector<std::string> marks(names.size(), "?");
    std::vector<std::string> updates;
    // Starting at 2 skips account and uid, so a conflict replaces every other column, status
    // letters included; RETURNING gives the rowid whether inserted or updated.
    for (size_t i = 2; i < names.size(); ++i) updates.push_back(names[i] + " = excluded." + names[i]);
    return "INSERT INTO messages(" + Joined(names, ", ") + ") VALUES(" + Joined(marks, ", ") +
           ") ON CONFLICT(account, uid) DO UPDATE SET " + Joined(updates, ", ") + " RETURNING rowid";
  }();
  return sql;
}

const std::string& ReadCachedRecordsSql() {
  // rowid is appended after the 43 named columns, which is where ReadCachedKey looks for it.
  static const std::string sql = "SELECT " + Joined(ColumnNames(), ", ") + ", rowid FROM messages ORDER BY rowid";
  return sql;
}

bool Cacheable(const MailMessage& record) {
  // A record qualifies only once its headers are in, while it is not withdrawn and has a real uid.
  return record.hasHeaders && !record.withdrawn && !record.uid.empty() && record.uid != kProvisionalUid;
}

bool FitsCache(const MailMessage& record) {
  if (record.uid.size() > kMaxCachedField || record.account.size() > kMaxCachedField) return false;
  for (const TextColumn& column : kTextColumns)
    if ((record.*column.field).size() > column.cap) return false;
  // Each of headerText and bodyText may reach the cap alone, but together they must stay within it
  // too.
  if (record.headerText.size() + record.bodyText.size() > kMaxCachedHeaderAndBody) return false;
  for (const ListColumn& column : kListColumns) {
    const auto& entries = record.*column.field;
    if (entries.size() > kMaxCachedListEntries) return false;
    size_t bytes = 0;
    for (const model::AddressEntry& entry : entries) {
      // A LF inside an entry would split it into two when read back.
      if (entry.text.find('\n') != std::string::npos) return false;
      // Plus one for the LF ListText adds, so bytes equals the stored text's length.
      bytes += entry.text.size() + 1;
    }
    if (bytes > kMaxCachedListText) return false;
  }
  for (const NumberColumn& column : kNumberColumns)
    if (!Within(column, column.get(record))) return false;
  return true;
}

void BindCachedRecord(SqliteDatabase::Statement& write, const MailMessage& record) {
  // Parameters are 1-based: account 1, uid 2, status letters 3, texts from 4.
  write.BindBlob(1, record.account).BindBlob(2, record.uid).BindBlob(3, model::StatusFlags(record));
  int index = kFirstText + 1;
  for (const TextColumn& column : kTextColumns) write.BindBlob(index++, record.*column.field);
  for (const ListColumn& column : kListColumns) write.BindBlob(index++, ListText(record.*column.field));
  for (const NumberColumn& column : kNumberColumns) write.Bind(index++, column.get(record));
}

CachedKey ReadCachedKey(const SqliteDatabase::Statement& read) {
  return {read.Int64(kFirstNumber + static_cast<int>(std::size(kNumberColumns))), read.Text(0), read.Text(1),
          read.Text(2)};
}

std::optional<MailMessage> ReadCachedRecord(const SqliteDatabase::Statement& read) {
  MailMessage record;
  record.account = read.Text(0);
  record.uid = read.Text(1);
  // Status letters are read by ReadCachedKey instead.
  if (record.account.empty() || record.uid.empty() || record.uid == kProvisionalUid) return std::nullopt;
  int index = kFirstText;
  for (const TextColumn& column : kTextColumns) record.*column.field = read.Text(index++);
  for (const ListColumn& column : kListColumns) {
    std::optional<std::vector<model::AddressEntry>> entries = ListEntries(read.Text(index++));
    if (!entries) return std::nullopt;
    record.*column.field = std::move(*entries);
  }
  for (const NumberColumn& column : kNumberColumns) {
    const std::int64_t value = read.Int64(index++);
    // Checked before set, whose cast could otherwise narrow an out-of-range value.
    if (!Within(column, value)) return std::nullopt;
    column.set(record, value);
  }
  // Applies the per-column text caps and the combined header and body cap, which reading alone
  // does not check.
  if (!FitsCache(record)) return std::nullopt;
  record.hasHeaders = 1;
  // The body analysis ran (its checksum is there): its parts and texts come
  // back when they are needed.
  record.analysisReleased = record.checksum != 0 ? 1 : 0;
  return record;
}

std::uint64_t CachedRecordDigest(const MailMessage& record) {
  // Each value is XORed into the digest and then multiplied; account, uid and status letters are
  // left out, so only the record's content counts.
  constexpr std::uint64_t kMultiplier = 0x100000001b3ULL;
  std::uint64_t digest = 0xcbf29ce484222325ULL;
  const auto add = [&digest](std::uint64_t value) { digest = (digest ^ value) * kMultiplier; };
  const std::hash<std::string_view> hash;
  // Lengths go in too, so that moving bytes between fields changes the digest.
  const auto addText = [&](std::string_view text) {
    add(text.size());
    add(hash(text));
  };
  for (const TextColumn& column : kTextColumns) addText(record.*column.field);
  for (const ListColumn& column : kListColumns) {
    const auto& entries = record.*column.field;
    // The entry count goes in first, so splitting the same bytes into other entries changes the
    // digest.
    add(entries.size());
    for (const model::AddressEntry& entry : entries) addText(entry.text);
  }
  for (const NumberColumn& column : kNumberColumns) add(static_cast<std::uint64_t>(column.get(record)));
  return digest;
}

}  // namespace sorvane::store
