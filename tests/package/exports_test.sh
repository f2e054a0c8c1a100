#!/usr/bin/env bash
# Every symbol that an archive of the project defines for others to link
# is a C++ name in one of the project's namespaces: no C name (a handler
# left extern "C", say) that a program of its own could clash with. Weak
# symbols (inline functions, template instantiations) are the compiler's:
# they only need to be C++ names.
#   exports_test.sh NM NAMESPACES ARCHIVE...   (NAMESPACES: "rt|host|...")
set -euo pipefail
nm=$1
namespaces=$2
shift 2
[ "$#" -gt 0 ] || { echo "FAIL: no archives" >&2; exit 1; }
listing=$(for a in "$@"; do
  "$nm" --defined-only -g "$a" | awk -v a="${a##*/}" 'NF == 3 { print a, $2, $3 }'
done)
[ -n "$listing" ] || { echo "FAIL: no symbols read" >&2; exit 1; }
# The words before a class's own symbols' names.
owner='^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for [^ ]+-in|guard variable for|non-virtual thunk to|virtual thunk to|covariant return thunk to|reference temporary #[0-9]+ for) '
bad=$(while read -r archive type symbol; do
  case $type in
    W | V | u)
      case $symbol in _Z* | DW.ref._Z* | DW.ref.__gxx_personality_v0) ;; *) echo "$archive $type $symbol" ;; esac
      continue ;;
  esac
  name=$(c++filt "$symbol" | sed -E "s/$owner//")
  case $symbol in
    # AddressSanitizer's mark beside each global it guards (a sanitizer
    # build): the global's own name is checked like any other.
    __odr_asan._Z*)
      name=$(c++filt "${symbol#__odr_asan.}")
      [[ $name =~ ^($namespaces):: ]] || echo "$archive $type $symbol ($name)" ;;
    _Z*) [[ $name =~ ^($namespaces):: ]] || echo "$archive $type $symbol ($name)" ;;
    *) echo "$archive $type $symbol" ;;
  esac
done <<<"$listing")
if [ -n "$bad" ]; then
  echo "FAIL: symbols outside the project's namespaces:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "$(wc -l <<<"$listing") symbols, all C++ names of the project's namespaces"
