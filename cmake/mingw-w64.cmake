# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread
# compilers, which have std::thread), linking everything statically. Tests
# run under Wine through the emulator below.
#   cmake -S . -B build-windows/cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#         -DZQM_WINDOWS_DEPS="<prefix>;<prefix>..."
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZQM_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZQM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZQM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZQM_MINGW_TRIPLE}-windres)

# The folders that the cross-built libraries were installed into.
set(ZQM_WINDOWS_DEPS "" CACHE STRING "Install prefixes of the cross-built libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZQM_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${ZQM_MINGW_TRIPLE} ${ZQM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static archives: the programs must carry every library inside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The C and C++ runtimes and the thread library go into the executables too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
