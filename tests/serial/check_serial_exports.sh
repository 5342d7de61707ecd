#!/usr/bin/env bash
# usage: check_serial_exports.sh LISTDIR libdnrscomm.so libdnserial.so serport.qdl
# Each serial comm library exports exactly the names of its list (panel.txt
# for the two panel libraries, terminal.txt for the terminal one), and the
# file names are the ones the engines load.
set -u
dir=$1; shift
fail=0
check() {  # check LIB NAME LIST
  local lib=$1 name=$2 list=$3
  [ "$(basename "$lib")" = "$name" ] || { echo "$lib is not named $name"; fail=1; }
  local have want
  have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
  want=$(sed 's/#.*//' "$list" | awk 'NF{print $1}' | sort -u)
  if [ "$have" != "$want" ]; then
    echo "$name exports differ from $(basename "$list"):"
    diff <(echo "$want") <(echo "$have")
    fail=1
  fi
}
check "$1" libdnrscomm.so "$dir"/panel.txt
check "$2" libdnserial.so "$dir"/panel.txt
check "$3" serport.qdl "$dir"/terminal.txt
[ $fail -eq 0 ] && echo "serial exports match their lists"
exit $fail
