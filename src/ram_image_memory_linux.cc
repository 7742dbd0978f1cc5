#include <sys/mman.h>

#include <cstdint>

#include "ram_image_memory.h"

unsigned char* obtain_image_memory(std::size_t size) {
  // Twice the size holds a block aligned to it; the rest is given back.
  // Untouched, the mapping takes no memory, and it reads as zeros.
  std::size_t span = 2 * size;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t{size - 1};
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (start + span > aligned + size)
    munmap(reinterpret_cast<void*>(aligned + size), start + span - aligned - size);
  return reinterpret_cast<unsigned char*>(aligned);
}

void release_image_memory(unsigned char* block, std::size_t size) {
  munmap(block, size);
}

void choose_image_pages(unsigned char* block, std::size_t size, bool large) {
  // Only a hint: without it the block works the same, on the system's
  // default pages.
  madvise(block, size, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}
