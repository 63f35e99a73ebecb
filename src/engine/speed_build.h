// The build level of the engine's few hot routines. The extractor's engine
// is built for size; a routine every extracted byte passes through asks
// for speed itself where the compiler allows a level per function (GCC,
// which builds the extractor), without the padding that aligns loops and
// jumps, which bought no speed there and cost bytes.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define BUILT_FOR_SPEED                                                                    \
  __attribute__((optimize("O2", "no-align-functions", "no-align-jumps", "no-align-loops", \
                          "no-align-labels")))
#else
#define BUILT_FOR_SPEED
#endif
