/*
 * Checks the learning filter's tokenizer on messages built the way the engine builds them: fetched
 * as a TOP reply, headers parsed, then the body analysed. Table cases name token texts that must
 * or must not appear. Other tests cover list-footer detection, hashing into a sorted distinct
 * list, word pairs and the caps on hostile input. MessageTokenTexts gives readable texts, while
 * MessageTokens and TokenizeMessage give hashes; the tests rebuild the hashes from the texts with
 * HashToken to show that both views agree. Expected counts come from the tokenizer's own
 * constants, such as kMaxTokensPerMessage and kPairReach.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "filter/ListMail.h"
#include "filter/Tokenizer.h"
#include "parse/BodyAnalyzer.h"
#include "parse/HeaderParser.h"
#include "parse/TopFetch.h"

namespace sorvane::filter {
namespace {

// A message as the engine holds it when the learning filter sees it.
model::MailMessage Analysed(const std::string& text) {
  model::MailMessage message = parse::FetchAsTop(text);
  parse::ParseHeaders(message);
  parse::AnalyzeBody(message);
  return message;
}

// The set drops duplicates, so tests built on it check only whether a token is there, never how
// often it occurs.
std::set<std::string> TokenSet(const std::string& text) {
  const std::vector<std::string> tokens = MessageTokenTexts(Analysed(text));
  return {tokens.begin(), tokens.end()};
}

// A post to a mailing list: two hops to the list, one of the list's own,
// one into the reader's mailbox; the list's footer.
const std::string kListPost =
    "List-Id: <talk.list.example.org>\n"
    "Received: from list.example.org by mx.reader.example\n"
    "Received: from relay.list.example.org\n\tby hub.list.example.org\n"
    "Received: from mail.poster.example ([192.0.2.1])\n    by list.example.org\n"
    "Received: from pc\n\tby smtp.poster.example\n"
    "To: talk@list.example.org\nSubject: x\n\n"
    "Deals at http://shop.example/deals/ and http://shop.example/offer/ today\n"
    "-- \nTalk mailing list\nhttp://list.example.org/mailman/listinfo/talk\n";

TEST(Tokenizer, WhatASmallMessageYields) {
  struct Case {
    const char* name;
    std::string message;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The cases show the prefixes (subj:, from:, fromdom:, rcvd:, link:, url:, skip: and others),
  // lower-casing, and what is left out: two-letter words, markup, base64 bodies, a list's own hops
  // and footer links. A run of 47 Q becomes the single token skip:q 40. The list post comes back
  // with List-Id renamed X-Not-List-Id, and then its hops and footer link are kept.
  const Case cases[] = {
      {"sender-subject-recipients",
       "From: Ann Lee <Ann.Lee@Example.COM>\nTo: Bob <bob@example.org>\nSubject: Cheap PILLS now\n\nHi.\n",
       {"subj:cheap", "subj:pills", "subj:now", "from:ann.lee@example.com", "fromdom:example.com", "fromname:ann",
        "fromname:lee", "to:bob@example.org", "hdr:from:ann.lee@example.com", "hdr:to:bob"},
       {"subj:PILLS", "hi"}},
      {"words-joined-and-short-ones-left-out",
       "Subject: x\n\nDon't e-mail me: $100 off, it is 2002... A.B.C.\n",
       {"don't", "e-mail", "$100", "off", "2002", "a.b.c"},
       {"me", "is", "don", "100", "a.b.c."}},
      {"received-lines-give-host-names-only",
       "Received: from mail.example.net ([192.0.2.7])\n by mx.example.org with ESMTP\nSubject: x\n\nHi there\n",
       {"rcvd:mail.example.net", "rcvd:192.0.2.7", "rcvd:mx.example.org", "there"},
       {"rcvd:from", "rcvd:esmtp", "rcvd:with"}},
      {"links-whole-and-in-words",
       "Subject: x\n\nSee http://www.Shop.example.com/deals/today.html?id=7 soon\n",
       {"link:http://example.com/deals/", "url:www.shop.example.com", "url:deals", "url:today.html", "see", "soon"},
       {}},
      {"html-text-without-its-markup",
       "Subject: x\nContent-Type: text/html\n\n<p><font color=\"Red\">Buy &amp; SAVE</font></p>\n",
       {"buy", "save", "type:text/html"},
       {"font", "amp", "red", "html:font", "html:color", "html:red"}},
      {"fields-that-repeat-other-tokens-are-left-out",
       "Sender: list-admin@lists.example.org\nList-Id: <talk.lists.example.org>\nPrecedence: bulk\n"
       "Return-Path: <list-admin@lists.example.org>\nTo: talk@lists.example.org\n"
       "Content-Type: text/plain; charset=us-ascii\nSubject: x\n\nHi there\n",
       {"to:talk@lists.example.org", "hdr:to:talk@lists.example.org", "charset:us-ascii"},
       {"hdr:sender:list-admin@lists.example.org", "hdr:list-id:talk.lists.example.org", "hdr:precedence:bulk",
        "hdr:return-path:list-admin@lists.example.org", "hdr:content-type:text"}},
      {"parts-character-sets-and-attachment-names",
       "Subject: x\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain; "
       "charset=\"UTF-8\"\n\nInvoice attached\n--b\nContent-Type: application/pdf; name=\"Invoice-May.PDF\"\n"
       "Content-Disposition: attachment; filename=\"Invoice-May.PDF\"\n\nJVBERi0=\n--b--\n",
       {"type:text/plain", "charset:utf-8", "type:application/pdf", "name:invoice-may.pdf", "ext:pdf", "invoice",
        "attached"},
       {"jvberi0"}},
      {"list-mail-without-the-list's-hops-and-footer-links",
       kListPost,
       {"rcvd:mail.poster.example", "rcvd:192.0.2.1", "rcvd:smtp.poster.example", "rcvd:mx.reader.example",
        "link:http://shop.example/offer/",
        "url:shop.example", "offer", "talk", "link:http://shop.example/deals/"},
       {"rcvd:relay.list.example.org", "rcvd:hub.list.example.org", "link:http://example.org/mailman/listinfo/",
        "url:listinfo"}},
      {"other-mail-keeps-every-hop-and-link",
       "X-Not-" + kListPost,
       {"rcvd:relay.list.example.org", "rcvd:hub.list.example.org", "rcvd:mail.poster.example",
        "link:http://example.org/mailman/listinfo/"},
       {}},
      {"long-runs-become-a-length",
       "Subject: x\n\n" + std::string(47, 'Q') + " and 8-bit caf\xE9 words\n",
       {"skip:q 40", "and", "caf\xE9", "words"},
       {}},
  };
  // One loop covers every case, so each failure names its case and token, and EXPECT lets the
  // remaining checks still run.
  for (const Case& c : cases) {
    const std::set<std::string> tokens = TokenSet(c.message);
    for (const std::string& token : c.present) EXPECT_TRUE(tokens.count(token)) << c.name << ": " << token;
    for (const std::string& token : c.absent) EXPECT_FALSE(tokens.count(token)) << c.name << ": " << token;
  }
}

// ListFooterStart returns where the footer begins, or the text's length when there is none, so
// substr gives the footer or an empty string.
TEST(ListMail, FootersAndListFields) {
  struct Case {
    const char* name;
    std::string text;
    std::string footer;  // empty: none found
  };
  // The leading newline puts the footer on the line after Hello all, which is why the expected
  // footer is mailman.substr(1).
  const std::string mailman = "\n_______________________________________________\nTalk mailing list\n"
                              "Talk@list.example.org\nhttp://list.example.org/mailman/listinfo/talk\n";
  // The cases bound the search. A delimiter must start its own line, and the last delimiter wins.
  // Six lines after it, a footer longer than kMaxListFooterBytes, or text with no newline at all
  // gives no footer.
  const Case cases[] = {
      {"mailman", "Hello all\n" + mailman, mailman.substr(1)},
      {"signature-delimiter-crlf", "Hi\r\n-- \r\nTalk list\r\n\r\n", "-- \r\nTalk list\r\n\r\n"},
      {"the-last-delimiter", "a\n-- \nme\n___\nlist\n", "___\nlist\n"},
      {"too-many-lines-after-it", "Hi\n-- \n1\n2\n3\n4\n5\n6\n", ""},
      {"too-far-from-the-end", "Hi\n-- \nlist " + std::string(kMaxListFooterBytes, 'x') + "\n", ""},
      {"a-delimiter-inside-a-line", "Hi -- there\nfoo___bar\n", ""},
      {"no-newline-at-all", std::string(3 * kMaxListFooterBytes, '_'), ""},
      {"only-the-footer", "-- \nlist\n", "-- \nlist\n"},
  };
  for (const Case& c : cases) {
    const size_t start = ListFooterStart(c.text);
    // Asserted first because substr throws std::out_of_range for a start past the end.
    ASSERT_LE(start, c.text.size()) << c.name;
    EXPECT_EQ(c.text.substr(start), c.footer) << c.name;
  }

  // Field names match in any case, and Mailing-List counts. List-Unsubscribe alone does not, and
  // neither does List-Id inside a subject's value or on a folded continuation line.
  EXPECT_TRUE(IsListMail("Subject: x\nx-beenthere: talk@list.example.org\n"));
  EXPECT_TRUE(IsListMail("Mailing-List: contact talk-help@list.example.org; run by ezmlm\n"));
  EXPECT_FALSE(IsListMail("List-Unsubscribe: <mailto:leave@news.example>\nSubject: x\n"));
  EXPECT_FALSE(IsListMail("Subject: about List-Id:\n List-Id: <not.a.field>\n"));
}

TEST(Tokenizer, HashesAreTheDistinctTokensAndTheLinkTokenMatchesTheUrlList) {
  const model::MailMessage message =
      Analysed("Subject: Offer offer\n\nOffer at http://www.Shop.example.com/deals/x.html and offer\n");
  const std::vector<std::string> texts = MessageTokenTexts(message);
  // Expected is HashToken of every token text, sorted with duplicates removed, so the repeated
  // word offer hashes once. Both hash outputs must equal this list exactly.
  std::vector<TokenHash> expected;
  for (const std::string& text : texts) expected.push_back(HashToken(text));
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  const std::vector<TokenHash> hashes = MessageTokens(message);
  EXPECT_EQ(hashes, expected);
  EXPECT_EQ(TokenizeMessage(message).tokens, expected);
  // listMail is false without a list field and true with a List-Id field alone, even over a
  // one-word body.
  EXPECT_FALSE(TokenizeMessage(message).listMail);
  EXPECT_TRUE(TokenizeMessage(Analysed("List-Id: <talk.list.example.org>\n\nhi\n")).listMail);
  // Case never matters, in a token's text or in its hash.
  EXPECT_EQ(HashToken("SUBJ:Offer"), HashToken("subj:offer"));
  // The sender's domain is the token the lessons count.
  const model::MailMessage fromShop = Analysed("From: Shop <News@Shop.Example.COM>\nSubject: x\n\nhi\n");
  // SenderDomainToken gives fromdom: plus the lower-cased domain as a hash, and nullopt for a
  // message with no From field.
  EXPECT_EQ(SenderDomainToken(fromShop), HashToken("fromdom:shop.example.com"));
  const std::vector<TokenHash> shopTokens = MessageTokens(fromShop);
  // binary_search is valid here because MessageTokens returns its hashes sorted.
  EXPECT_TRUE(std::binary_search(shopTokens.begin(), shopTokens.end(), *SenderDomainToken(fromShop)));
  EXPECT_EQ(SenderDomainToken(message), std::nullopt);
  EXPECT_TRUE(std::binary_search(hashes.begin(), hashes.end(), LinkToken("http://example.com/deals/")));
}

TEST(Tokenizer, WordPairsFollowTheOrderOfTheSubjectAndTheText) {
  const auto pairs = [](const std::string& text) {
    // Sorted so that comparisons ignore the order in which TokenizeMessage lists its pairs.
    std::vector<WordPairHash> pairs = TokenizeMessage(Analysed(text)).pairs;
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  };
  const std::string body = "\n\nclaim it now\n";
  // "free money claim now": each word with the next two ("it" is too short).
  const std::vector<WordPairHash> base = pairs("From: Ann <ann@example.com>\nSubject: free money" + body);
  // The words in reading order are free, money, claim and now. Each pairs with the next two:
  // free-money, free-claim, money-claim, money-now and claim-now, five in all.
  EXPECT_EQ(base.size(), 5u);
  // A different sender and an upper-case subject give the same pairs, so From fields add no pairs
  // and case is ignored.
  EXPECT_EQ(pairs("From: Bob <bob@example.org>\nSubject: FREE Money" + body), base);
  // The same words in another order: the same tokens, other pairs.
  const std::string swapped = "From: Ann <ann@example.com>\nSubject: money free" + body;
  // Swapping the subject's words leaves the token set equal but changes the pairs, so only the
  // pairs carry word order.
  EXPECT_EQ(MessageTokens(Analysed(swapped)),
            MessageTokens(Analysed("From: Ann <ann@example.com>\nSubject: free money" + body)));
  EXPECT_NE(pairs(swapped), base);
}

TEST(Tokenizer, CapsHoldOnHostileInput) {
  // Far more words than are read.
  model::MailMessage many;
  // 40000 distinct words, set straight into the subject without parsing.
  for (int i = 0; i < 40000; ++i) many.subject += "word" + std::to_string(i) + " ";
  EXPECT_EQ(MessageTokenTexts(many).size(), kMaxTokensPerMessage);
  // The formula holds for a reach of two, as in the case above: four words give (4-1)*2-1 = 5.
  EXPECT_EQ(TokenizeMessage(many).pairs.size(), (kMaxPairedWords - 1) * kPairReach - 1);

  // One enormous word is one token.
  const std::vector<std::string> one = MessageTokenTexts(Analysed("Subject: x\n\n" + std::string(60000, 'z') + "\n"));
  // A 60000-byte run is exactly one skip token carrying its full length, not many pieces.
  EXPECT_EQ(std::count(one.begin(), one.end(), "skip:z 60000"), 1);

  // Header lines beyond the bound are not read, however many there are.
  std::string header;
  while (header.size() < kMaxHeaderBytes) header += "X-Mailer: early\n";
  header += "X-Mailer: late\n";
  const std::set<std::string> fromHeader = TokenSet(header + "\nHi\n");
  EXPECT_TRUE(fromHeader.count("hdr:x-mailer:early"));
  EXPECT_FALSE(fromHeader.count("hdr:x-mailer:late"));

  // A list field after more words than are read still makes it list mail.
  std::string wordy = "X-Mailer:";
  while (wordy.size() < 4 * (kMaxTokensPerMessage + 100)) wordy += " abc";
  ASSERT_LT(wordy.size(), kMaxHeaderBytes);
  EXPECT_TRUE(TokenizeMessage(Analysed(wordy + "\n" + kListPost)).listMail);

  // A field taken whole is cut.
  for (const std::string& token :
       MessageTokenTexts(Analysed("From: <" + std::string(900, 'a') + "@example.com>\nSubject: x\n\nHi\n")))
    EXPECT_LE(token.size(), std::string("fromdom:").size() + kMaxTokenLength) << token;

  // Markup that never closes, NUL bytes and lone bytes: words as far as they go.
  const std::set<std::string> broken = TokenSet(std::string("Subject: x\nContent-Type: text/html\n\n<font color=") +
                                                std::string("a\0b<<<<", 7) + std::string(5000, '<') + "\n");
  EXPECT_FALSE(broken.empty());
  for (const std::string& token : broken) EXPECT_LE(token.size(), 64u) << token;
}

}  // namespace
}  // namespace sorvane::filter
