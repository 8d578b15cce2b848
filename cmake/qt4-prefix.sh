#!/usr/bin/env bash
# Builds a Qt 4.8 Core prefix (QtCore, qmake, moc, rcc) from Qt 4.8.7's source
# for one target and caches it outside any build folder, so that every build
# and every clone on this machine reuses it while version and options are
# unchanged. Prints the prefix's path as its last line.
#
# usage: cmake/qt4-prefix.sh linux64|linux32|win32|msvc2008|msvc2010 [JOBS]
#        cmake/qt4-prefix.sh --check   (only whether a source can be found)
#   QT4_SOURCE      the source tarball (or an unpacked source folder); default:
#                   ../shared/qt4/qt-4.8-core-src.tar.xz beside the repository
#   VELMORA_CACHE   where prefixes are kept; default: ~/.cache/velmora
# The prefix is VELMORA_CACHE/qt4-4.8.7-TARGET. It is built in a scratch
# folder beside it and moved into place only when complete, so a reader never
# sees half a prefix; a lock keeps two runs from building the same one.
# msvc2008 and msvc2010 are the stand-ins for the QtCore4.dll of hosts built
# with Visual Studio 2008 (_MSC_VER 1500) and 2010 or later (1600), built
# with the MSVC-ABI toolchain of cmake/msvc.
# Exits with 3 when no source can be found.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TARGET="${1:?usage: cmake/qt4-prefix.sh linux64|linux32|win32|msvc2008|msvc2010 [JOBS]}"
JOBS="${2:-$(nproc 2>/dev/null || echo 2)}"
VERSION=4.8.7
CACHE="${VELMORA_CACHE:-$HOME/.cache/velmora}"
PREFIX="$CACHE/qt4-$VERSION-$TARGET"
DEFAULT_SOURCE="$ROOT/../shared/qt4/qt-4.8-core-src.tar.xz"

say() { printf '%s\n' "$*" >&2; }

# Qt 4.8's configure cannot leave modules out, only switch optional parts
# off; only QtCore and its build tools are built from what it configures.
QT_OPTIONS=(
  -opensource -confirm-license -release -shared -fast -no-gui -no-qt3support -no-xmlpatterns -no-multimedia
  -no-audio-backend -no-phonon -no-phonon-backend -no-svg -no-webkit -no-javascript-jit -no-script -no-scripttools
  -no-declarative -no-declarative-debug -no-openssl -no-dbus -no-glib -no-cups -no-nis -no-gtkstyle -no-opengl
  -no-accessibility -no-sql-sqlite -nomake examples -nomake demos -nomake tests -nomake docs -nomake translations
  -nomake tools -no-rpath -no-pch -no-icu -no-openvg -qt-zlib
)
# The Windows build links the compiler's runtime into QtCore4.dll (the
# mkspec's QMAKE_LFLAGS), so that it needs Windows' own DLLs only.
WIN32_LFLAGS="-static"
case "$TARGET" in
  linux64) QT_OPTIONS+=(-platform linux-g++-64) ;;
  linux32) QT_OPTIONS+=(-platform linux-g++-32) ;;
  win32) QT_OPTIONS+=(-platform linux-g++-64 -xplatform win32-g++ -device-option CROSS_COMPILE=i686-w64-mingw32-) ;;
  msvc2008 | msvc2010) ;;
  --check) ;;
  *) say "unknown target '$TARGET' (linux64, linux32, win32, msvc2008 or msvc2010)"; exit 2 ;;
esac
# The MSVC-ABI builds: no STL support (there is no compiled libc++ for the
# target), the toolchain named apart from the options (its path differs
# between clones; its files' contents go into the stamp).
# Like the real ones, each imports its Visual Studio's C runtime and carries
# its linker version (what tells a host's generation from its QtCore4.dll).
MSC_VER=""
case "$TARGET" in
  msvc2008) MSC_VER=1500 MSVC_CRT=msvcr90 LINKER_VERSION="9 0" ;;
  msvc2010) MSC_VER=1600 MSVC_CRT=msvcr100 LINKER_VERSION="10 0" ;;
