#ifndef NIMBREL_PREFIX_MAP_H
#define NIMBREL_PREFIX_MAP_H

#include <string>
#include <vector>

/// The pairs OLD=NEW that rewrite the start of a name, as compilers'
/// -ffile-prefix-map does: so that a map made in one folder reads the same
/// as one made from the same files in another.
class PrefixMap {
 public:
  /// Adds the pair that `value` gives as OLD=NEW, split at its first `=`;
  /// false, adding nothing, for a value without `=` or with an empty OLD.
  bool add(const char* value);
  /// `name` rewritten by the last pair added whose OLD matches it: OLD
  /// matches a name equal to it, or one that goes on with a separator after
  /// it, and that part of the name becomes NEW; an empty NEW leaves the rest
  /// without its leading separator. `name` as it is when no pair matches.
  std::string apply(const std::string& name) const;

 private:
  struct Pair {
    std::string old_prefix;
    std::string new_prefix;
  };
  std::vector<Pair> pairs_;
};

#endif
