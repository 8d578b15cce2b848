# The deb-src twins of the machine's Debian entries for its suite, which
# apt-get source needs, kept in velmora's own two files in apt's sources
# folder. Sourced by cmake/win32-prefix.sh; APT_ETC (default /etc/apt) and
# DEB_SRC_SUITE (default the machine's codename) let a test point it at
# files of its own.

# velmora's own sources files: the deb-src twins of the machine's entries.
APT_ETC="${APT_ETC:-/etc/apt}"
DEB_SRC_LIST="$APT_ETC/sources.list.d/velmora-deb-src.list"
DEB_SRC_SOURCES="$APT_ETC/sources.list.d/velmora-deb-src.sources"

# The deb-src twins of the one-line deb entries for suite $1 in the .list
# files named after it.
deb_src_lines() {
  local codename="$1" f
  shift
  for f in "$@"; do
    [ -f "$f" ] && [ "$f" != "$DEB_SRC_LIST" ] || continue
    awk -v c="$codename" '$1 == "deb" {
        n = 2; if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
        s = $(n + 1); if (s == c || index(s, c "-") == 1) { $1 = "deb-src"; print } }' "$f"
  done
}

# The deb-src twins of the deb822 stanzas for suite $1 whose Types hold deb
# and not deb-src, in the .sources files named after it.
deb_src_stanzas() {
  local codename="$1" f
  shift
  for f in "$@"; do
    [ -f "$f" ] && [ "$f" != "$DEB_SRC_SOURCES" ] || continue
    awk -v c="$codename" -v RS= -v ORS='\n\n' '{
        if (!match($0, /(^|\n)Types:[^\n]*/)) next
        types = substr($0, RSTART, RLENGTH); sub(/^\n?Types:/, "", types)
        n = split(types, t, /[ \t]+/); deb = 0; src = 0
        for (i = 1; i <= n; i++) { if (t[i] == "deb") deb = 1; if (t[i] == "deb-src") src = 1 }
        if (!deb || src || $0 !~ ("(^|\n)Suites:[^\n]*[ \t]" c "([ \t\n-]|$)")) next
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done
}

# Writes velmora's deb-src files from every sources file but its own, so
# that it never reads what it writes; a file with nothing to hold is
# removed. True when a file changed.
write_deb_src() {
  local codename scratch changed=1 kind entry
  codename="${DEB_SRC_SUITE:-$(. /etc/os-release && echo "$VERSION_CODENAME")}"
  scratch="$(mktemp -d)"
  deb_src_lines "$codename" "$APT_ETC/sources.list" "$APT_ETC"/sources.list.d/*.list >"$scratch/list"
  deb_src_stanzas "$codename" "$APT_ETC"/sources.list.d/*.sources >"$scratch/sources"
  for kind in list sources; do
    entry="$DEB_SRC_LIST"
    [ "$kind" = sources ] && entry="$DEB_SRC_SOURCES"
    if [ -s "$scratch/$kind" ]; then
      cmp -s "$scratch/$kind" "$entry" || { install -m 0644 "$scratch/$kind" "$entry"; changed=0; }
    elif [ -e "$entry" ]; then
      rm -f "$entry"
      changed=0
    fi
  done
  rm -rf "$scratch"
  return $changed
}
