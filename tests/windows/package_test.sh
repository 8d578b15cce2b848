#!/usr/bin/env bash
# An integrator's first hour with a package, from the zips alone: each is
# unpacked into an empty folder and only what is in it is used, with the
# host's Qt (a Qt prefix) and a MinGW compiler:
#   1. the zip holds what INTEGRATION.md says (and no Qt Core DLL);
#   2. the example host, built with INTEGRATION.md's MinGW line, imports no
#      compiler runtime DLL and runs under Wine against velmora-plcsim;
#   3. the example's own CMakeLists.txt configures and builds, and the
#      program loads the package's velmora.dll;
#   4. velmora.dll built from the source package with INTEGRATION.md's lines
#      imports no compiler runtime DLL, and velmora-fit says it fits the Qt.
# The commands are taken from the unpacked INTEGRATION.md, with the Windows
# kit's paths replaced by the Qt prefix and Debian's MinGW-w64 for the kit's.
#
# Usage: tests/windows/package_test.sh ZIP SOURCE_ZIP QT_MAJOR QT_PREFIX LINUX_TOOLS_BUILD
#   WINEPREFIX (environment): an initialised Wine prefix, copied for the host's run
set -euo pipefail

USAGE="usage: package_test.sh ZIP SOURCE_ZIP QT_MAJOR QT_PREFIX LINUX_TOOLS_BUILD"
ZIP="${1:?$USAGE}"
SOURCE_ZIP="${2:?$USAGE}"
QT="${3:?$USAGE}"
QT_PREFIX="${4:?$USAGE}"
TOOLS_BUILD="${5:?$USAGE}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
MINGW=i686-w64-mingw32
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ "$QT" = 4 ]; then
  QT_DLL="$QT_PREFIX/bin/QtCore4.dll" DOC_KIT='C:\Qt\4.8.7' STD=-std=c++98 EXAMPLE_QT=-DVELMORA_QT4_PREFIX
else
  QT_DLL="$QT_PREFIX/bin/Qt5Core.dll" DOC_KIT='C:\Qt\5.15.2\mingw81_32' STD=-std=c++11 EXAMPLE_QT=-DCMAKE_PREFIX_PATH
fi
QT_DLL_NAME="$(basename "$QT_DLL")"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-package-test.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAILED: $*"; FAILED=1; }

# The compiler as a shell with the kit on the path gives it: CMake's view of it.
cat >"$WORK/mingw.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER $MINGW-gcc-posix)
set(CMAKE_CXX_COMPILER $MINGW-g++-posix)
set(CMAKE_RC_COMPILER $MINGW-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$MINGW $QT_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# unpack ZIP DIR: the zip's one top folder, unpacked into the empty DIR.
unpack() {
  mkdir -p "$2"
  unzip -q "$1" -d "$2"
  find "$2" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# The commands of the code blocks of a Markdown file, continuation lines (^) joined.
doc_commands() {
  awk '/^```/ { code = !code; line = ""; next }
       code { line = line $0; if (line ~ / \^$/) { sub(/ \^$/, " ", line); next } print line; line = "" }' "$1"
}

# doc_command FILE START PHRASE...: the one command that starts with START and
# holds every PHRASE, as this machine runs it.
doc_command() {
  local file="$1" start="$2" found
  shift 2
  found="$(doc_commands "$file" | awk -v start="$start" 'index($0, start) == 1')" || true
  local phrase
  for phrase in "$@"; do found="$(printf '%s\n' "$found" | grep -F -- "$phrase")" || true; done
  [ "$(printf '%s' "$found" | grep -c .)" -eq 1 ] || { echo "no single '$start ... $*' in $file" >&2; return 1; }
  found="${found//"$DOC_KIT"/$QT_PREFIX}"
  found="${found//\\//}"
  found="${found//-G \"MinGW Makefiles\"/}"
  case "$found" in
    g++\ *) found="$MINGW-g++-posix ${found#g++ }" ;;
    cmake\ -S*) found="$found -DCMAKE_TOOLCHAIN_FILE=$WORK/mingw.cmake" ;;
  esac
  printf '%s\n' "$found"
}

# run_logged LOG COMMAND: runs COMMAND (a shell line) and shows LOG when it fails.
run_logged() {
  local log="$1"
  shift
  echo "  \$ $*"
  eval "$*" >"$log" 2>&1 || { tail -n 40 "$log"; return 1; }
}

# The compiler runtime DLLs that FILE imports (none is right).
runtime_imports() {
  "$MINGW-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -iE '^lib(gcc|stdc\+\+|winpthread)' || true
}