esac
[ -n "$MSC_VER" ] && QT_OPTIONS+=(-platform linux-g++-64 -xplatform "win32-g++-msvc$MSC_VER" -no-stl)

source_missing() {
  say "No Qt $VERSION source found (looked for QT4_SOURCE, then $DEFAULT_SOURCE)."
  say "Qt's own $VERSION source is at https://download.qt.io/archive/qt/4.8/$VERSION/"
  say "(qt-everywhere-opensource-src-$VERSION.tar.gz); point QT4_SOURCE at that tarball or its unpacked folder:"
  say "  QT4_SOURCE=/path/to/qt-everywhere-opensource-src-$VERSION.tar.gz ./run test"
  say "To build against a Qt 4 SDK that is already installed, set QT4_PREFIX to it instead."
  exit 3
}

SOURCE="${QT4_SOURCE:-}"
if [ -z "$SOURCE" ]; then
  [ -f "$DEFAULT_SOURCE" ] || source_missing
  SOURCE="$(cd "$(dirname "$DEFAULT_SOURCE")" && pwd)/$(basename "$DEFAULT_SOURCE")"
fi
[ -e "$SOURCE" ] || { say "QT4_SOURCE=$SOURCE does not exist"; source_missing; }
[ "$TARGET" = --check ] && exit 0

# The stamp names what the prefix was built from; a change rebuilds it.
source_id() {
  if [ -f "$SOURCE" ]; then sha256sum "$SOURCE" | cut -d' ' -f1; else printf 'dir %s' "$SOURCE"; fi
}
STAMP="qt $VERSION $TARGET $(source_id) ${QT_OPTIONS[*]}"
[ "$TARGET" = win32 ] && STAMP="$STAMP QMAKE_LFLAGS=$WIN32_LFLAGS $(i686-w64-mingw32-g++-posix -dumpversion)"
# What of cmake/msvc goes into a Qt build: the tools, the glue, the headers
# and the mkspec (not the CMake files or the READMEs).
msvc_toolchain_id() {
  (cd "$ROOT/cmake/msvc" && find cc.sh windres.sh bin glue include mkspec \( -type f -o -type l \) | LC_ALL=C sort |
    xargs cat | sha256sum | cut -c1-16)
  clang --version | head -n 1
}
if [ -n "$MSC_VER" ]; then
  MSVC_SDK="$("$ROOT/cmake/msvc/sdk.sh" | tail -n 1)"
  STAMP="$STAMP toolchain $(msvc_toolchain_id | tr '\n' ' ')sdk $(cat "$MSVC_SDK/stamp") crt $MSVC_CRT linker $LINKER_VERSION"
fi

is_current() { [ "$(cat "$PREFIX/velmora-qt4.stamp" 2>/dev/null)" = "$STAMP" ]; }

if is_current; then
  say "Qt $VERSION Core for $TARGET: reused from $PREFIX"
  printf '%s\n' "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
exec 9>"$PREFIX.lock"
flock 9
if is_current; then  # another run built it while this one waited
  say "Qt $VERSION Core for $TARGET: reused from $PREFIX"
  printf '%s\n' "$PREFIX"
  exit 0
fi

WORK="$PREFIX.work"
rm -rf "$WORK"
mkdir -p "$WORK"

# Runs a long step with its output in LOG; shows the log's end if it fails.
logged() {
  local log="$1"; shift
  "$@" >>"$log" 2>&1 || { tail -n 60 "$log" >&2; say "failed: $* (whole log: $log)"; exit 1; }
}

say "Qt $VERSION Core for $TARGET: building into $PREFIX (once; log in $WORK)"
start=$SECONDS
if [ -d "$SOURCE" ]; then
  cp -a "$SOURCE/." "$WORK/src"
