#!/usr/bin/env bash
# The installed game runs without its build tree.
#
#   InstallAndPackage.sh prefix  BUILD_DIR   installs into an empty prefix,
#       moves the prefix elsewhere (the install must not depend on where it
#       was made), checks its layout and runs the game, the server and the
#       runner from it
#   InstallAndPackage.sh package BUILD_DIR   (root only) makes the Debian
#       package, installs it with apt-get, runs the game from /usr/bin and
#       checks that apt-get remove leaves none of its files
#
# As root the runs see an empty build tree (a private mount over it), so the
# data can only come from the install.
set -uo pipefail
mode=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zendrak-install.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Becomes "$@" with the build tree hidden when this process may mount.
exec_without_build() {
  if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
    exec unshare -m bash -c 'mount -t tmpfs none "$1" && shift && exec "$@"' hide "$build" "$@"
  fi
  exec "$@"
}
without_build() { (exec_without_build "$@"); }

# A short single-player match from `game` in a fresh home; it must load
# the level, draw frames and end with status 0.
play_solo() {
  local game=$1 home=$work/home-$2
  without_build "$game" --home "$home" --single Solo --seconds 5 >"$work/play.out" 2>&1 ||
    { cat "$work/play.out" "$home/Vexo.log" 2>/dev/null; fail "$game --single Solo ended with an error"; }
  grep -q "^Starting new game, level Levels/Solo.lua" "$home/Vexo.log" || fail "$game did not start Solo"
  grep -Eq "^Average FPS: [0-9]+\.[0-9]+$" "$home/Vexo.log" || fail "$game wrote no exit report"
  grep -Eq "^Average FPS: 0\.00$" "$home/Vexo.log" && fail "$game drew no frame"
  [[ -f "$home/Config.lua" ]] || fail "$game made no settings file in its home"
}

# The usage text and the manual page name the same options.
same_options() {
  local game=$1 page=$2
  "$game" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sort -u >"$work/help.opts"
  sed -n 's/^\\fB\\-\\-\([a-z\\-]*\)\\fR.*/--\1/p' "$page" | sed 's/\\-/-/g' | sort -u >"$work/man.opts"
  [[ -s "$work/help.opts" ]] || fail "zendrak --help lists no option"
  diff "$work/help.opts" "$work/man.opts" || fail "zendrak --help and zendrak.6 list different options"
}

# The dedicated server starts its level and stops cleanly on SIGTERM.
server_stops_on_sigterm() {
  local server=$1 home=$work/home-server port
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  exec_without_build "$server" Arena --home "$home" --set "net_port=$port" </dev/null >"$work/server.out" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    grep -q "^Dedicated server: level " "$work/server.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^Dedicated server: level .*/share/zendrak/Levels/Arena.lua" "$work/server.out" ||
    { kill "$pid" 2>/dev/null; cat "$work/server.out"; fail "the server did not load Arena from the installed data"; }
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  ((status == 0)) || { cat "$work/server.out"; fail "the server ended with status $status on SIGTERM"; }
  grep -q "^Dedicated server: asked to stop" "$work/server.out" || fail "the server did not log its stop"
}

