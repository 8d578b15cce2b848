#!/usr/bin/env bash
# The MSVC-ABI (i686-pc-windows-msvc) tools under GCC-style names, for Qt 4's
# qmake (a mkspec made from win32-g++) and for CMake alike: clang and
# lld-link with Wine's C runtime (msvcrt.dll), libc++'s headers and the glue
# library of this folder. Called through the links in bin/, whose names say
# the host generation and the tool: msvc1500-g++ (VS 2008), msvc1600-gcc
# (VS 2010 and later), msvcNNNN-ar, -windres, -strip.
#
#   VELMORA_MSVC_SDK  the unpacked packages (cmake/msvc/sdk.sh); default
#                     ${VELMORA_CACHE:-~/.cache/velmora}/msvc-sdk
#   VELMORA_MSVC_CRT  the C runtime DLL: msvcrt (default, every Windows has
#                     it), or msvcr90 / msvcr100 as VS 2008 / VS 2010 link
#                     (the stand-in Qt Core of a generation)
set -euo pipefail

HERE="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)"
NAME="$(basename "$0")"
GENERATION="${NAME%%-*}"
GENERATION="${GENERATION#msvc}"
TOOL="${NAME#*-}"
SDK="${VELMORA_MSVC_SDK:-${VELMORA_CACHE:-$HOME/.cache/velmora}/msvc-sdk}"
TARGET=i686-pc-windows-msvc

die() { printf '%s: %s\n' "$NAME" "$*" >&2; exit 1; }
case "$GENERATION" in 1500 | 1600) ;; *) die "call me as msvc1500-TOOL or msvc1600-TOOL" ;; esac
CRT="${VELMORA_MSVC_CRT:-msvcrt}"
case "$CRT" in
  msvcrt) CRT_VERSION=0 ;;
  msvcr90) CRT_VERSION=90 ;;
  msvcr100) CRT_VERSION=100 ;;
  *) die "VELMORA_MSVC_CRT is $CRT: msvcrt, msvcr90 or msvcr100" ;;
esac
[ -f "$SDK/stamp" ] || die "no MSVC-ABI SDK in $SDK: run cmake/msvc/sdk.sh first"

clang_resource="$(clang -print-resource-dir)"
# _MSC_VER as the host's compiler has it: 1500 = VS 2008, 1600 = VS 2010.
# MSVC's dialect without its template quirks: clang's MSVC compatibility mode
# leaves char16_t out before VS 2015, which libc++ needs; no __GNUC__, as
# with MSVC, so that headers take their MSVC paths.
common_flags=(--target=$TARGET -fms-compatibility-version="${GENERATION:0:2}.00" -fno-ms-compatibility -fms-extensions -fgnuc-version=0 -nostdinc
  -D_MSVCR_VER=$CRT_VERSION -DWINE_UNICODE_NATIVE -D_WIN32_WINNT=0x0501 -DWINVER=0x0501)
c_includes=(-isystem "$HERE/include" -isystem "$SDK/wine-include/msvcrt" -isystem "$SDK/wine-include/windows"
  -isystem "$clang_resource/include")
# libc++'s headers come first, so that its <math.h> and so on wrap the C ones.
cxx_flags=(-isystem "$HERE/include/c++" -isystem "$SDK/libcxx-include" -fexceptions -fcxx-exceptions
  -fno-threadsafe-statics)

# Drops what only MinGW's GCC understands; hands the rest on.
compile_args=()
filter_compile_args() {
  local a
  for a in "$@"; do
    case "$a" in
      -mthreads | -static | -static-libgcc | -static-libstdc++ | -shared-libgcc) ;;
      *) compile_args+=("$a") ;;
    esac
  done
}

