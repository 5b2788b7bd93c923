#!/usr/bin/env bash
# Cross-builds VCV Rack 2.4.1 for Windows (x64) with Debian's MinGW-w64, from the Rack 2 source
# bundle, and lays out a Windows Rack SDK beside it, as Rack's own `make dist` does.
#
#   scripts/build-rack2-windows.sh
#
# Leaves, in ${VELLORA_RACK_CACHE:-~/.cache/vellora}/rack2-win:
#   Rack/Rack.exe, Rack/libRack.dll and the MinGW runtime DLLs beside them (run Rack.exe from
#   there under wine64, headless: Rack.exe -h -s . -u USERDIR [patch.vcv]);
#   Rack/libRack.dll.a, the import library that Rack's Makefile writes with --out-implib;
#   Rack-SDK/, the SDK as Rack's `make dist` lays it out for Windows (pass it as RACK_DIR, with
#   CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix).
# A finished build of the same bundle, script and patch is kept; the cache is flock'd so that
# clones building at once share one build.
#
# Rack's dependencies are built from source: the bundle's dep/ (GLFW, RtAudio, RtMidi, SpeexDSP and
# the header-only ones) and Debian 12's source packages for the others (jansson, zstd, libarchive,
# libsamplerate, GLEW, curl), fetched once with `apt-get source --download-only` through a private
# deb-src list and kept in the cache. curl uses Windows' own TLS (Schannel), so OpenSSL is not built;
# the one change this needs in Rack is in the patch.
#
# Debian packages it needs (installed here when missing): g++-mingw-w64-x86-64-posix mingw-w64
# mingw-w64-tools cmake make autoconf automake libtool pkg-config dpkg-dev xz-utils. Running the
# result needs wine64.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bundle="${RACK2_BUNDLE:-$repo/../shared/rack2}/rack-v2.4.1-src.tar.xz"
patch="$repo/scripts/rack2-windows.patch"
cache="${VELLORA_RACK_CACHE:-$HOME/.cache/vellora}"
dest="$cache/rack2-win"
jobs="${JOBS:-4}"
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix

mkdir -p "$cache"
exec 9>"$cache/rack2-win.lock"
flock -w 1800 9

key=$(cat "$bundle" "${BASH_SOURCE[0]}" "$patch" | sha256sum | cut -c1-16)
stamp="$dest/.built-$key"
R="$dest/Rack"
SDK="$dest/Rack-SDK"
if [ -f "$stamp" ] && [ -f "$R/Rack.exe" ] && [ -f "$SDK/libRack.dll.a" ]; then
    echo "Rack 2.4.1 for Windows already built in $dest"
    exit 0
fi

# step NAME COMMAND...: runs the command, its output into the build log, and prints its time.
log="$dest/build.log"
step() {
    local name="$1" start
    shift
    start=$(date +%s%N)
    echo "== $name" >>"$log"
    if ! "$@" >>"$log" 2>&1; then
        tail -40 "$log"
        echo "Rack for Windows: $name failed (log: $log)"
        exit 1
    fi
    local tenths=$((($(date +%s%N) - start) / 100000000))
    printf '  %-28s %4d.%d s\n' "$name" $((tenths / 10)) $((tenths % 10)) | tee -a "$log"
}

