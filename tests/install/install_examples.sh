#!/usr/bin/env bash
# usage: install_examples.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ovx-install.XXXXXX")
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
libdir=$(dirname "$(find "$prefix" -name libovx.so -print -quit)")
[ -d "$libdir" ] || fail "no libovx.so under $prefix"
for f in include/ovx/dorn.h include/ovx/version.h include/ovx/log.h bin/ovxctl bin/ovx-panel-sim bin/ovx-terminal-sim; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for lib in ovx dornSDK blecipher; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.0" ] || fail "lib$lib.so has soname '$soname'"
  [ -f "$libdir/pkgconfig/$lib.pc" ] || fail "no $lib.pc"
done
[ -f "$libdir/ovx.jar" ] || fail "no ovx.jar"
for comm in libdnrscomm.so libdnserial.so serport.qdl backbin.qdl; do
  [ -f "$libdir/$comm" ] || fail "no $comm beside the libraries"
done
[ -f "$libdir/cmake/ovx/ovxConfig.cmake" ] || fail "no CMake package"
"$src/tests/exports/check_exports.sh" "$src/tests/exports" \
  "$libdir/libovx.so" "$libdir/libdornSDK.so" "$libdir/libblecipher.so" || fail "exports"
"$prefix/bin/ovxctl" --help >/dev/null || fail "installed ovxctl does not run"

# The installed panel simulator, on a port the system chooses; it stops by
# itself after two minutes at the latest.
"$prefix/bin/ovx-panel-sim" --data "$src/sim/panel/sample-panel.txt" --port 0 --max-seconds 120 \
  >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' "$work/sim.out" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/sim.err"; fail "the simulator named no port"; }
conn="protocol=TCP,address=127.0.0.1,port=$port,timeout=5000"

# Users of the sample data; the first run also gets its two queued events.
check_output() {  # check_output FILE MIN_EVENTS
  grep -qx 'users: 5' "$1" || { cat "$1"; fail "$1: not five users"; }
  grep -q 'Alice Martin' "$1" || { cat "$1"; fail "$1: no user names"; }
  local events
  events=$(sed -n 's/^events: \([0-9]*\)$/\1/p' "$1")
  [ -n "$events" ] && [ "$events" -ge "$2" ] || { cat "$1"; fail "$1: events '$events' < $2"; }
}

echo "C example with find_package(ovx)"
cmake -S "$src/examples/c" -B "$work/c-cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/c-cmake.log" 2>&1 ||
  { cat "$work/c-cmake.log"; fail "configure"; }
cmake --build "$work/c-cmake" >>"$work/c-cmake.log" 2>&1 || { cat "$work/c-cmake.log"; fail "build"; }
"$work/c-cmake/list_users" "$conn" >"$work/c-cmake.out"
check_output "$work/c-cmake.out" 2
grep -qx 'library 0\.[0-9]*\.[0-9]* (headers 0\.[0-9]*\.[0-9]*)' "$work/c-cmake.out" || fail "version line"

echo "C example with pkg-config"
cflags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs ovx)
cc -Wall -Wextra -Werror "$src/examples/c/list_users.c" $cflags -Wl,-rpath,"$libdir" -o "$work/list_users_pc"
"$work/list_users_pc" "$conn" >"$work/c-pc.out"
check_output "$work/c-pc.out" 0

echo "Java example with ovx.jar"
javac -encoding UTF-8 -cp "$libdir/ovx.jar" -d "$work/classes" "$src/examples/java/ListUsers.java"
java -cp "$libdir/ovx.jar:$work/classes" ListUsers "$libdir/libdornSDK.so" "$conn" >"$work/java.out"
check_output "$work/java.out" 0
echo "install, examples and exports: all checks passed"
