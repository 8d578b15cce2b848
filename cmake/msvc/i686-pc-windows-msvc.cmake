# Builds for 32-bit Windows hosts whose Qt was built with Visual Studio: the
# MSVC ABI (i686-pc-windows-msvc) through the tools of this folder (clang and
# lld-link with Wine's msvcrt.dll, libc++'s headers and the glue library).
# VELMORA_MSC_VER picks the host generation: 1500 (VS 2008) or 1600 (VS 2010
# and later); Qt 4.8 Core comes from VELMORA_QT4_PREFIX (cmake/qt4-prefix.sh
# msvc2008 or msvc2010). Programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VELMORA_MSC_VER 1600 CACHE STRING "_MSC_VER of the host's compiler: 1500 (VS 2008) or 1600 (VS 2010 and later)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_MSC_VER VELMORA_QT4_PREFIX)

set(VELMORA_MSVC_BIN ${CMAKE_CURRENT_LIST_DIR}/bin/msvc${VELMORA_MSC_VER})
set(CMAKE_C_COMPILER ${VELMORA_MSVC_BIN}-gcc)
set(CMAKE_CXX_COMPILER ${VELMORA_MSVC_BIN}-g++)
set(CMAKE_AR ${VELMORA_MSVC_BIN}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMORA_MSVC_BIN}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP llvm-objdump CACHE FILEPATH "")
set(CMAKE_RC_COMPILER llvm-rc)

set(CMAKE_FIND_ROOT_PATH ${VELMORA_QT4_PREFIX})
include(${CMAKE_CURRENT_LIST_DIR}/../windows-cross.cmake)

# The C++98 and C++11 modes that CMake withholds from an MSVC-simulating clang.
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/standards.cmake)
# The runtime is msvcrt.dll, linked by cc.sh; no /MD or /MT flags.
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
