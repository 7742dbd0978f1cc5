# 32-bit x86; see linux-cross.cmake.
set(nimbrel_cross_triple i686-linux-gnu)
set(nimbrel_qemu_machine i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
