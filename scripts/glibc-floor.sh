#!/usr/bin/env bash
# The glibc floor of a Linux plugin.so: prints, on one line per file, the highest glibc symbol
# version that it needs (objdump -T) and what it needs of the shared C++ runtime; fails when a file
# needs a glibc above the floor (GLIBC_FLOOR, default 2.23: Rack 2's own toolchain builds
# against it) or the shared C++ runtime at all.
# Usage: scripts/glibc-floor.sh PLUGIN.so...
set -euo pipefail

floor=${GLIBC_FLOOR:-2.23}
[ $# -ge 1 ] || {
    echo "Usage: scripts/glibc-floor.sh PLUGIN.so..." >&2
    exit 2
}

status=0
for plugin in "$@"; do
    symbols=$(objdump -T "$plugin") || exit 1
    highest=$(grep -o 'GLIBC_[0-9][0-9.]*' <<<"$symbols" | sed 's/GLIBC_//' | sort -uV | tail -1)
    above=$(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^\(?GLIBC_[0-9]/) { v = $i; gsub(/[()]|GLIBC_/, "", v); print v, $NF } }' \
        <<<"$symbols" | sort -uV | awk -v floor="$floor" '
        function newer(a, b,   x, y, n, i) {
            n = split(a, x, "."); split(b, y, ".")
            for (i = 1; i <= 3; i++) if ((x[i] + 0) != (y[i] + 0)) return (x[i] + 0) > (y[i] + 0)
            return 0
        }
        newer($1, floor) { printf "%s%s@GLIBC_%s", sep, $2, $1; sep = ", " }')
    runtime=$(grep -Eo '(GLIBCXX|CXXABI)_[0-9.]+' <<<"$symbols" | sort -uV | tr '\n' ' ' || true)
    needed=$(objdump -p "$plugin" | awk '$1 == "NEEDED" && $2 ~ /^lib(stdc\+\+|gcc_s)/ { print $2 }' |
        tr '\n' ' ')
    line="$plugin needs at most GLIBC_$highest (floor $floor)"
    line+="${above:+; above it: $above}${runtime:+; the shared C++ runtime: ${runtime% }}"
    echo "$line${needed:+; NEEDED ${needed% }}"
    if [ -n "$above" ] || [ -n "$runtime" ] || [ -n "$needed" ]; then
        status=1
    fi
done
exit $status
