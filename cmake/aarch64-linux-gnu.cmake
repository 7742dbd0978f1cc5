# 64-bit ARM; see linux-cross.cmake.
set(nimbrel_cross_triple aarch64-linux-gnu)
set(nimbrel_qemu_machine aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