PKG="$(unpack "$ZIP" "$WORK/zip")"
echo "=== the zip's contents: $(basename "$ZIP")"
for f in velmora.dll velmora-fit.exe README.txt INTEGRATION.md LICENSE.txt THIRD-PARTY-NOTICES.txt \
  include/driver/exports.h include/driver/host_records.h examples/win32-host/CMakeLists.txt; do
  [ -f "$PKG/$f" ] || fail "the zip has no $f"
done
if find "$PKG" -iname 'qt*core*.dll' | grep -q .; then fail "the zip holds a Qt Core DLL"; fi

echo "=== the example host with INTEGRATION.md's MinGW line (Qt $QT)"
HOST="$WORK/host-doc/bin"
mkdir -p "$HOST"
if line="$(doc_command "$PKG/INTEGRATION.md" "g++ $STD")" &&
  (cd "$PKG" && run_logged "$WORK/host-doc.log" "$line"); then
  bad="$(runtime_imports "$PKG/win32-host.exe")"
  [ -z "$bad" ] || fail "win32-host.exe imports the compiler's runtime: $bad"
  cp "$PKG/win32-host.exe" "$PKG/velmora.dll" "$QT_DLL" "$HOST/"
  "$HERE/win32_host_e2e.sh" "$WORK/host-doc" "$TOOLS_BUILD" "$WINEPREFIX" clean || fail "the documented host's run"
else
  fail "INTEGRATION.md's line does not build the example host"
fi

echo "=== the example host from its own CMakeLists.txt (Qt $QT)"
if line="$(doc_command "$PKG/INTEGRATION.md" "cmake -S examples" "$EXAMPLE_QT")" &&
  (cd "$PKG" && run_logged "$WORK/host-cmake.log" "$line") &&
  (cd "$PKG" && run_logged "$WORK/host-cmake-build.log" "$(doc_command "$PKG/INTEGRATION.md" "cmake --build build-host")"); then
  built="$PKG/build-host"
  for f in win32-host.exe velmora.dll "$QT_DLL_NAME"; do [ -f "$built/$f" ] || fail "no $f in build-host"; done
  bad="$(runtime_imports "$built/win32-host.exe")"
  [ -z "$bad" ] || fail "the CMake-built win32-host.exe imports the compiler's runtime: $bad"
  # No port: the program loads the driver, resolves its exports, then stops at the port.
  code=0
  out="$(cd "$built" && wine win32-host.exe --port COM9 --seconds 1 2>&1)" || code=$?
  printf '%s\n' "$out" | sed 's/\r$//; s/^/    /'
  [ "$code" -eq 4 ] || fail "the CMake-built host ended with $code, not 4 (the port does not open)"
  printf '%s\n' "$out" | grep -q "13 exports resolved" || fail "the CMake-built host did not load velmora.dll"
else
  fail "the example's CMakeLists.txt does not configure or build from the zip"
fi

echo "=== velmora.dll from the source package, as INTEGRATION.md builds it (Qt $QT)"
SRC="$(unpack "$SOURCE_ZIP" "$WORK/src")"
SRC_NAME="$(basename "$SRC")"
if line="$(doc_command "$SRC/INTEGRATION.md" "cmake -S velmora-VERSION-src" "MinGW Makefiles" "-DVELMORA_QT=$QT")" &&
  (cd "$WORK/src" && run_logged "$WORK/src-configure.log" "${line//velmora-VERSION-src/$SRC_NAME}") &&
  (cd "$WORK/src" && run_logged "$WORK/src-build.log" "$(doc_command "$SRC/INTEGRATION.md" "cmake --build build --target velmora") -j3"); then
  dll="$WORK/src/build/bin/velmora.dll"
  if [ -f "$dll" ]; then
    bad="$(runtime_imports "$dll")"
    [ -z "$bad" ] || fail "velmora.dll from the source imports the compiler's runtime: $bad"
    mkdir -p "$WORK/fit" "$WORK/fit-host"
    cp "$dll" "$PKG/velmora-fit.exe" "$WORK/fit/"
    cp "$QT_DLL" "$WORK/fit-host/"
    code=0
    out="$(wine "$WORK/fit/velmora-fit.exe" "Z:$WORK/fit-host" 2>&1)" || code=$?
    printf '%s\n' "$out" | sed 's/\r$//; s/^/    /'
    [ "$code" -eq 0 ] || fail "velmora-fit says the source-built velmora.dll does not fit Qt $QT (exit $code)"
  else
    fail "the source package's build made no build/bin/velmora.dll"
  fi
else
  fail "INTEGRATION.md's lines do not build velmora.dll from the source package"
fi

[ $FAILED -eq 0 ] && echo "=== $(basename "$ZIP") and $(basename "$SOURCE_ZIP"): every check passed"
exit $FAILED
