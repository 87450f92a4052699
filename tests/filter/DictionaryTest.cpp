#include <gtest/gtest.h>

#include <random>

#include "filter/DictionarySet.h"
#include "support/Files.h"
#include "support/RecordingSinks.h"
#include "support/ScratchFolder.h"

namespace sorvane::filter {
namespace {

using model::Dictionary;
using model::DictWord;

// Words in list order.
Dictionary MakeDictionary(const std::string& name, std::vector<DictWord> words) {
  Dictionary dictionary;
  dictionary.name = name;
  dictionary.words = std::move(words);
  return dictionary;
}

TEST(DictionaryTest, WordFileLines) {
  struct Case {
    const char* line;
    int weight;  // 0: no word
    const char* word;
  };
  const Case cases[] = {
      {"50 free money", 50, "FREE MONEY"},
      {"viagra", 100, "VIAGRA"},
      {"0 casino", 100, "0 CASINO"},  // not a positive weight: the whole line
      {"-5 spin", 100, "-5 SPIN"},
      {"100", 100, "100"},  // no blank after the number
      {"7x", 7, "7X"},
      {"\" bet \"", 100, " BET "},  // quotes keep the blanks
      {"75 \"  Sure Win\"", 75, "  SURE WIN"},
      {"20   lots of blanks  ", 20, "LOTS OF BLANKS"},
      {"99999999999 huge", 2147483647, "HUGE"},
      {"caf\xe9 cr\xe8me", 100, "CAF\xe9 CR\xe8ME"},  // 8-bit bytes stay
      {"", 0, ""},
      {"5 ", 0, ""},  // an empty word would be found everywhere
      {"\"\"", 0, ""},
      {"   ", 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<DictWord> word = ParseWordLine(c.line);
    if (c.weight == 0) {
      EXPECT_FALSE(word) << c.line;
      continue;
    }
    ASSERT_TRUE(word) << c.line;
    EXPECT_EQ(word->weight, c.weight) << c.line;
    EXPECT_EQ(word->word, c.word) << c.line;
  }
}

TEST(DictionaryTest, LoadsTheListingAndTheWordFiles) {
  test::ScratchFolder folder;
  test::WriteFile(folder / "dictionary.dat",
                  "  \r\nFirst first.dic\r\nSecond   second words.dic  \r\n\r\nNoFile\r\nMissing missing.dic");
  // CR LF line ends, an empty line, and a last line without its line end.
  test::WriteFile(folder / "first.dic", "50 free money\r\nviagra\r\n0 casino\r\n\r\n\" bet \"\r\n25 last line");
  test::WriteFile(folder / "second words.dic", "jackpot\n");
  sorvane::test::RecordingErrors errors;
  DictionarySet set;
  set.AddFront(MakeDictionary("Stale", {{100, "OLD"}}));

  EXPECT_EQ(LoadDictionaries(set, errors, folder.path().string()), 1);

  // The set is in reverse file order and so are the boxes for the files that
  // could not be opened.
  ASSERT_EQ(set.size(), 4u);
  const std::vector<Dictionary>& d = set.dictionaries();
  EXPECT_EQ(d[0].name, "Missing");
  EXPECT_EQ(d[1].name, "NoFile");
  EXPECT_EQ(d[1].file, "");
  EXPECT_EQ(d[2].name, "Second");
  EXPECT_EQ(d[2].file, "second words.dic");
  EXPECT_EQ(d[3].name, "First");
  EXPECT_EQ(errors.messageBoxes(), (std::vector<std::string>{"Error: Unable to open Dictionary file \"missing.dic\"",
                                                             "Error: Unable to open Dictionary file \"\""}));
  for (const Dictionary& dictionary : d) EXPECT_EQ(dictionary.active, 1) << dictionary.name;
  EXPECT_TRUE(d[0].words.empty());
  ASSERT_EQ(d[2].words.size(), 1u);
  EXPECT_EQ(d[2].words[0].word, "JACKPOT");

  // Words in reverse file order.
  std::vector<std::pair<int, std::string>> words;
  for (const DictWord& word : d[3].words) words.emplace_back(word.weight, word.word);
  EXPECT_EQ(words, (std::vector<std::pair<int, std::string>>{
                       {25, "LAST LINE"}, {100, " BET "}, {100, "0 CASINO"}, {100, "VIAGRA"}, {50, "FREE MONEY"}}));
  EXPECT_EQ(set.ScoreText("WIN THE JACKPOT"), "JACKPOT");
  EXPECT_EQ(set.ScoreText("THE LAST LINE"), std::nullopt);

  // Without "dictionary.dat" the set ends up empty.
  errors.Clear();
  std::filesystem::remove(folder.path() / "dictionary.dat");
  EXPECT_EQ(LoadDictionaries(set, errors, folder.path().string()), 0);
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(errors.messageBoxes(), std::vector<std::string>{"Error: Unable to open Dictionary.dat file."});
}

TEST(DictionaryTest, Scoring) {
  DictionarySet set;
  // Set order: Money, then Betting, then Sixty A and Sixty B.
  set.AddFront(MakeDictionary("SixtyB", {{60, "RARE BIRD"}}));
  set.AddFront(MakeDictionary("SixtyA", {{60, "SPOTTED"}}));
  set.AddFront(MakeDictionary("Betting", {{100, " BET "}}));
  set.AddFront(MakeDictionary("Money", {{50, "FREE MONEY"}, {50, "CASH"}, {100, "LOAN"}}));
  struct Case {
    const char* text;
    std::optional<std::string> word;
  };
  const Case cases[] = {
      // The word that reaches 100 in list order, wherever it stands in the text.
      {"CASH FIRST, THEN FREE MONEY", "CASH"},
      {"FREE MONEY, FREE MONEY, FREE MONEY", std::nullopt},  // each word counts once
      {"FREE MONEY FOR A LOAN", "LOAN"},
      {"A LOAN", "LOAN"},
      {"PLACE A BET NOW", " BET "},
      {"ALPHABET SOUP", std::nullopt},            // the blanks keep " BET " a word
      {"A RARE BIRD WAS SPOTTED", std::nullopt},  // 60 + 60 in two dictionaries
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(set.ScoreText(c.text), c.word) << c.text;

  // The first dictionary in set order decides.
  EXPECT_EQ(set.ScoreText("A BET FOR CASH AND FREE MONEY"), "CASH");
  // An inactive dictionary is never scored.
  EXPECT_EQ(set.Deactivate("Money"), 1);
  EXPECT_EQ(set.ScoreText("A BET FOR CASH AND FREE MONEY"), " BET ");
  EXPECT_EQ(set.ScoreText("A LOAN"), std::nullopt);
  EXPECT_EQ(set.ScoreDictionary(0, "A LOAN"), "LOAN");
  set.SetActive(0, true);
  EXPECT_EQ(set.ScoreText("A LOAN"), "LOAN");
}

// The plain reading: each word in list order searched in the text.
std::optional<std::string> PlainScore(const std::vector<DictWord>& words, const std::string& text) {
  long score = 0;
  for (const DictWord& word : words) {
    if (text.find(word.word) == std::string::npos) continue;
    score += word.weight;
    if (score >= 100) return word.word;
  }
  return std::nullopt;
}

TEST(DictionaryTest, AutomatonAgreesWithThePlainSearch) {
  // Few letters, so that words overlap, nest, repeat and end inside each
  // other; a NUL and an 8-bit byte among them.
  const std::string letters("AB \0\xe9", 5);
  std::mt19937 random(20250310);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  auto text = [&](int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += letters[pick(0, static_cast<int>(letters.size()) - 1)];
    return out;
  };
  int hits = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<DictWord> words;
    for (int i = pick(1, 12); i > 0; --i) {
      // Half of the words are pieces of earlier ones.
      std::string word = text(pick(1, 6));
      if (!words.empty() && pick(0, 1) == 1) {
        const std::string& whole = words[pick(0, static_cast<int>(words.size()) - 1)].word;
        const int from = pick(0, static_cast<int>(whole.size()) - 1);
        word = whole.substr(from, pick(1, static_cast<int>(whole.size()) - from));
      }
      words.push_back({pick(1, 70), word});
    }
    DictionarySet set;
    set.AddFront(MakeDictionary("Random", words));
    for (int sample = 0; sample < 40; ++sample) {
      const std::string sampleText = text(pick(0, 14));
      const std::optional<std::string> expected = PlainScore(words, sampleText);
      ASSERT_EQ(set.ScoreDictionary(0, sampleText), expected) << "round " << round << " sample " << sample;
      hits += expected.has_value();
    }
  }
  // The rounds exercise both outcomes.
  EXPECT_GT(hits, 1000);
  EXPECT_LT(hits, 11000);
}

}  // namespace
}  // namespace sorvane::filter
