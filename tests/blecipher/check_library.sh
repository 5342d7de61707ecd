#!/usr/bin/env bash
# usage: check_library.sh libblecipher.so EXPORT_LIST
# The library exports exactly the listed names and needs nothing but the C
# library, the Android log and (in sanitizer builds) the sanitizer runtimes.
set -u
lib=$1 list=$2
fail=0
needed=$(readelf -d -W "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "no NEEDED entries read from $lib"; exit 1; }
while read -r n; do
  case "$n" in
    libc.so.*|liblog.so*|ld-linux*|libasan.so.*|libubsan.so.*|libtsan.so.*) ;;
    *) echo "unexpected dependency: $n"; fail=1 ;;
  esac
done <<<"$needed"
have=$(readelf --dyn-syms -W "$lib" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" && NF >= 8 {sub(/@.*/, "", $8); print $8}' |
  sort -u)
want=$(sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$list" | sort -u)
extra=$(comm -23 <(echo "$have") <(echo "$want"))
missing=$(comm -13 <(echo "$have") <(echo "$want"))
[ -z "$extra" ] || { echo "exported but not listed:"; echo "$extra"; fail=1; }
[ -z "$missing" ] || { echo "listed but not exported:"; echo "$missing"; fail=1; }
echo "dependencies: $(echo $needed); $(echo "$have" | wc -l) exported names"
exit $fail
