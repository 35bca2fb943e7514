# Windows NT, 32-bit, with Debian's mingw-w64 compilers of the POSIX thread model (std::thread and
# std::mutex exist). Everything linked statically: neither the C++ runtime nor the thread library
# is a DLL of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NORVO_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
