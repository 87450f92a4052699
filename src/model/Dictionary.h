#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::model {

// One weighted word of a dictionary: upper case, may hold blanks, also at its
// ends (written in quotes in the word file).
struct DictWord {
  int32_t weight = 100;  // points added when the word occurs
  std::string word;
};

// A weighted word list for one kind of junk, as named in "dictionary.dat".
struct Dictionary {
  std::string name;  // first word of its "dictionary.dat" line
  std::string file;  // the word file, as written there
  // List order: the newest word first, so the reverse of the word file.
  std::vector<DictWord> words;
  int active = 1;  // 0: listed as inactive in the configuration, never scored
};

}  // namespace sorvane::model
