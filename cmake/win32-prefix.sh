#!/usr/bin/env bash
# Builds what the 32-bit Windows build needs and Debian does not package, into
# one prefix: Qt5 Core for i686-w64-mingw32 from Debian's own Qt source, and
# GoogleTest from the sources of Debian's googletest package. Each is built
# once and reused while its version and options are unchanged.
#
# usage: cmake/win32-prefix.sh PREFIX JOBS
# Needs root only to add a deb-src entry to apt's sources when none is there.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PREFIX="$1"
JOBS="$2"
WORK="$PREFIX.work"
TOOLCHAIN="$ROOT/cmake/i686-w64-mingw32.cmake"
QT_SOURCE=qtbase-opensource-src

# Qt Core only: no GUI, network, SQL, XML or OpenGL, and nothing that would
# need a library from outside Qt's own tree. The compiler's runtime is linked
# statically, so Qt5Core.dll needs Windows' own DLLs only.
QT_OPTIONS=(
  -opensource -confirm-license -release -shared
  -xplatform win32-g++ -device-option CROSS_COMPILE=i686-w64-mingw32-
  -nomake examples -nomake tests
  -no-gui -no-widgets -no-opengl -no-dbus -no-icu
  -no-feature-network -no-feature-sql -no-feature-xml -no-feature-testlib -no-feature-concurrent
  -qt-zlib -qt-pcre -qt-doubleconversion
  QMAKE_LFLAGS+=-static
)

say() { printf '%s\n' "$*"; }

# write_deb_src: velmora's deb-src entries in apt's sources.
. "$ROOT/cmake/deb-src.sh"

# Runs a long step with its output in LOG; shows the log's end if it fails.
logged() {
  local log="$1"; shift
  "$@" >"$log" 2>&1 || { tail -n 60 "$log"; say "failed: $* (whole log: $log)" >&2; return 1; }
}

# Adds deb-src twins of the machine's Debian entries, so that apt-get source
# finds Qt's source package. Files of ours that are there already are
# written again from the others: that mends one that holds an entry twice,
# which apt warns about at every run.
ensure_deb_src() {
  if [ -e "$DEB_SRC_LIST" ] || [ -e "$DEB_SRC_SOURCES" ]; then
    if [ "$(id -u)" -eq 0 ] && write_deb_src; then
      say "rewrote apt's deb-src entries of velmora"
      DEBIAN_FRONTEND=noninteractive apt-get update -qq
    fi
    return 0
  fi
  apt-get indextargets 'Identifier: Sources' 2>/dev/null | grep -q . && return 0
  if [ "$(id -u)" -ne 0 ]; then
    say "apt has no deb-src entry: add one for this Debian suite as root, then apt-get update" >&2
    exit 2
  fi
  say "adding deb-src entries for this Debian suite to apt's sources"
  write_deb_src || true
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

build_qt() {
  ensure_deb_src
  local version stamp
  version="$(apt-cache showsrc "$QT_SOURCE" | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
  [ -n "$version" ] || { say "apt knows no source package $QT_SOURCE" >&2; exit 1; }
  stamp="qt $version ${QT_OPTIONS[*]}"
  if [ "$(cat "$PREFIX/qt.stamp" 2>/dev/null)" = "$stamp" ]; then
    say "Qt5 Core $version for Windows: reused from $PREFIX"
    return 0
  fi
  say "Qt5 Core $version for Windows: building into $PREFIX (once)"
  rm -rf "$PREFIX" "$WORK"
  mkdir -p "$WORK/source" "$WORK/qt"
  chmod 0755 "$WORK" "$WORK/source"
  (cd "$WORK/source" && logged "$WORK/source.log" apt-get source -q "$QT_SOURCE=$version")
  local src
  src="$(find "$WORK/source" -mindepth 1 -maxdepth 1 -type d -name "$QT_SOURCE-*" | head -n 1)"
  local bin
  bin="$("$ROOT/cmake/mingw-bin.sh" "$WORK/cross-bin")"
  (
    cd "$WORK/qt"
    export PATH="$bin:$PATH" MAKEFLAGS="-j$JOBS"
    say "  configure"
    logged "$WORK/configure.log" "$src/configure" -prefix "$PREFIX" "${QT_OPTIONS[@]}"
    say "  make"
    logged "$WORK/make.log" make -j"$JOBS"
    logged "$WORK/install.log" make install
  )
  printf '%s' "$stamp" >"$PREFIX/qt.stamp"
  rm -rf "$WORK"
}

build_googletest() {
  local version stamp
  version="$(dpkg-query -W -f='${Version}' googletest)"
  stamp="googletest $version $(sha256sum "$TOOLCHAIN" | cut -d' ' -f1)"
  if [ "$(cat "$PREFIX/googletest.stamp" 2>/dev/null)" = "$stamp" ]; then
    say "GoogleTest $version for Windows: reused"
    return 0
  fi
  say "GoogleTest $version for Windows: building from /usr/src/googletest"
  rm -rf "$WORK"
  mkdir -p "$WORK"
  logged "$WORK/googletest.log" cmake -S /usr/src/googletest -B "$WORK/googletest" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DVELMORA_WIN32_PREFIX="$PREFIX" -DBUILD_GMOCK=OFF
  logged "$WORK/googletest.log" cmake --build "$WORK/googletest" -j "$JOBS" --target install
  printf '%s' "$stamp" >"$PREFIX/googletest.stamp"
  rm -rf "$WORK"
}

# One build of the prefix at a time: a second run waits for the first, then
# reuses what it built.
mkdir -p "$(dirname "$PREFIX")"
exec 9>"$PREFIX.lock"
flock 9
build_qt
build_googletest
