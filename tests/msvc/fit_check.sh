#!/usr/bin/env bash
# velmora-fit.exe (the MinGW build that every zip ships) judging an MSVC-ABI
# velmora.dll under Wine, as an integrator runs it: velmora-fit.exe beside
# the DLL, the host's folder with its QtCore4.dll. It must fit the stand-in
# Qt Core of its own generation; each further QtCore4.dll is judged with the
# exit code given for it (0 fits, 1 does not).
#
# usage: tests/msvc/fit_check.sh VELMORA_FIT_EXE VELMORA_DLL OWN_QTCORE4_DLL [NAME=QTCORE4_DLL:EXPECTED_CODE]...
# Exit codes: 0 passed, 1 failed, 77 skipped (velmora-fit.exe is not built).
set -euo pipefail
FIT="$1" DLL="$2" OWN="$3"
shift 3
[ -f "$FIT" ] || { echo "fit_check: skipped: $FIT is not built (the Qt 5 Windows lane builds it)"; exit 77; }
WORK="$(mktemp -d "$(dirname "$DLL")/fit-check.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$WORK/kit"
cp "$FIT" "$DLL" "$WORK/kit/"
FAILED=0

# check WHAT QTCORE4_DLL EXPECTED_CODE [PHRASE]
check() {
  local what="$1" qt="$2" want="$3" phrase="${4:-}" dir out code=0
  dir="$WORK/host-$(printf '%s' "$what" | tr -c 'A-Za-z0-9' _)"
  mkdir -p "$dir" && cp "$qt" "$dir/QtCore4.dll"
  out="$(wine "$WORK/kit/$(basename "$FIT")" "Z:$dir" 2>&1 | sed 's/\r$//')" || code=$?
  echo "=== against $what ($qt): exit code $code"
  printf '%s\n' "$out" | sed 's/^/    /'
  [ "$code" -eq "$want" ] || { echo "FAILED: exit code $code, not $want"; FAILED=1; }
  if [ -n "$phrase" ] && ! printf '%s\n' "$out" | grep -qF -- "$phrase"; then echo "FAILED: no \"$phrase\""; FAILED=1; fi
}

check "its own generation's stand-in" "$OWN" 0 "FITS"
for other in "$@"; do
  name="${other%%=*}" rest="${other#*=}"
  [ -f "${rest%:*}" ] || { echo "=== against $name: skipped, ${rest%:*} is not built"; continue; }
  check "$name" "${rest%:*}" "${rest##*:}"
done
[ $FAILED -eq 0 ] && echo "=== velmora-fit: every case as expected"
exit $FAILED