# Link arguments in clang's MSVC driver's terms: -lNAME found in the library
# folders (Wine's libNAME.a or NAME.lib), GNU ld's options as lld-link's.
link_args=()
lib_dirs=("$SDK/wine-lib")
find_library() {
  local name="$1" d f
  for d in "${lib_dirs[@]}"; do
    for f in "$d/$name.lib" "$d/lib$name.a" "$d/lib$name.lib" "$d/$name.a"; do
      [ -f "$f" ] && { printf '%s\n' "$f"; return 0; }
    done
  done
  return 1
}
translate_ld_option() {  # one -Wl, list, split at commas
  local IFS=, parts i
  read -r -a parts <<<"$1"
  for ((i = 0; i < ${#parts[@]}; i++)); do
    case "${parts[i]}" in
      --out-implib) link_args+=("-Wl,/implib:${parts[++i]}") ;;
      -subsystem | --subsystem) link_args+=("-Wl,/subsystem:${parts[++i]},5.01") ;;
      -s | --strip-all | -enable-stdcall-fixup | -enable-auto-import | -enable-runtime-pseudo-reloc | -no-undefined | --no-undefined) ;;
      -Bstatic | -Bdynamic | --as-needed | --no-as-needed) ;;
      /* | -* ) link_args+=("-Wl,${parts[i]}") ;;
      *.def) link_args+=("-Wl,/def:${parts[i]}") ;;
      *) link_args+=("-Wl,${parts[i]}") ;;
    esac
  done
}
filter_link_args() {
  local a next=""
  for a in "$@"; do
    if [ -n "$next" ]; then
      case "$next" in
        -L) lib_dirs=("$a" "${lib_dirs[@]}"); link_args+=("-L$a") ;;
        -Xlinker) translate_ld_option "$a" ;;
        *) link_args+=("$next" "$a") ;;
      esac
      next=""
      continue
    fi
    case "$a" in
      -L | -Xlinker | -o) next="$a" ;;
      @*) local listed  # a response file (CMake's objects and libraries)
        mapfile -t listed < <(xargs printf '%s\n' <"${a#@}")
        filter_link_args "${listed[@]}" ;;
      -L*) lib_dirs=("${a#-L}" "${lib_dirs[@]}"); link_args+=("$a") ;;
      # MSVC's oldnames (aliases of the POSIX names) has no counterpart here.
      -l*) local wanted="${a#-l}"
        wanted="${wanted%.lib}"  # CMake writes -lNAME.lib
        [ "$wanted" = oldnames ] && continue
        link_args+=("$(find_library "$wanted")") || die "no library $wanted in ${lib_dirs[*]}" ;;
      -Wl,*) translate_ld_option "${a#-Wl,}" ;;
      -mthreads | -static | -static-libgcc | -static-libstdc++ | -shared-libgcc | -pipe | -fuse-ld=* | -nostdlib | -nostartfiles) ;;
      -shared) link_args+=(-shared); is_dll=1 ;;
      *.def) link_args+=("-Wl,/def:$a") ;;
      # A bare NAME.lib: Wine's libNAME.a.
      */*) link_args+=("$a") ;;
      oldnames.lib) ;;
      *.lib) if [ -f "$a" ]; then link_args+=("$a"); else
          link_args+=("$(find_library "${a%.lib}")") || die "no library $a in ${lib_dirs[*]}"
        fi ;;
      *) link_args+=("$a") ;;
    esac
  done
}

