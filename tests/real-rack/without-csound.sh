#!/usr/bin/env bash
# Runs a command as on a machine where Csound is not installed: in a private mount namespace with
# an overlay over the library folder whose upper folder holds whiteouts for libcsound64.so*,
# libcsnd6.so* and csound/. The loader then finds no such files, as on such a machine (a file
# bound over them would be found, and refused as too short). Needs root for unshare and mount.
#
# Usage: without-csound.sh SCRATCH COMMAND [ARGUMENT...]
#   SCRATCH receives the overlay's upper and work folders; it must not lie on an overlay itself.
# Exit status: COMMAND's, or not 0 with the reason on standard error when the namespace or the
# overlay cannot be made: `without-csound.sh SCRATCH true` asks whether this machine can.
set -uo pipefail

[ $# -ge 2 ] || {
    echo "Usage: without-csound.sh SCRATCH COMMAND [ARGUMENT...]" >&2
    exit 2
}
scratch=$1
shift
library=$(realpath -e "$(${CXX:-g++} -print-file-name=libcsound64.so)" 2>/dev/null) || {
    echo "without-csound.sh: the compiler finds no libcsound64.so" >&2
    exit 125
}
library_dir=$(dirname "$library")

rm -rf "$scratch"
mkdir -p "$scratch/upper" "$scratch/work" || exit 125
for entry in "$library_dir"/libcsound64.so* "$library_dir"/libcsnd6.so* "$library_dir"/csound; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    # A character device 0:0 in the upper folder is overlayfs's whiteout: the name is gone.
    mknod "$scratch/upper/$(basename "$entry")" c 0 0 || exit 125
done

unshare --mount --propagation private bash -c '
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/work" "$1" || exit 125
    shift 2
    exec "$@"
' without-csound "$library_dir" "$(cd "$scratch" && pwd)" "$@"
