#!/usr/bin/env bash
# The deb-src entries that cmake/win32-prefix.sh adds to apt's sources, made
# in a folder of the test's own (cmake/deb-src.sh with APT_ETC): one twin of
# each deb entry of the machine's suite and no more, not of entries that
# have their deb-src already or are of another suite; a second run changes
# nothing; a file of ours that holds every stanza twice is mended; and apt
# itself, reading the folder, warns of nothing "configured multiple times".
set -euo pipefail
command -v apt-get >/dev/null || { echo "skipped: no apt-get on this machine"; exit 77; }

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/velmora-deb-src.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export APT_ETC="$WORK/etc" DEB_SRC_SUITE=bookworm
mkdir -p "$APT_ETC/sources.list.d" "$WORK/lists/partial"
# shellcheck source=../../cmake/deb-src.sh
. "$ROOT/cmake/deb-src.sh"
FAILED=0
fail() { echo "FAILED: $*"; FAILED=1; }

# stanza TYPES URI SUITES COMPONENTS: one deb822 stanza, as Debian writes them.
stanza() {
  printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: %s\n' "$1" "$2" "$3" "$4"
  printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
}
{
  stanza deb http://deb.debian.org/debian "bookworm bookworm-updates" main
  stanza deb http://deb.debian.org/debian-security bookworm-security main
} >"$APT_ETC/sources.list.d/debian.sources"
stanza "deb deb-src" http://mirror.example/debian bookworm contrib >"$APT_ETC/sources.list.d/both.sources"
stanza deb http://other.example/apt nodistro main >"$APT_ETC/sources.list.d/other.sources"
cat >"$APT_ETC/sources.list.d/extra.list" <<'LIST'
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://list.example/debian bookworm non-free
deb http://list.example/debian trixie main
LIST

# count_of FILE PATTERN: lines of FILE that match PATTERN (0 when it is not there).
count_of() { [ -f "$1" ] && grep -c -- "$2" "$1" || echo 0; }

# apt's own reading of the folder: its warnings of entries given twice.
apt_duplicates() {
  apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$APT_ETC/sources.list.d" \
    -o Dir::State::Lists="$WORK/lists" indextargets 2>&1 >/dev/null | grep -c 'configured multiple times' || true
}

# expect WHAT CHANGED(0|1) STANZAS LIST_LINES: runs write_deb_src and checks what it wrote.
expect() {
  local what="$1" want_changed="$2" stanzas="$3" lines="$4" changed=0
  write_deb_src || changed=1
  echo "=== $what"
  [ "$changed" -eq "$want_changed" ] || fail "$what: write_deb_src returned $changed, not $want_changed"
  [ "$(count_of "$DEB_SRC_SOURCES" '^Types: deb-src$')" -eq "$stanzas" ] ||
    fail "$what: $(count_of "$DEB_SRC_SOURCES" '^Types: deb-src$') stanzas, not $stanzas"
  [ "$(count_of "$DEB_SRC_LIST" '^deb-src ')" -eq "$lines" ] ||
    fail "$what: $(count_of "$DEB_SRC_LIST" '^deb-src ') one-line entries, not $lines"
  [ "$(apt_duplicates)" -eq 0 ] || fail "$what: apt warns of entries configured multiple times"
}

expect "a machine without deb-src entries" 0 2 1
grep -q 'URIs: http://deb.debian.org/debian-security' "$DEB_SRC_SOURCES" || fail "no twin of the security stanza"
grep -q '^deb-src \[arch=amd64 .*\] http://list.example/debian bookworm non-free$' "$DEB_SRC_LIST" ||
  fail "the one-line twin is not the deb line with deb-src"
cp "$DEB_SRC_SOURCES" "$WORK/first.sources"
expect "a second run" 1 2 1
cmp -s "$DEB_SRC_SOURCES" "$WORK/first.sources" || fail "a second run changed the stanzas"
cat "$WORK/first.sources" "$WORK/first.sources" >"$DEB_SRC_SOURCES"
[ "$(apt_duplicates)" -gt 0 ] || fail "apt does not warn of a file that holds every stanza twice"
expect "a file of ours with every stanza twice" 0 2 1
cmp -s "$DEB_SRC_SOURCES" "$WORK/first.sources" || fail "the mended file differs from a first run's"
rm "$APT_ETC/sources.list.d/debian.sources" "$APT_ETC/sources.list.d/extra.list"
expect "nothing left to twin" 0 0 0
[ ! -e "$DEB_SRC_SOURCES" ] && [ ! -e "$DEB_SRC_LIST" ] || fail "files of ours with nothing in them are left"

[ $FAILED -eq 0 ] && echo "=== deb-src entries: every case as expected"
exit $FAILED
