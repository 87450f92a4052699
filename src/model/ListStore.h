#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/AddressList.h"
#include "model/ChecksumEntry.h"
#include "model/CustomRule.h"
#include "model/DateTime.h"
#include "model/DnsblServer.h"
#include "model/IpStat.h"
#include "model/KeyedList.h"
#include "model/MailAccount.h"
#include "model/MailMessage.h"
#include "model/StatusEntry.h"
#include "model/StatusSink.h"

namespace sorvane::model {

// The one data store: the message chain of all accounts, the accounts, the
// filter's lists (reject, friend, contact, white, URL, checksum, status) and
// the totals beside them.
//
// Locking: one mutex guards everything here. Callers take it with Lock() at
// their entry points (a POP3 line, a classification step, a user command, a
// save or a refresh); the operations below never lock and expect it held.
class ListStore {
 public:
  using Chain = std::list<MailMessage>;

  ListStore();
  ListStore(const ListStore&) = delete;
  ListStore& operator=(const ListStore&) = delete;

  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
  // The lock when it is free now (owns_lock() tells); never waits. Not for
  // a thread that may hold it already.
  [[nodiscard]] std::unique_lock<std::mutex> TryLock() { return std::unique_lock<std::mutex>(mutex_, std::try_to_lock); }

  // The first record in chain order with this uid that is not withdrawn and,
  // when messageId is not empty, carries that message id; null when none.
  MailMessage* FindMessage(const std::string& uid, const std::string& messageId);
  // The first record of one account with this uid that is not withdrawn.
  // Unique ids are unique within a mailbox only: two servers may well give
  // the same id to different messages.
  MailMessage* FindAccountMessage(const std::string& uid, const std::string& account);
  // FindAccountMessage(uid, account), else a new record at the end of the
  // chain with the next sequence number and its saved tags applied. Never
  // null: a record that cannot be made ends the program (allocation failure).
  MailMessage* FindOrAddMessage(const std::string& uid, const std::string& account);
  // Gives a record a new uid (the only way a record's uid may change).
  void RenameMessage(MailMessage& message, const std::string& uid);
  // Deletes every record and zeroes the servers' total and record counter.
  void ClearMessages();
  // Unlinks and destroys the records that are withdrawn and not busy, with
  // their saved-status entries; returns how many went.
  int DestroyWithdrawn();
  // Files a record under its body checksum, once that is known (and again
  // whenever it changes), so the records that share a checksum are found
  // without walking the chain.
  void NoteChecksum(MailMessage& message);
  // The records filed under `checksum` that still carry it.
  std::vector<MailMessage*> MessagesWithChecksum(int32_t checksum);

  // Address lists -------------------------------------------------------------
  // 3 whitelist, 1 friend list, 2 reject list, 0 none: the first entry in
  // list order that matches decides and has its count incremented.
  int LookupSender(const std::string& address);
  // Whether an entry matches an address: equal, or a wildcard "*suffix" that
  // the address ends with and no list holds the exception "~" + address.
  bool MatchEntry(const std::string& entryText, const std::string& address);
  // Adds an entry at the front (no duplicate check while loading).
  void AddEntry(AddressList& list, const std::string& text);
  // Removes the entries the text covers; removing one address of a domain
  // listed by wildcard records the exception "~" + address instead.
  void RemoveEntry(AddressList& list, const std::string& text);
  // Exact, case-insensitive.
  AddressEntry* FindAddress(AddressList& list, const std::string& address);
  void ClearAddressLists();

  // Status list -------------------------------------------------------------------
  // The flags saved for a uid, or "".
  std::string FindStatus(const std::string& key);
  // Writes the message's entry anew with today's date.
  void UpdateStatus(const MailMessage& message);
  void RemoveStatus(const MailMessage& message);
  // One line of Status.dat: date, flags ("-" for none), uid.
  void AddStatusLine(const std::string& line);
  void ClearStatus();
  void ClearChecksums();
  void ClearAccounts();

  Chain& messages() { return messages_; }
  const Chain& messages() const { return messages_; }
  // Bumped by ClearMessages, so a walker that let go of the lock can tell that
  // its position is gone.
  unsigned chainGeneration() const { return chainGeneration_; }
  // Bumped whenever records leave the chain (ClearMessages, DestroyWithdrawn):
  // pointers to records kept from before may be void.
  unsigned removals() const { return removals_; }

  // The custom rules, newest first ("rules.dat" order reversed, as loaded).
  RuleList rules;
  // The DNS blocklist zones, newest first (configuration order reversed).
  std::vector<DnsblServer> dnsblServers;
  // Accounts, newest first (configuration order reversed, as loaded).
  std::vector<MailAccount> accounts;
  // Another thread runs a DNSBL step.
  bool dnsblBusy = false;
  static const std::string& StatusKey(const StatusEntry& entry) { return entry.key; }
  static int32_t ChecksumKey(const ChecksumEntry& entry) { return entry.checksum; }
  using StatusList = KeyedList<StatusEntry, std::string, &ListStore::StatusKey>;
  using ChecksumList = KeyedList<ChecksumEntry, int32_t, &ListStore::ChecksumKey>;
  StatusList statusList;
  AddressList urlList;
  ChecksumList checksumList;
  AddressList rejectList;
  AddressList friendList;
  AddressList contactList;
  AddressList whiteList;
  // Relay address statistics, in ascending byte order of the address.
  std::map<std::string, IpStat> ipStats;

  // While set, list operations add without duplicate checks and without
  // touching the messages (the list files are being read).
  bool isLoading = false;
  // Where list changes and engine progress are shown; may be null.
  StatusSink* status = nullptr;
  // The time now; replaceable for tests.
  std::function<DateTime()> now;
  // Records made since the last clear; also decreased as records go.
  int recordCounter = 0;

 private:
  // The records by uid, so that the lookups made for every line a server
  // sends do not walk the chain. Records are only ever appended, so `order`
  // is their chain order.
  struct Indexed {
    uint64_t order;
    MailMessage* message;
  };
  using UidIndex = std::unordered_multimap<std::string, Indexed>;

  // The first record in chain order with this uid for which `wanted` holds.
  template <typename Wanted>
  MailMessage* FirstWithUid(const std::string& uid, Wanted wanted);
  UidIndex::iterator IndexEntry(const MailMessage& message);
  void ForgetChecksum(const MailMessage& message);

  std::mutex mutex_;
  Chain messages_;
  UidIndex byUid_;
  // NoteChecksum's index, and the checksum each record is filed under.
  std::unordered_multimap<int32_t, MailMessage*> byChecksum_;
  std::unordered_map<const MailMessage*, int32_t> checksumFiled_;
  uint64_t appended_ = 0;
  unsigned chainGeneration_ = 0;
  unsigned removals_ = 0;
};

}  // namespace sorvane::model