# The glue library, built once per generation and version of its sources.
glue_library() {
  local id dir
  id="$(cat "$HERE"/glue/*.[ch] "$HERE"/glue/*.cpp "$HERE"/include/*.h "$HERE/cc.sh" | sha256sum | cut -c1-16)"
  dir="$SDK/glue-$GENERATION-$CRT-$id"
  if [ ! -f "$dir/glue.lib" ]; then
    mkdir -p "$SDK"
    (
      flock 8
      [ -f "$dir/glue.lib" ] && exit 0
      rm -rf "$dir.work" && mkdir -p "$dir.work"
      local f objs=()
      for f in "$HERE"/glue/*.c "$HERE"/glue/*.cpp; do
        local lang=(-x c -std=c99 "${c_includes[@]}")
        [[ "$f" == *.cpp ]] && lang=(-x c++ -std=c++17 "${cxx_flags[@]}" "${c_includes[@]}")
        clang "${common_flags[@]}" "${lang[@]}" -O2 -Wall -Wextra -Werror -c "$f" -o "$dir.work/$(basename "$f").obj" || exit 1
        objs+=("$dir.work/$(basename "$f").obj")
      done
      llvm-lib /nologo /out:"$dir.work/glue.lib" "${objs[@]}" || exit 1
      rm -rf "$dir" && mv "$dir.work" "$dir"
    ) 8>"$SDK/glue.lock" >&2 || die "the glue library did not build"
  fi
  printf '%s\n' "$dir/glue.lib"
}

is_compile() {
  local a
  for a in "$@"; do
    case "$a" in -c | -E | -S | -M | -MM | -fsyntax-only | -print-* | --version | -v | -dumpversion | -dumpmachine) return 0 ;; esac
  done
  return 1
}

# The C runtime and Windows' own DLLs that every program and DLL may import.
default_libraries() {
  local l
  printf '%s\n' "$1"
  for l in "$CRT" kernel32 ntdll; do printf '%s\n' "$SDK/wine-lib/lib$l.a"; done
}

# Compiles the sources of a one-step "compile and link" command line into
# objects (with its -I, -D, -std and other compiler options) and puts the
# objects in their place in ARGS.
compile_sources() {
  local lang_flags=("$@") options=() args=() a i next="" objects_dir=""
  for a in "${ARGS[@]}"; do
    if [ -n "$next" ]; then options+=("$a"); next=""; continue; fi
    case "$a" in
      -I | -D | -U | -isystem | -include) options+=("$a"); next=1 ;;
      -I* | -D* | -U* | -std=* | -O* | -g* | -W[!l]* | -w | -f* | -m*) options+=("$a") ;;
    esac
  done
  for ((i = 0; i < ${#ARGS[@]}; i++)); do
    a="${ARGS[i]}"
    case "$a" in
      *.c | *.cpp | *.cc | *.cxx)
        [ -n "$objects_dir" ] || objects_dir="$(mktemp -d)"
        local object="$objects_dir/$i-$(basename "$a").obj" language=(-x c++)
        [[ "$a" == *.c ]] && language=(-x c)
        filter_compile_args "${options[@]}"
        clang "${common_flags[@]}" "${lang_flags[@]}" "${c_includes[@]}" "${compile_args[@]}" "${language[@]}" \
          -c "$a" -o "$object" || exit 1
        compile_args=()
        args+=("$object") ;;
      *) args+=("$a") ;;
    esac
  done
  ARGS=("${args[@]}")
}

run_compiler() {
  local lang_flags=("$@")
  shift $#
  if is_compile "${ARGS[@]}"; then
    filter_compile_args "${ARGS[@]}"
    exec clang "${common_flags[@]}" "${lang_flags[@]}" "${c_includes[@]}" "${compile_args[@]}"
  fi
  compile_sources "${lang_flags[@]}"
  is_dll=""
  filter_link_args "${ARGS[@]}"
  local entry=mainCRTStartup defaults
  [ -n "$is_dll" ] && entry=_DllMainCRTStartup
  local glue
  glue="$(glue_library)"
  mapfile -t defaults < <(default_libraries "$glue")
  exec clang --target=$TARGET -fuse-ld=lld -nostdlib -nostartfiles "${link_args[@]}" "${defaults[@]}" \
    -Wl,/safeseh:no -Wl,/nodefaultlib -Wl,/entry:$entry -Wl,/machine:x86
}

ARGS=("$@")
case "$TOOL" in
  gcc | clang | cc) run_compiler ;;
  g++ | clang++ | c++) run_compiler "${cxx_flags[@]}" ;;
  ar) exec llvm-ar "$@" ;;
  ranlib) exec llvm-ranlib "$@" ;;
  strip) exec llvm-strip "$@" ;;
  objdump) exec llvm-objdump "$@" ;;
  nm) exec llvm-nm "$@" ;;
  windres) exec "$HERE/windres.sh" "$SDK" "$HERE/include" "$@" ;;
  *) die "unknown tool $TOOL" ;;
esac
