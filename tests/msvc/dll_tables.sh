#!/usr/bin/env bash
# velmora.dll of an MSVC-ABI build, its export and import tables against what
# an MSVC host needs: the functions of driver/export_list.h under their plain
# names and the exported class Velmora, MSVC-decorated: its constructor and
# (as MSVC exports a class) its destructor, nothing else; imports from the Qt Core DLL (MSVC-decorated names only, every one of
# them exported by that generation's QtCore4.dll) and from Windows' own DLLs.
#
# usage: tests/msvc/dll_tables.sh VELMORA_DLL QTCORE4_DLL EXPORT_LIST_H
set -euo pipefail

DLL="${1:?usage: dll_tables.sh VELMORA_DLL QTCORE4_DLL EXPORT_LIST_H}"
QT_DLL="${2:?usage: dll_tables.sh VELMORA_DLL QTCORE4_DLL EXPORT_LIST_H}"
LIST="${3:?usage: dll_tables.sh VELMORA_DLL QTCORE4_DLL EXPORT_LIST_H}"
# Windows' own DLLs (ntdll.dll for the compiler's 64-bit arithmetic helpers).
WINDOWS_DLLS="kernel32.dll msvcrt.dll ntdll.dll"
CLASS_MEMBERS='??0Velmora@@QAE@XZ ??1Velmora@@QAE@XZ'
FAILED=0
fail() { echo "FAILED: $*"; FAILED=1; }

# The named exports (an unnamed ordinal-0 slot is not one).
exports_of() { llvm-readobj --coff-exports "$1" | sed -n 's/^ *Name: \(..*\)$/\1/p' | LC_ALL=C sort; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

{ sed -n 's/^ *X(\([A-Za-z]*\)).*/\1/p' "$LIST"; printf '%s\n' $CLASS_MEMBERS; } | LC_ALL=C sort >"$WORK/expected"
exports_of "$DLL" >"$WORK/exported"
echo "=== $(wc -l <"$WORK/exported") exports:"
sed 's/^/    /' "$WORK/exported"
if ! cmp -s "$WORK/expected" "$WORK/exported"; then
  fail "the exports differ from the export list and the class members:"
  diff "$WORK/expected" "$WORK/exported" | sed 's/^/    /'
fi

# "DLL|name" for each import.
llvm-readobj --coff-imports "$DLL" | awk '
  /^ *Name: / { dll = $2 }
  /^ *Symbol: / { sub(/^ *Symbol: /, ""); sub(/ \([0-9]+\)$/, ""); print dll "|" $0 }' >"$WORK/imports"
cut -d'|' -f1 "$WORK/imports" | LC_ALL=C sort -u >"$WORK/dlls"
echo "=== imported DLLs: $(tr '\n' ' ' <"$WORK/dlls")"
qt_name="$(basename "$QT_DLL")"
grep -qix "$qt_name" "$WORK/dlls" || fail "$qt_name is not imported"
while read -r d; do
  [ "$(printf '%s' "$d" | tr 'A-Z' 'a-z')" = "$(printf '%s' "$qt_name" | tr 'A-Z' 'a-z')" ] && continue
  case " $WINDOWS_DLLS " in *" $(printf '%s' "$d" | tr 'A-Z' 'a-z') "*) ;; *) fail "imports $d, neither Qt Core nor Windows' own" ;; esac
done <"$WORK/dlls"

grep -i "^$qt_name|" "$WORK/imports" | cut -d'|' -f2- | LC_ALL=C sort -u >"$WORK/qt-imports"
echo "=== $(wc -l <"$WORK/qt-imports") names from $qt_name"
undecorated="$(grep -v '^?' "$WORK/qt-imports" || true)"
[ -z "$undecorated" ] || fail "Qt names that are not MSVC-decorated: $undecorated"
exports_of "$QT_DLL" >"$WORK/qt-exports"
missing="$(LC_ALL=C comm -23 "$WORK/qt-imports" "$WORK/qt-exports")"
[ -z "$missing" ] || fail "names that $QT_DLL does not export: $missing"

[ $FAILED -eq 0 ] && echo "=== passed: the export and import tables fit an MSVC host with this $qt_name"
exit $FAILED