if [[ $mode == prefix ]]; then
  made=$work/made
  cmake --install "$build" --prefix "$made" >"$work/install.out" 2>&1 || { cat "$work/install.out"; fail "cmake --install failed"; }
  prefix=$work/moved
  mv "$made" "$prefix"
  for file in bin/zendrak bin/zendrak-server bin/zendrak-sim bin/zendrak-demo \
    share/zendrak/Config.lua share/zendrak/Scripts/InitGame.lua share/zendrak/Levels/Solo.lua \
    share/zendrak/Textures/SysFont7x14.tex share/zendrak/Zendrak.xm \
    share/applications/zendrak.desktop share/icons/hicolor/256x256/apps/zendrak.png \
    share/icons/hicolor/48x48/apps/zendrak.png share/man/man6/zendrak.6 \
    share/doc/zendrak/zendrak-server.service; do
    [[ -f "$prefix/$file" ]] || fail "the install has no $file"
  done
  [[ $(head -c 8 "$prefix/share/icons/hicolor/256x256/apps/zendrak.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "the icon is not a PNG"
  grep -q "^Exec=zendrak$" "$prefix/share/applications/zendrak.desktop" || fail "the desktop entry does not start zendrak"
  # Every library the programs need resolves, and none from the build tree.
  for program in "$prefix"/bin/*; do
    libs=$(ldd "$program") || fail "ldd $program failed"
    grep -q "not found" <<<"$libs" && { echo "$libs"; fail "$program misses a library"; }
    grep -qF "$build" <<<"$libs" && { echo "$libs"; fail "$program loads a library from the build tree"; }
  done
  grep -q "ExecStart=/usr/bin/zendrak-server " "$prefix/share/doc/zendrak/zendrak-server.service" ||
    fail "the server unit does not start zendrak-server"
  same_options "$prefix/bin/zendrak" "$prefix/share/man/man6/zendrak.6"
  play_solo "$prefix/bin/zendrak" prefix
  server_stops_on_sigterm "$prefix/bin/zendrak-server"
  without_build "$prefix/bin/zendrak-sim" --steps 30 Solo >"$work/sim.out" 2>&1 || { cat "$work/sim.out"; fail "zendrak-sim failed from the install"; }
  echo "installed into a prefix and played from it: ok"
  exit 0
fi

[[ $mode == package ]] || fail "unknown mode $mode"
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing the Debian package with apt-get needs root"
  exit 77
fi
if [[ -n "${ZENDRAK_SANITIZED_BUILD:-}" ]]; then
  echo "SKIP: a sanitizer build is not packaged"
  exit 77
fi
if dpkg-query -W -f='${Status}' zendrak 2>/dev/null | grep -q "installed"; then
  echo "SKIP: a zendrak package is installed on this machine already; this test does not replace it"
  exit 77
fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=120)
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.out" 2>&1 ||
  { cat "$work/cpack.out"; fail "cpack -G DEB failed"; }
deb=$(ls "$work"/pkg/zendrak_*.deb 2>/dev/null | head -n 1)
[[ -f "$deb" ]] || { cat "$work/cpack.out"; fail "cpack made no zendrak_*.deb"; }
# Every dependency is a package Debian's archive knows.
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n "$depends" ]] || fail "the package has no dependencies"
for dep in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | grep .); do
  apt-cache show "$dep" >/dev/null 2>&1 || fail "the dependency $dep is no Debian package"
done
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' >"$work/files"
grep -qx /usr/bin/zendrak "$work/files" || fail "the package has no /usr/bin/zendrak"
trap '"${apt[@]}" remove zendrak >/dev/null 2>&1; cleanup' EXIT
"${apt[@]}" install "$deb" >"$work/apt.out" 2>&1 || { cat "$work/apt.out"; fail "apt-get install $deb failed"; }
play_solo /usr/bin/zendrak package
/usr/bin/zendrak --help >/dev/null || fail "zendrak --help failed from the package"
/usr/bin/zendrak-server --help >/dev/null || fail "zendrak-server --help failed from the package"
"${apt[@]}" remove zendrak >"$work/apt.out" 2>&1 || { cat "$work/apt.out"; fail "apt-get remove zendrak failed"; }
trap cleanup EXIT
while read -r file; do
  [[ -e "$file" ]] && fail "apt-get remove left $file"
done <"$work/files"
for dir in /usr/share/zendrak /usr/lib/games/zendrak /usr/share/doc/zendrak; do
  [[ -e "$dir" ]] && fail "apt-get remove left $dir"
done
compgen -G "/var/lib/dpkg/info/zendrak.*" >/dev/null && fail "apt-get remove left dpkg's records of the package"
echo "packaged, installed with apt-get, played and removed: ok"
