#include "load_history.h"

std::size_t LoadHistory::add(std::string_view name, const Load& load) {
  names_.append(name);
  name_ends_.push_back(names_.size());
  loads_.push_back(load);
  return loads_.size() - 1;
}

std::string_view LoadHistory::name(std::size_t number) const {
  std::size_t begin = number == 0 ? 0 : name_ends_[number - 1];
  return std::string_view(names_).substr(begin, name_ends_[number] - begin);
}
