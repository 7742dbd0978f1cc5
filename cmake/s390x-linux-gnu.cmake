# IBM Z, big-endian; see linux-cross.cmake.
set(nimbrel_cross_triple s390x-linux-gnu)
set(nimbrel_qemu_machine s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
