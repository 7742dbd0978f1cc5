#include <cstdlib>

#include "ram_image_memory.h"

unsigned char* obtain_image_memory(std::size_t size) {
  return static_cast<unsigned char*>(std::calloc(size, 1));
}

void release_image_memory(unsigned char* block, std::size_t) {
  std::free(block);
}

// Standard C has no say in how the system backs memory.
void choose_image_pages(unsigned char*, std::size_t, bool) {}
