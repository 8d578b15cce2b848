#!/usr/bin/env bash
# velmora-fit.exe under Wine against host folders made from real and fake Qt
# Core DLLs: the build's own Qt Core (fits), the other Qt's (needs the other
# package; skipped with the reason when that Qt is not built here), an
# MSVC-decorated fake (needs an MSVC build), a fake that lacks what
# velmora.dll imports, a DLL that is no Qt Core, folders with both Qt Cores
# (which one the host's programs load, or ambiguous), folders that lack the
# Qt Core velmora.dll imports, MSVC Qt Cores of the Visual Studio 2008 and
# 2010 generations against velmora.dlls built for each (fakes from .def
# files), and folders that hold nothing usable (usage errors).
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

for f in "$FIT" "$BIN/velmora.dll" "$FAKES/msvc_names.dll" "$FAKES/old_gcc_names.dll" "$FAKES/not_qt_core.dll" \
  "$FAKES/msvc2008_qt_core.dll" "$FAKES/msvc2010_qt_core.dll" "$FAKES/msvc2010plain_qt_core.dll" "$FAKES/msvc2008/velmora.dll" \
  "$FAKES/msvc2010/velmora.dll" "$FAKES/host_qt4.exe" "$FAKES/host_qt5.exe"; do
  [ -f "$f" ] || { echo "FAILED: $f is not built"; exit 1; }
done
# The Qt Core DLL that this velmora.dll is built against, beside it.
if [ -f "$BIN/QtCore4.dll" ]; then OWN=QtCore4.dll OTHER=Qt5Core.dll OTHER_DLL="$QT5_DLL" OTHER_ZIP=qt5 OWN_QT=4 OTHER_QT=5
else OWN=Qt5Core.dll OTHER=QtCore4.dll OTHER_DLL="$QT4_DLL" OTHER_ZIP=qt4 OWN_QT=5 OTHER_QT=4; fi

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

# driver NAME: a folder with velmora-fit.exe beside the fake velmora.dll
# FAKES/NAME/velmora.dll (built for one MSVC generation); prints its program.
driver() {
  local dir="$WORK/driver-$1"
  mkdir -p "$dir"
  cp "$FIT" "$FAKES/$1/velmora.dll" "$dir/"
  printf '%s\n' "$dir/velmora-fit.exe"
}

# check_with FIT WHAT DIR EXPECTED_CODE PHRASE...: runs FIT on DIR; every
# PHRASE must be in its output.
check_with() {
  local fit="$1" what="$2" dir="$3" want="$4" out code=0 phrase
  shift 4
  out="$(wine "$fit" "Z:$dir" 2>&1)" || code=$?
  out="$(printf '%s\n' "$out" | sed 's/\r$//')"
  echo "=== $what: exit code $code"
  printf '%s\n' "$out" | sed 's/^/    /'
  if [ "$code" -ne "$want" ]; then echo "FAILED: exit code $code, not $want"; FAILED=1; fi
  for phrase in "$@"; do
    if ! printf '%s\n' "$out" | grep -qF -- "$phrase"; then echo "FAILED: no \"$phrase\""; FAILED=1; fi
  done
}

# check WHAT DIR EXPECTED_CODE PHRASE...: the build's own velmora-fit.exe and velmora.dll.
check() { check_with "$FIT" "$@"; }

check "the build's own $OWN" "$(folder own "$BIN/$OWN" "$OWN")" 0 "FITS"
if [ -n "$OTHER_DLL" ] && [ -f "$OTHER_DLL" ]; then
  check "the other Qt's $OTHER ($OTHER_DLL)" "$(folder other "$OTHER_DLL" "$OTHER")" 1 "-win32-$OTHER_ZIP.zip"
else
  echo "=== the other Qt's $OTHER: skipped, no such DLL here (${OTHER_DLL:-none given}; its lane builds it)"
fi
# An MSVC-built Qt 4 has a package of its own generation; for MSVC's Qt 5 the host builds velmora.dll.
if [ "$OWN_QT" = 4 ]; then MSVC_ADVICE="-win32-qt4-msvc2008.zip"; else MSVC_ADVICE="cmake --build build-msvc"; fi
check "an MSVC-built $OWN (fake)" "$(folder msvc "$FAKES/msvc_names.dll" "$OWN")" 1 "$MSVC_ADVICE"
check "an MSVC-built $OTHER (fake)" "$(folder msvc-other "$FAKES/msvc_names.dll" "$OTHER")" 1 "MSVC"
check "an older $OWN (fake, lacks names)" "$(folder old "$FAKES/old_gcc_names.dll" "$OWN")" 1 "lacks"
check "an empty folder" "$(folder empty)" 2 "holds no QtCore4.dll or Qt5Core.dll"
check "a folder that does not exist" "$WORK/none" 2 "is not a folder"
printf 'not a DLL\n' >"$WORK/text.dll"
check "a text file as $OWN" "$(folder text "$WORK/text.dll" "$OWN")" 2 "is not a well-formed Windows DLL"
head -c 4096 "$BIN/$OWN" >"$WORK/cut.dll"
check "$OWN cut after 4096 bytes" "$(folder cut "$WORK/cut.dll" "$OWN")" 2 "is not a well-formed Windows DLL"

