# The Qt Core that the driver is built against, chosen by VELMORA_QT:
#   5  Qt5 Core, found the usual way (CMAKE_PREFIX_PATH, Qt5_DIR)
#   4  Qt 4.8 Core through FindQt4: the qmake of VELMORA_QT4_PREFIX when that
#      is given (a prefix of cmake/qt4-prefix.sh or a host's Qt 4 SDK), else
#      the first qmake on the path
# Defines the target velmora_qt_core and, on Windows, VELMORA_QT_CORE_DLL,
# the Qt Core DLL that programs load (copied beside them), and
# VELMORA_QT_CORE_DLL_NAME, its file name.
set(VELMORA_QT4_PREFIX "" CACHE PATH "The Qt 4 prefix to build against with VELMORA_QT=4")
add_library(velmora_qt_core INTERFACE)

if(VELMORA_QT STREQUAL 4)
  if(VELMORA_QT4_PREFIX)
    set(QT_QMAKE_EXECUTABLE ${VELMORA_QT4_PREFIX}/bin/qmake CACHE FILEPATH "Qt 4's qmake" FORCE)
  endif()
  find_package(Qt4 4.8 REQUIRED COMPONENTS QtCore)
  target_link_libraries(velmora_qt_core INTERFACE Qt4::QtCore)
  if(WIN32)
    # FindQt4 gives the import library and leaves out QT_DLL, without which
    # Qt 4's headers declare QtCore's symbols as linked in statically.
    target_compile_definitions(velmora_qt_core INTERFACE QT_DLL)
    find_file(VELMORA_QT_CORE_DLL QtCore4.dll PATHS ${QT_BINARY_DIR} ${QT_LIBRARY_DIR} NO_DEFAULT_PATH)
    if(NOT VELMORA_QT_CORE_DLL)
      message(FATAL_ERROR "QtCore4.dll is not in ${QT_BINARY_DIR} or ${QT_LIBRARY_DIR}")
    endif()
    set(VELMORA_QT_CORE_DLL_NAME QtCore4.dll)
  endif()
  set(VELMORA_QT_VERSION ${QTVERSION})
elseif(VELMORA_QT STREQUAL 5)
  find_package(Qt5 5.9 REQUIRED COMPONENTS Core)
  target_link_libraries(velmora_qt_core INTERFACE Qt5::Core)
  if(WIN32)
    set(VELMORA_QT_CORE_DLL $<TARGET_FILE:Qt5::Core>)
    set(VELMORA_QT_CORE_DLL_NAME $<TARGET_FILE_NAME:Qt5::Core>)
  endif()
  set(VELMORA_QT_VERSION ${Qt5Core_VERSION})
else()
  message(FATAL_ERROR "VELMORA_QT is ${VELMORA_QT}: 4 or 5")
endif()
message(STATUS "Driver built against Qt Core ${VELMORA_QT_VERSION}")
