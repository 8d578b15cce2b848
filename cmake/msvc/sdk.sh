#!/usr/bin/env bash
# Unpacks what the MSVC-ABI toolchain needs from two Debian packages into the
# cache, without installing them: Wine's C runtime and Win32 headers and
# import libraries (libwine-dev:i386) and libc++'s headers (libc++-14-dev).
# Prints the folder as its last line; reused while the package versions are
# unchanged, with a lock against two runs unpacking it at once.
#
# usage: cmake/msvc/sdk.sh
#   VELMORA_CACHE   where it is kept; default: ~/.cache/velmora (folder msvc-sdk)
set -euo pipefail

CACHE="${VELMORA_CACHE:-$HOME/.cache/velmora}"
SDK="$CACHE/msvc-sdk"
PACKAGES=(libwine-dev:i386 libc++-14-dev)

say() { printf '%s\n' "$*" >&2; }

# The versions apt would fetch now; without apt lists, those already unpacked.
candidate_versions() {
  local p v
  for p in "${PACKAGES[@]}"; do
    v="$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')"
    [ -n "$v" ] && [ "$v" != "(none)" ] || return 1
    printf '%s=%s ' "$p" "$v"
  done
}

stamp="$(candidate_versions || true)"
if [ -z "$stamp" ] && [ -f "$SDK/stamp" ]; then stamp="$(cat "$SDK/stamp")"; fi
[ -n "$stamp" ] || { say "apt knows no ${PACKAGES[*]}: run apt-get update (and dpkg --add-architecture i386)"; exit 1; }
is_current() { [ "$(cat "$SDK/stamp" 2>/dev/null)" = "$stamp" ]; }

if ! is_current; then
  mkdir -p "$CACHE"
  exec 9>"$SDK.lock"
  flock 9
  if ! is_current; then
    say "MSVC-ABI SDK: unpacking ${PACKAGES[*]} into $SDK"
    work="$SDK.work"
    rm -rf "$work" && mkdir -p "$work/debs" "$work/root"
    chmod 777 "$work/debs"  # apt downloads as its own unprivileged user
    (cd "$work/debs" && apt-get download -q "${PACKAGES[@]}" >&2)
    for deb in "$work/debs"/*.deb; do dpkg -x "$deb" "$work/root"; done
    mkdir -p "$work/sdk"
    mv "$work/root/usr/include/wine/wine" "$work/sdk/wine-include"
    mv "$work/root/usr/lib/i386-linux-gnu/wine/i386-windows" "$work/sdk/wine-lib"
    mv "$work/root/usr/lib/llvm-14/include/c++/v1" "$work/sdk/libcxx-include"
    printf '%s' "$stamp" >"$work/sdk/stamp"
    if [ -e "$SDK" ]; then mv "$SDK" "$work/old"; fi
    mv "$work/sdk" "$SDK"
    rm -rf "$work"
  fi
fi
printf '%s\n' "$SDK"