check "a DLL that is no Qt Core as $OWN" "$(folder not-qt "$FAKES/not_qt_core.dll" "$OWN")" 2 \
  "is not a Qt Core DLL"

# A real Qt Core of the other Qt where there is one, else the fake with GCC names.
SECOND="${OTHER_DLL:-}"
[ -n "$SECOND" ] && [ -f "$SECOND" ] || SECOND="$FAKES/old_gcc_names.dll"
BOTH=("$BIN/$OWN" "$OWN" "$SECOND" "$OTHER")
check "both Qt Cores, no program" "$(folder both "${BOTH[@]}")" 3 "AMBIGUOUS" "if the host loads $OWN:" \
  "if the host loads $OTHER:"
check "both Qt Cores, the host program imports $OWN" \
  "$(folder both-own "${BOTH[@]}" "$FAKES/host_qt$OWN_QT.exe" hmi.exe)" 0 "the host loads $OWN" \
  "$OWN: imported by hmi.exe" "FITS"
check "both Qt Cores, the host program imports $OTHER" \
  "$(folder both-other "${BOTH[@]}" "$FAKES/host_qt$OTHER_QT.exe" hmi.exe)" 1 "the host loads $OTHER" \
  "-win32-$OTHER_ZIP.zip"
check "both Qt Cores, one program imports each" \
  "$(folder both-two "${BOTH[@]}" "$FAKES/host_qt4.exe" a.exe "$FAKES/host_qt5.exe" b.exe)" 3 "AMBIGUOUS" \
  "imported by a.exe" "imported by b.exe"

check "only the other Qt's $OTHER" "$(folder only-other "$SECOND" "$OTHER")" 1 \
  "The host folder lacks $OWN, which velmora.dll imports" "error 126"
if [ -n "$OTHER_DLL" ] && [ -f "$OTHER_DLL" ]; then
  check "the other Qt's $OTHER renamed $OWN" "$(folder renamed "$OTHER_DLL" "$OWN")" 1 \
    "a Qt $OTHER_QT Core under Qt $OWN_QT's name $OWN" "error 127"
else
  echo "=== the other Qt's $OTHER renamed $OWN: skipped, no such DLL here (${OTHER_DLL:-none given})"
fi

# MSVC Qt 4 Cores of two generations against velmora.dlls built for each.
H2008="$(folder msvc2008 "$FAKES/msvc2008_qt_core.dll" QtCore4.dll)"
H2010="$(folder msvc2010 "$FAKES/msvc2010_qt_core.dll" QtCore4.dll)"
D2008="$(driver msvc2008)"
D2010="$(driver msvc2010)"
check "this velmora.dll, a VS 2008 Qt 4" "$H2008" 1 "msvcr90.dll (Visual Studio 2008)" "-win32-qt4-msvc2008.zip"
check "this velmora.dll, a VS 2010 Qt 4" "$H2010" 1 "msvcr100.dll (Visual Studio 2010)" "-win32-qt4-msvc2010.zip"
check_with "$D2008" "a VS 2008 velmora.dll, a VS 2008 Qt 4" "$H2008" 0 "FITS"
# A VS 2010 Qt that exports no move assignments is still told by its C runtime.
H2010PLAIN="$(folder msvc2010plain "$FAKES/msvc2010plain_qt_core.dll" QtCore4.dll)"
check "this velmora.dll, a VS 2010 Qt 4 without move assignments" "$H2010PLAIN" 1 \
  "told by its C runtime" "-win32-qt4-msvc2010.zip"
check_with "$D2008" "a VS 2008 velmora.dll, a VS 2010 Qt 4 without move assignments" "$H2010PLAIN" 0 "FITS" \
  "-win32-qt4-msvc2010.zip is the package built for this host's generation"
check_with "$D2008" "a VS 2008 velmora.dll, a VS 2010 Qt 4" "$H2010" 0 "FITS" \
  "-win32-qt4-msvc2010.zip is the package built for this host's generation"
check_with "$D2010" "a VS 2010 velmora.dll, a VS 2008 Qt 4" "$H2008" 1 "lacks 2 of the 6" \
  "??4QString@@QAEAAV0@\$\$QAV0@@Z" "-win32-qt4-msvc2008.zip"
check_with "$D2010" "a VS 2010 velmora.dll, a VS 2010 Qt 4" "$H2010" 0 "FITS"
check_with "$D2010" "a VS 2010 velmora.dll, an MSVC-built Qt5Core.dll (fake)" \
  "$(folder msvc-qt5 "$FAKES/msvc_names.dll" Qt5Core.dll)" 1 "-src.zip" "cmake --build build-msvc"
if [ -n "$QT4_DLL" ] && [ -f "$QT4_DLL" ]; then
  check_with "$D2010" "a VS 2010 velmora.dll, MinGW's QtCore4.dll" "$(folder mingw-qt4 "$QT4_DLL" QtCore4.dll)" 1 \
    "-win32-qt4.zip (built with MinGW)"
fi

[ $FAILED -eq 0 ] && echo "=== velmora-fit: every case as expected"
exit $FAILED
