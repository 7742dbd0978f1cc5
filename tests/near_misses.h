#ifndef NIMBREL_TESTS_NEAR_MISSES_H
#define NIMBREL_TESTS_NEAR_MISSES_H

#include <random>
#include <string>

/// Up to 1,199 bytes drawn from the keyword's own bytes, so that near
/// misses abound; with `keyword`, the whole keyword at a random place too.
inline std::string near_misses(std::mt19937& random, bool keyword) {
  const std::string alphabet = "localdLOCALD  \t\r\nx";
  std::string text(random() % 1200, ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  if (keyword) text.insert(random() % (text.size() + 1), "local dload ");
  return text;
}

#endif
