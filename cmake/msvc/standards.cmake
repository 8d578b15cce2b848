# CMake gives an MSVC-simulating clang -std=c++14 for C++98 and C++11 (as
# MSVC's own library needs); with libc++ the older standards are there, and
# the host headers' C++98 checks need them.
set(CMAKE_CXX98_STANDARD_COMPILE_OPTION "-std=c++98")
set(CMAKE_CXX98_EXTENSION_COMPILE_OPTION "-std=gnu++98")
set(CMAKE_CXX11_STANDARD_COMPILE_OPTION "-std=c++11")
set(CMAKE_CXX11_EXTENSION_COMPILE_OPTION "-std=gnu++11")
