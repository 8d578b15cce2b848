# Builds for 32-bit Windows with Debian's MinGW-w64 cross compiler (the POSIX
# thread variant, which has std::thread). Qt5 Core and GoogleTest for Windows
# are looked up in VELMORA_WIN32_PREFIX, where ./run windows builds them, and
# Qt 4.8 Core in VELMORA_QT4_PREFIX (cmake/qt4-prefix.sh win32). The
# compiler's runtime is linked statically, so that the programs and
# velmora.dll need the Qt Core DLL and Windows' own DLLs only. Programs run under
# Wine: CTest starts them, and discovers their tests, through the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VELMORA_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# try_compile projects read the toolchain file again: hand them the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WIN32_PREFIX VELMORA_QT4_PREFIX)
if(NOT VELMORA_WIN32_PREFIX AND DEFINED ENV{VELMORA_WIN32_PREFIX})
  set(VELMORA_WIN32_PREFIX "$ENV{VELMORA_WIN32_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW} ${VELMORA_WIN32_PREFIX} ${VELMORA_QT4_PREFIX})
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
# Test programs are listed when CTest runs them, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
