/*
 * Rewrites the start of names by stored pairs, searched from the newest back so that a later pair
 * overrides an earlier one.
 */
#include "prefix_map.h"

#include <cstring>

#include "system.h"

bool PrefixMap::add(const char* value) {
  const char* equals = std::strchr(value, '=');
  if (equals == nullptr || equals == value) return false;
  pairs_.push_back({std::string(value, equals), std::string(equals + 1)});
  return true;
}

std::string PrefixMap::apply(const std::string& name) const {
  for (auto pair = pairs_.rbegin(); pair != pairs_.rend(); ++pair) {
    const std::string& old_prefix = pair->old_prefix;
    if (name.compare(0, old_prefix.size(), old_prefix) != 0) continue;
    std::size_t rest = old_prefix.size();
    if (rest < name.size() && !is_path_separator(name[rest])) continue;
    // With /src= as the pair, /src/a.c becomes a.c; /src itself has no separator to skip and
    // becomes empty.
    if (pair->new_prefix.empty() && rest < name.size()) ++rest;
    return pair->new_prefix + name.substr(rest);
  }
  return name;
}
