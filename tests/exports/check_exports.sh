#!/usr/bin/env bash
# usage: check_exports.sh LISTDIR libovx.so libdornSDK.so libblecipher.so
# Each library exports exactly the names of its lists.
set -u
dir=$1; shift
fail=0; checked=0
check() {  # check LIB NAME LISTFILES...
  local lib=$1 name=$2; shift 2
  local have; have=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
  local cxx; cxx=$(grep '^_Z' <<<"$have" | grep -vxF -f <(cat "$dir"/allowed_cxx.txt 2>/dev/null) || true)
  if [ -n "$cxx" ]; then echo "$name exports C++ symbols:"; echo "$cxx" | head -20; fail=1; fi
  local f sym listed=""
  for f in "$@"; do
    [ -f "$f" ] || continue
    while read -r sym; do
      sym=${sym%%#*}; sym=$(echo $sym)
      [ -z "$sym" ] && continue
      checked=$((checked+1))
      listed+="$sym"$'\n'
      grep -qxF "$sym" <<<"$have" || { echo "$name lacks $sym ($(basename "$f"))"; fail=1; }
    done <"$f"
  done
  # Nothing beyond the lists (and the allowed C++ names) is exported.
  local extra
  extra=$(grep -v '^_Z' <<<"$have" | grep -vxF -f <(printf '%s' "$listed") || true)
  if [ -n "$extra" ]; then echo "$name exports names no list has:"; echo "$extra" | head -20; fail=1; fi
}
check "$1" libovx "$dir"/both/*.txt "$dir"/ovx/*.txt
check "$2" libdornSDK "$dir"/both/*.txt "$dir"/dornSDK/*.txt
check "$3" libblecipher "$dir"/blecipher/*.txt
echo "checked $checked exported names"
exit $fail
