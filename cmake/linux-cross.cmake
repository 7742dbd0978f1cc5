# Cross-builds for another Linux machine with Debian's cross compiler for
# it (package g++-TRIPLE) and runs what it builds under qemu-user (package
# qemu-user). The toolchain files beside this one name the triple.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${nimbrel_cross_triple})
set(CMAKE_C_COMPILER ${nimbrel_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${nimbrel_cross_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${nimbrel_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# -L lets a dynamically linked test program find the machine's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR
    qemu-${nimbrel_qemu_machine} -L /usr/${nimbrel_cross_triple})
