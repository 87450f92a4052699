/*
 * Tests the ListStore message chain: lookups by uid with or without an account, skipping of
 * withdrawn records, renaming, destroying and clearing, and the counters and generation that
 * change as records leave. It also tests the index of records by checksum. Each test holds Lock()
 * while it uses the store.
 */
#include <gtest/gtest.h>

#include "model/ListStore.h"

namespace sorvane::model {
namespace {

TEST(ListStore, FindOrAddAppendsNumberedRecordsOnce) {
  ListStore store;
  auto lock = store.Lock();
  MailMessage* first = store.FindOrAddMessage("u1", "Home");
  MailMessage* second = store.FindOrAddMessage("u2", "Work");
  EXPECT_EQ(store.FindOrAddMessage("u1", "Home"), first);
  // Numbers come from recordCounter in order of creation; finding an existing record takes no
  // number, so three records leave the counter at 3.
  EXPECT_EQ(first->number, 0);
  EXPECT_EQ(second->number, 1);
  // Another server may give the same id to another message.
  MailMessage* namesake = store.FindOrAddMessage("u1", "Work");
  EXPECT_NE(namesake, first);
  EXPECT_EQ(store.FindAccountMessage("u1", "Work"), namesake);
  // With "" as second argument, FindMessage ignores message id and account and returns the first
  // match in chain order.
  EXPECT_EQ(store.FindMessage("u1", ""), first);  // the first in chain order, any account
  EXPECT_EQ(store.FindAccountMessage("u1", "Nowhere"), nullptr);
  EXPECT_EQ(second->account, "Work");
  EXPECT_EQ(store.recordCounter, 3);
  EXPECT_EQ(&store.messages().back(), namesake);
}

TEST(ListStore, FindSkipsWithdrawnAndMatchesMessageIdWhenGiven) {
  ListStore store;
  auto lock = store.Lock();
  MailMessage* old = store.FindOrAddMessage("same", "Home");
  old->withdrawn = 1;
  // A withdrawn record is not found, so FindOrAddMessage adds a second record with the same uid
  // and account.
  MailMessage* fresh = store.FindOrAddMessage("same", "Home");
  ASSERT_NE(fresh, old);
  fresh->messageId = "MESSAGE-ID: <A@X>";
  EXPECT_EQ(store.FindMessage("same", ""), fresh);
  EXPECT_EQ(store.FindMessage("same", "MESSAGE-ID: <A@X>"), fresh);
  EXPECT_EQ(store.FindMessage("same", "MESSAGE-ID: <B@X>"), nullptr);
  EXPECT_EQ(store.FindMessage("other", ""), nullptr);
}

TEST(ListStore, LookupsFollowRenamesDestructionAndChainOrder) {
  ListStore store;
  auto lock = store.Lock();
  MailMessage* home = store.FindOrAddMessage("!-!", "Home");
  MailMessage* work = store.FindOrAddMessage("u1", "Work");
  MailMessage* later = store.FindOrAddMessage("u1", "Home");
  EXPECT_EQ(store.FindAccountMessage("u1", "Home"), later);
  // Chain order is creation order, so the Work record, made before the later Home one, is found
  // first.
  EXPECT_EQ(store.FindMessage("u1", ""), work);

  // A provisional record takes its real id and keeps its place in the chain.
  store.RenameMessage(*home, "u1");
  EXPECT_EQ(store.FindMessage("!-!", ""), nullptr);
  // After the rename, home comes before work in the chain, so it is now the first "u1".
  EXPECT_EQ(store.FindMessage("u1", ""), home);
  later->withdrawn = 1;
  EXPECT_EQ(store.FindAccountMessage("u1", "Home"), home);

  // Destroyed records leave no trace; a new record of the uid is found.
  home->withdrawn = 1;
  // Both withdrawn records, later and home, are removed, and the number destroyed is returned.
  EXPECT_EQ(store.DestroyWithdrawn(), 2);
  EXPECT_EQ(store.FindAccountMessage("u1", "Home"), nullptr);
  MailMessage* again = store.FindOrAddMessage("u1", "Home");
  EXPECT_EQ(store.FindAccountMessage("u1", "Home"), again);
  EXPECT_EQ(store.FindMessage("u1", ""), work);

  store.ClearMessages();
  EXPECT_EQ(store.FindMessage("u1", ""), nullptr);
}

TEST(ListStore, DestroyWithdrawnKeepsBusyRecords) {
  ListStore store;
  auto lock = store.Lock();
  store.FindOrAddMessage("keep", "Home");
  MailMessage* gone = store.FindOrAddMessage("gone", "Home");
  MailMessage* busy = store.FindOrAddMessage("busy", "Home");
  gone->withdrawn = 1;
  busy->withdrawn = 1;
  busy->busy = 1;
  // A withdrawn record marked busy stays in the chain, and the survivors keep their order.
  EXPECT_EQ(store.DestroyWithdrawn(), 1);
  ASSERT_EQ(store.messages().size(), 2u);
  EXPECT_EQ(store.messages().front().uid, "keep");
  EXPECT_EQ(store.messages().back().uid, "busy");
}

TEST(ListStore, ClearMessagesResetsNumberingAndGeneration) {
  ListStore store;
  auto lock = store.Lock();
  store.FindOrAddMessage("a", "Home");
  unsigned generation = store.chainGeneration();
  store.ClearMessages();
  EXPECT_TRUE(store.messages().empty());
  EXPECT_EQ(store.recordCounter, 0);
  EXPECT_NE(store.chainGeneration(), generation);
  EXPECT_EQ(store.FindOrAddMessage("b", "Home")->number, 0);
}

TEST(ListStore, RemovalsCountEveryTimeRecordsLeaveTheChain) {
  ListStore store;
  auto lock = store.Lock();
  store.FindOrAddMessage("a", "Home")->withdrawn = 1;
  store.FindOrAddMessage("busy", "Home")->busy = 1;
  unsigned removals = store.removals();
  store.DestroyWithdrawn();
  // Only a call that takes a record out raises removals; the busy record keeps the second
  // DestroyWithdrawn from removing anything.
  EXPECT_EQ(store.removals(), removals + 1);
  store.DestroyWithdrawn();  // nothing left to destroy
  EXPECT_EQ(store.removals(), removals + 1);
  store.ClearMessages();
  EXPECT_EQ(store.removals(), removals + 2);
}

TEST(ListStore, RecordsAreFoundByTheChecksumTheyCarryNow) {
  ListStore store;
  auto lock = store.Lock();
  auto withChecksum = [&](const std::string& uid, int32_t checksum) {
    MailMessage* message = store.FindOrAddMessage(uid, "Home");
    message->checksum = checksum;
    // NoteChecksum files the record under the checksum it holds at that moment.
    store.NoteChecksum(*message);
    return message;
  };
  MailMessage* a = withChecksum("a", 7);
  MailMessage* b = withChecksum("b", 7);
  MailMessage* changed = withChecksum("changed", 7);
  MailMessage* refiled = withChecksum("refiled", 7);
  MailMessage* gone = withChecksum("gone", 7);
  withChecksum("other", 8);
  changed->checksum = 9;  // not filed again: no longer found under 7, nor yet under 9
  refiled->checksum = 9;
  store.NoteChecksum(*refiled);
  gone->withdrawn = 1;
  EXPECT_EQ(store.DestroyWithdrawn(), 1);
  MailMessage copy = *a;  // not a record of the chain
  store.NoteChecksum(copy);

  // Lookups return only records still holding the checksum they are filed under: "changed" is
  // dropped from 7 and not yet filed under 9, "gone" went with its destruction, and the noted copy
  // outside the chain is not returned.
  EXPECT_EQ(store.MessagesWithChecksum(7).size(), 2u);
  for (MailMessage* found : store.MessagesWithChecksum(7)) EXPECT_TRUE(found == a || found == b);
  EXPECT_EQ(store.MessagesWithChecksum(9), std::vector<MailMessage*>{refiled});
  EXPECT_EQ(store.MessagesWithChecksum(8).size(), 1u);
  store.ClearMessages();
  // Clearing the chain empties the checksum index too.
  EXPECT_TRUE(store.MessagesWithChecksum(7).empty());
}

}  // namespace
}  // namespace sorvane::model
