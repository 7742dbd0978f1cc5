#ifndef NIMBREL_RAM_IMAGE_MEMORY_H
#define NIMBREL_RAM_IMAGE_MEMORY_H

// The RAM image's memory, from the system: one file per system.

#include <cstddef>

/// A zero-filled block of `size` bytes, a power of two, aligned to its size
/// where the system allows, so that one large page can back it; nullptr
/// when it can't be had.
unsigned char* obtain_image_memory(std::size_t size);

/// Gives back a block that obtain_image_memory handed out.
void release_image_memory(unsigned char* block, std::size_t size);

/// Tells the system, before any of the block is touched, whether to back it
/// with large pages where it can: one fault and one page to clear in place
/// of one fault a small page. Does nothing where the system has no say.
void choose_image_pages(unsigned char* block, std::size_t size, bool large);

#endif
