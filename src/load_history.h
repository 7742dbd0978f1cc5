#ifndef NIMBREL_LOAD_HISTORY_H
#define NIMBREL_LOAD_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The loads of a run, in load order, numbered from 0: each one's name as
/// its Processing line shows it, its address as read, and the image
/// offsets it covers. The names share one block.
class LoadHistory {
 public:
  struct Load {
    std::uint32_t address;
    std::uint32_t start;
    std::uint32_t end;
  };

  /// Adds a load; returns its number. Throws std::bad_alloc when the
  /// memory can't be had.
  std::size_t add(std::string_view name, const Load& load);

  std::size_t size() const { return loads_.size(); }
  const Load& operator[](std::size_t number) const { return loads_[number]; }
  std::string_view name(std::size_t number) const;

 private:
  std::string names_;
  std::vector<std::size_t> name_ends_;
  std::vector<Load> loads_;
};

#endif
