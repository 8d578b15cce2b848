# Reads velmora.dll's export and import tables with the cross binutils and
# checks them against the library's export list (exports.map, made from
# driver/export_list.h):
# exactly those functions under their plain, undecorated names, the class
# Velmora with its constructor and nothing else; and it imports the Qt Core
# DLL of the build (QtCore4.dll or Qt5Core.dll) and no DLL besides that one
# and Windows' own (the compiler's runtime is linked in).
#
# cmake -DOBJDUMP=... -DCXXFILT=... -DLIBRARY=velmora.dll -DEXPORTS_MAP=... -DQT_CORE_DLL=QtCore4.dll
#       -P export_table.cmake

cmake_minimum_required(VERSION 3.17)

set(kImports KERNEL32.dll msvcrt.dll ${QT_CORE_DLL})

# The names that the export list makes global, C++ ones in their demangled form.
file(READ "${EXPORTS_MAP}" map)
string(REGEX REPLACE "/\\*.*\\*/" "" map "${map}")
string(REGEX REPLACE ".*global:(.*)local:.*" "\\1" global "${map}")
string(REPLACE ";" "|" global "${global}")
string(REGEX MATCHALL "\"[^\"]+\"\\||[A-Za-z_][A-Za-z0-9_]*\\|" entries "${global}")
set(expected "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "[\"|]" "" entry "${entry}")
  list(APPEND expected "${entry}")
endforeach()
list(SORT expected)

execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed: ${status}")
endif()

# The export names follow the line "[Ordinal/Name Pointer] Table", one a line,
# up to an empty line; the imports are the "DLL Name:" lines.
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(exported "")
set(imports "")
set(inTable FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(inTable TRUE)
  elseif(inTable AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  elseif(inTable)
    set(inTable FALSE)
  elseif(line MATCHES "DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT exported)
  message(FATAL_ERROR "no export table in ${LIBRARY}:\n${dump}")
endif()

# Undecorated C names stay as they are; C++ names demangle to the list's form.
execute_process(COMMAND "${CXXFILT}" --no-strip-underscore ${exported} OUTPUT_VARIABLE demangled RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed: ${status}")
endif()
string(STRIP "${demangled}" demangled)
string(REPLACE "\n" ";" demangled "${demangled}")
set(unexpected "")
foreach(name raw IN ZIP_LISTS demangled exported)
  if(NOT name IN_LIST expected)
    list(APPEND unexpected "${raw}")
  endif()
endforeach()
set(missing "")
foreach(name IN LISTS expected)
  if(NOT name IN_LIST demangled)
    list(APPEND missing "${name}")
  endif()
endforeach()

set(foreign "")
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST kImports)
    list(APPEND foreign "${dll}")
  endif()
endforeach()

set(noQt "")
if(NOT QT_CORE_DLL IN_LIST imports)
  set(noQt "${QT_CORE_DLL} is not imported\n")
endif()

list(LENGTH exported count)
message(STATUS "${count} exports: ${exported}")
message(STATUS "imports: ${imports}")
if(unexpected OR missing OR foreign OR noQt)
  message(FATAL_ERROR "unexpected exports: ${unexpected}\nmissing exports: ${missing}\n"
                      "DLLs besides ${QT_CORE_DLL} and Windows' own: ${foreign}\n${noQt}")
endif()
