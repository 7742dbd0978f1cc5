#include "load_history.h"

#include <new>

std::size_t LoadHistory::add(std::string_view name, const Load& load) {
  // Names that outgrow what a string can hold are memory that can't be
  // had, as they are for the directives' queue.
  if (name.size() > names_.max_size() - names_.size()) throw std::bad_alloc();
  names_.append(name);
  name_ends_.push_back(names_.size());
  loads_.push_back(load);
  return loads_.size() - 1;
}

std::string_view LoadHistory::name(std::size_t number) const {
  std::size_t begin = number == 0 ? 0 : name_ends_[number - 1];
  return std::string_view(names_).substr(begin, name_ends_[number] - begin);
}
