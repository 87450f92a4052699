#pragma once

#include <cstdio>
#include <cstdlib>

// Stops a fuzz run with the broken property named: the fuzzer keeps the input.
#define FUZZ_CHECK(holds)                                    \
  do {                                                       \
    if (!(holds)) {                                          \
      std::fprintf(stderr, "property broken: %s\n", #holds); \
      std::abort();                                          \
    }                                                        \
  } while (false)