else
  mkdir -p "$WORK/src"
  tar -xf "$SOURCE" -C "$WORK/src" --strip-components=1
fi
src="$WORK/src"
if [ "$TARGET" = win32 ]; then
  sed -i "s/^QMAKE_LFLAGS[[:space:]]*=.*/QMAKE_LFLAGS = $WIN32_LFLAGS/" "$src/mkspecs/win32-g++/qmake.conf"
  # Qt's Windows build copies each DLL into the prefix's bin/ as soon as it is
  # linked (DLLDESTDIR); only the install below may put anything there.
  sed -i '/^win32:!wince\*:DLLDESTDIR = /d' "$src/src/qbase.pri"
  PATH="$("$ROOT/cmake/mingw-bin.sh" "$WORK/cross-bin"):$PATH"
  export PATH
fi
if [ -n "$MSC_VER" ]; then
  mkspec="$src/mkspecs/win32-g++-msvc$MSC_VER"
  mkdir -p "$mkspec"
  sed "s/@MSC_VER@/$MSC_VER/g" "$ROOT/cmake/msvc/mkspec/qmake.conf" >"$mkspec/qmake.conf"
  cp "$ROOT/cmake/msvc/mkspec/qplatformdefs.h" "$mkspec/"
  sed -i '/^win32:!wince\*:DLLDESTDIR = /d' "$src/src/qbase.pri"
  QT_OPTIONS+=(-device-option "CROSS_COMPILE=$ROOT/cmake/msvc/bin/msvc$MSC_VER-")
  export VELMORA_MSVC_SDK="$MSVC_SDK" VELMORA_MSVC_CRT="$MSVC_CRT"
fi

# Writes MAJOR.MINOR into a PE file's linker version (its optional header).
set_linker_version() {
  local file="$1" major="$2" minor="$3" pe
  pe="$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')"
  printf "\\$(printf %03o "$major")\\$(printf %03o "$minor")" |
    dd of="$file" bs=1 seek=$((pe + 26)) conv=notrunc status=none
}
export MAKEFLAGS="-j$JOBS"
(
  cd "$src"
  say "  configure"
  logged "$WORK/configure.log" ./configure -prefix "$PREFIX" "${QT_OPTIONS[@]}"
  say "  make (QtCore, moc, rcc)"
  logged "$WORK/make.log" make -j"$JOBS" -C src sub-corelib
  # Installed into a staging root first: the prefix path stays the one that
  # qmake and FindQt4 know, and the whole prefix appears in one move.
  logged "$WORK/install.log" make INSTALL_ROOT="$WORK/root" install_qmake install_mkspecs
  for d in src/tools/moc src/tools/rcc src/corelib; do
    logged "$WORK/install.log" make -C "$d" INSTALL_ROOT="$WORK/root" install
  done
)
if [ -n "$MSC_VER" ]; then
  # The import library under the name that MSVC hosts and CMake look for.
  cp "$WORK/root$PREFIX/lib/libQtCore4.a" "$WORK/root$PREFIX/lib/QtCore4.lib"
  for dll in "$WORK/root$PREFIX"/bin/QtCore4.dll "$WORK/root$PREFIX"/lib/QtCore4.dll; do
    [ -f "$dll" ] && set_linker_version "$dll" $LINKER_VERSION
  done
fi
printf '%s' "$STAMP" >"$WORK/root$PREFIX/velmora-qt4.stamp"
mv "$WORK/root$PREFIX" "$PREFIX.tmp"
if [ -e "$PREFIX" ]; then mv "$PREFIX" "$WORK/old"; fi
mv "$PREFIX.tmp" "$PREFIX"
rm -rf "$WORK"
say "Qt $VERSION Core for $TARGET: built in $((SECONDS - start)) s"
printf '%s\n' "$PREFIX"