packages=(g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools cmake make autoconf automake libtool
    pkg-config dpkg-dev xz-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's sources, fetched once: the private list leaves the machine's own apt lists as they are.
debsrc="$cache/debian-src"
sources=(jansson libzstd libarchive libsamplerate glew curl)
# The Debian mirror that this machine's own apt sources name (deb822 or one-line form), so that
# the sources come from where its packages come from.
debian_mirror() {
    {
        awk '/^URIs:/ { print $2 }' /etc/apt/sources.list.d/*.sources 2>/dev/null
        awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) { print $i; break } }' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
    } | grep -v -e security -e '^$' | grep '/debian/*$' | head -n 1
}
fetch_sources() {
    local apt="$debsrc/apt" p missing=()
    for p in "${sources[@]}"; do
        ls "$debsrc/${p}_"*.dsc >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    mkdir -p "$apt/lists/partial"
    local mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources" >&2; return 1; }
    printf 'deb-src %s bookworm main\n' "$mirror" >"$apt/sources.list"
    local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    apt-get "${opts[@]}" update
    for p in "${missing[@]}"; do
        (cd "$debsrc" && apt-get "${opts[@]}" source --download-only "$p/bookworm")
    done
}
# unpack PACKAGE DIR: Debian's source with Debian's patches applied.
unpack() {
    local dsc
    dsc=$(ls "$debsrc/${1}_"*.dsc | sort -V | tail -1)
    rm -rf "$2"
    dpkg-source --no-check -x "$dsc" "$2"
}

rm -rf "$dest"
mkdir -p "$dest/build"
echo "Rack 2.4.1 for Windows: building in $dest, -j$jobs (log: $log)"
total=$(date +%s)
step "Debian sources" fetch_sources
step "unpack the bundle" tar -C "$dest" -xJf "$bundle"

echo "Rack's files are changed by $patch:"
sed 's/^/    /' "$patch"
step "apply the patch" patch -d "$R" -p1 -i "$patch"

prefix="$R/dep"
# pkg-config sees only what is built here: the machine's own Linux libraries (PulseAudio, JACK)
# must not leak into a Windows build.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
b="$dest/build"
flags="-O2 -march=nehalem"
cat >"$b/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
# cmake_dep NAME SOURCE OPTION...: a static library, configured, built and installed into dep/.
cmake_dep() {
    local name="$1" src="$2"
    shift 2
    cmake -S "$src" -B "$b/$name" -DCMAKE_TOOLCHAIN_FILE="$b/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF "$@"
    cmake --build "$b/$name" -j "$jobs"
    cmake --install "$b/$name"
}

step "GLFW (bundle)" cmake_dep glfw "$R/dep/glfw" \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
step "RtAudio (bundle)" cmake_dep rtaudio "$R/dep/rtaudio" -DRTAUDIO_BUILD_STATIC_LIBS=ON \
    -DRTAUDIO_BUILD_TESTING=OFF -DRTAUDIO_API_DS=ON -DRTAUDIO_API_WASAPI=ON -DRTAUDIO_API_ASIO=OFF \
    -DRTAUDIO_API_PULSE=OFF -DRTAUDIO_API_JACK=OFF -DRTAUDIO_API_ALSA=OFF
step "RtMidi (bundle)" cmake_dep rtmidi "$R/dep/rtmidi" -DRTMIDI_API_WINMM=ON \
    -DRTMIDI_API_JACK=OFF -DRTMIDI_BUILD_TESTING=OFF
speexdsp() {
    (cd "$R/dep/speexdsp" && ./autogen.sh &&
        CFLAGS="$flags" ./configure --host=$host --prefix="$prefix" --disable-shared \
            --enable-static --disable-examples &&
        make -j "$jobs" && make install)
}
step "SpeexDSP (bundle)" speexdsp

unpack jansson "$b/jansson-src" >>"$log" 2>&1
step "jansson (Debian)" cmake_dep jansson "$b/jansson-src" -DJANSSON_BUILD_DOCS=OFF \
    -DJANSSON_EXAMPLES=OFF -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_BUILD_SHARED_LIBS=OFF
unpack libzstd "$b/zstd-src" >>"$log" 2>&1
step "zstd (Debian)" cmake_dep zstd "$b/zstd-src/build/cmake" -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_MULTITHREAD_SUPPORT=OFF \
    -DZSTD_BUILD_TESTS=OFF
# libarchive with zstd alone, as Rack's dep/Makefile configures it; only its static library,
# which Rack links (its install step wants the DLL as well).
libarchive() {
    cmake -S "$b/libarchive-src" -B "$b/libarchive" -DCMAKE_TOOLCHAIN_FILE="$b/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$flags" -DBUILD_TESTING=OFF "$@"
    cmake --build "$b/libarchive" -j "$jobs" --target archive_static
    cp "$b/libarchive/libarchive/libarchive_static.a" "$prefix/lib/"
    cp "$b/libarchive-src/libarchive/archive.h" "$b/libarchive-src/libarchive/archive_entry.h" \
        "$prefix/include/"
}
unpack libarchive "$b/libarchive-src" >>"$log" 2>&1
step "libarchive (Debian)" libarchive -DENABLE_ACL=OFF \
    -DENABLE_BZip2=OFF -DENABLE_CAT=OFF -DENABLE_CNG=OFF -DENABLE_CPIO=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_ICONV=OFF -DENABLE_LIBB2=OFF -DENABLE_LIBXML2=OFF -DENABLE_LZ4=OFF -DENABLE_LZMA=OFF \
    -DENABLE_LZO=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_TAR=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF -DENABLE_XATTR=OFF -DENABLE_ZLIB=OFF \
    -DENABLE_ZSTD=ON -DZSTD_INCLUDE_DIR="$prefix/include" -DZSTD_LIBRARY="$prefix/lib/libzstd.a"
unpack libsamplerate "$b/libsamplerate-src" >>"$log" 2>&1
step "libsamplerate (Debian)" cmake_dep libsamplerate "$b/libsamplerate-src" \
    -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON
# GLEW's generated glew.c is the whole library; Rack compiles against it with GLEW_STATIC.
glew() {
    local s="$b/glew-src"
    $CC $flags -DGLEW_STATIC -I"$s/include" -c "$s/src/glew.c" -o "$b/glew.o"
    mkdir -p "$prefix/lib" "$prefix/include/GL"
    $host-ar rcs "$prefix/lib/libglew32.a" "$b/glew.o"
    cp "$s"/include/GL/*.h "$prefix/include/GL/"
}
unpack glew "$b/glew-src" >>"$log" 2>&1
step "GLEW (Debian)" glew
# HTTP over Windows' own TLS; what Rack's network code asks of curl, and nothing more.
unpack curl "$b/curl-src" >>"$log" 2>&1
step "curl (Debian)" cmake_dep curl "$b/curl-src" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF -DCURL_STATICLIB=ON

# The header-only dependencies, by the rules of Rack's dep/Makefile.
step "header-only dependencies" make -C "$R/dep" include/nanovg.h include/nanosvg.h \
    include/blendish.h include/osdialog.h include/pffft.h include/FuzzySearchDatabase.hpp \
    include/ghc/filesystem.hpp include/tinyexpr.h include/simde

tools=(OBJCOPY=$host-objcopy STRIP=$host-strip WINDRES=$host-windres)
step "libRack.dll" make -C "$R" -j "$jobs" "${tools[@]}" libRack.dll
step "Rack.exe" make -C "$R" -j "$jobs" "${tools[@]}" Rack.exe

# What Rack's `make dist` puts beside Rack.exe: the MinGW runtime DLLs.
gccdir=$(dirname "$($CXX -print-libgcc-file-name)")
cp "$gccdir/libstdc++-6.dll" "$gccdir/libgcc_s_seh-1.dll" "/usr/$host/lib/libwinpthread-1.dll" "$R/"

# The SDK as Rack's `make dist` lays it out for Windows (Rack-SDK-2.4.1-win-x64.zip): licences,
# *.mk, include/, helper.py, dep/include/ and libRack.dll.a, which plug-ins link with -lRack.
mkdir -p "$SDK/dep"
(cd "$R" && cp -R LICENSE* ./*.mk include helper.py libRack.dll.a "$SDK/" && cp -R dep/include "$SDK/dep/")
touch "$stamp"
echo "Rack 2.4.1 for Windows: built in $(($(date +%s) - total)) s"
echo "Rack: $R/Rack.exe    SDK: $SDK"
