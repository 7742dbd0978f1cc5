#include <windows.h>

#include "ram_image_memory.h"

unsigned char* obtain_image_memory(std::size_t size) {
  // Committed pages read as zeros and take memory only once touched.
  return static_cast<unsigned char*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void release_image_memory(unsigned char* block, std::size_t) {
  VirtualFree(block, 0, MEM_RELEASE);
}

// Large pages on Windows need a privilege that a user's program doesn't
// have, and can't be asked for after the block is obtained.
void choose_image_pages(unsigned char*, std::size_t, bool) {}
