#!/usr/bin/env bash
# velmora-fit.exe under Wine against host folders made from real and fake Qt
# Core DLLs: the build's own Qt Core (fits), the other Qt's (needs the other
# package; skipped with the reason when that Qt is not built here), an
# MSVC-decorated fake (needs an MSVC build), a fake that lacks what
# velmora.dll imports, and folders that hold nothing usable (usage errors).
#
# Usage: tests/windows/velmora_fit_test.sh BIN_DIR FAKES_DIR QTCORE4_DLL QT5CORE_DLL
#   BIN_DIR: velmora-fit.exe beside velmora.dll and the build's Qt Core DLL
set -euo pipefail

BIN="${1:?usage: velmora_fit_test.sh BIN_DIR FAKES_DIR QTCORE4_DLL QT5CORE_DLL}"
FAKES="${2:?usage: velmora_fit_test.sh BIN_DIR FAKES_DIR QTCORE4_DLL QT5CORE_DLL}"
QT4_DLL="${3:-}"
QT5_DLL="${4:-}"
FIT="$BIN/velmora-fit.exe"
export WINEDEBUG="${WINEDEBUG:--all}"

for f in "$FIT" "$BIN/velmora.dll" "$FAKES/msvc_names.dll" "$FAKES/old_gcc_names.dll"; do
  [ -f "$f" ] || { echo "FAILED: $f is not built"; exit 1; }
done
# The Qt Core DLL that this velmora.dll is built against, beside it.
if [ -f "$BIN/QtCore4.dll" ]; then OWN=QtCore4.dll OTHER=Qt5Core.dll OTHER_DLL="$QT5_DLL" OTHER_ZIP=qt5
else OWN=Qt5Core.dll OTHER=QtCore4.dll OTHER_DLL="$QT4_DLL" OTHER_ZIP=qt4; fi

WORK="$(mktemp -d "$(cd "$BIN/.." && pwd)/fit-test.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
FAILED=0

# folder NAME [FILE AS]...: a host folder holding copies of FILEs under the names AS.
folder() {
  local dir="$WORK/$1"; shift
  mkdir -p "$dir"
  while [ $# -gt 1 ]; do cp "$1" "$dir/$2"; shift 2; done
  printf '%s\n' "$dir"
}

# check WHAT DIR EXPECTED_CODE PHRASE: runs velmora-fit on DIR.
check() {
  local what="$1" dir="$2" want="$3" phrase="$4" out code=0
  out="$(wine "$FIT" "Z:$dir" 2>&1)" || code=$?
  out="$(printf '%s\n' "$out" | sed 's/\r$//')"
  echo "=== $what: exit code $code"
  printf '%s\n' "$out" | sed 's/^/    /'
  if [ "$code" -ne "$want" ]; then echo "FAILED: exit code $code, not $want"; FAILED=1; fi
  if ! printf '%s\n' "$out" | grep -qF -- "$phrase"; then echo "FAILED: no \"$phrase\""; FAILED=1; fi
}

check "the build's own $OWN" "$(folder own "$BIN/$OWN" "$OWN")" 0 "FITS"
if [ -n "$OTHER_DLL" ] && [ -f "$OTHER_DLL" ]; then
  check "the other Qt's $OTHER ($OTHER_DLL)" "$(folder other "$OTHER_DLL" "$OTHER")" 1 "-win32-$OTHER_ZIP.zip"
else
  echo "=== the other Qt's $OTHER: skipped, no such DLL here (${OTHER_DLL:-none given}; its lane builds it)"
fi
check "an MSVC-built $OWN (fake)" "$(folder msvc "$FAKES/msvc_names.dll" "$OWN")" 1 "cmake --build build-msvc"
check "an MSVC-built $OTHER (fake)" "$(folder msvc-other "$FAKES/msvc_names.dll" "$OTHER")" 1 "MSVC"
check "an older $OWN (fake, lacks names)" "$(folder old "$FAKES/old_gcc_names.dll" "$OWN")" 1 "lacks"
check "an empty folder" "$(folder empty)" 2 "holds no QtCore4.dll or Qt5Core.dll"
check "a folder that does not exist" "$WORK/none" 2 "is not a folder"
printf 'not a DLL\n' >"$WORK/text.dll"
check "a text file as $OWN" "$(folder text "$WORK/text.dll" "$OWN")" 2 "is not a well-formed Windows DLL"
head -c 4096 "$BIN/$OWN" >"$WORK/cut.dll"
check "$OWN cut after 4096 bytes" "$(folder cut "$WORK/cut.dll" "$OWN")" 2 "is not a well-formed Windows DLL"

[ $FAILED -eq 0 ] && echo "=== velmora-fit: every case as expected"
exit $FAILED
