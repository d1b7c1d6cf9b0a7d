#!/usr/bin/env bash
# Cross-builds ZQM Viewer and zqmtool for 64-bit Windows, with their tests,
# and packs them: a portable zip and an installer. Installs what is missing,
# then fetches the libraries' Debian source packages and builds them for
# Windows into a cache outside the checkout, one folder per version, so a
# second run only rebuilds the project. Leaves everything in build-windows/
# (or the folder given) and prints the paths.
#   ZQM_JOBS                 parallel jobs (default: one per core)
#   ZQM_WINDOWS_CACHE        the cache of built libraries (default below)
#   ZQM_WINDOWS_CMAKE_ARGS   more options for configuring the project
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-windows}
jobs=${ZQM_JOBS:-$(nproc)}
cache=${ZQM_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zqmviewer-windows}
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64.cmake

# shellcheck source=apt-install.sh
. "$root/scripts/apt-install.sh"
install_missing_packages cmake make dpkg-dev zip \
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 nsis \
  xvfb openbox xdotool x11-utils imagemagick

mkdir -p "$cache"

# --- Debian's source packages, through an apt configuration of our own ----
# The source entries are the machine's own binary archives with Types:
# deb-src; the lists go into the cache, the system's configuration is left
# as it is.
apt_dir=$cache/apt
apt_options=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
)
write_apt_sources() {
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
    sort -u | awk 'NF == 3 { print "deb-src " $0 }' >"$apt_dir/sources.list.new"
  if [ ! -s "$apt_dir/sources.list.new" ]; then
    echo "build-windows.sh: apt lists no archive of this machine; run apt-get update first" >&2
    exit 1
  fi
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
}
update_apt_sources() {
  write_apt_sources
  echo "== source lists"
  apt-get "${apt_options[@]}" update >/dev/null
}
if [ "$(id -u)" -eq 0 ]; then
  # Our lists folder is not readable by apt's download user.
  apt_options+=(-o "APT::Sandbox::User=root")
fi
# The versions of a source package that apt knows, newest first.
source_versions() {
  apt-cache "${apt_options[@]}" showsrc --only-source "$1" 2>/dev/null |
    awk '/^Version:/ { print $2 }' | sort -u -V -r
}
[ -s "$apt_dir/sources.list" ] && ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1 || update_apt_sources

# Unpacks version $2 of source package $1 into $3 (made afresh).
fetch_source() {
  local package=$1 version=$2 into=$3
  rm -rf "$into" && mkdir -p "$into"
  (cd "$into" && apt-get "${apt_options[@]}" source -q --only-source "$package=$version" >"$into.log" 2>&1)
}

# The folder a library is built into: its name, its version and a digest of
# the function that builds it and of the libraries built before it, which it
# may build against, so that a change of either builds it again.
prefix_of() {
  local package=$1 version=$2 recipe=$3
  local digest
  digest=$({ declare -f "$recipe"; echo "${png_prefix:-} ${json_prefix:-}"; } | sha1sum | cut -c1-8)
  echo "$cache/$package-$version-$digest"
}

# Builds package $1 with function $2 (given the source folder and the prefix)
# and sets the variable named $3 to its prefix. The newest version that is
# already built, or else that can be fetched, is taken: an archive may list a
# version whose files it does not hold (a security update not mirrored).
build_dependency() {
  local package=$1 recipe=$2 result=$3 version prefix work updated=""
  work=$cache/work/$package
  while :; do
    for version in $(source_versions "$package"); do
      prefix=$(prefix_of "$package" "$version" "$recipe")
      if [ -f "$prefix/.complete" ]; then
        printf -v "$result" '%s' "$prefix"
        return
      fi
      if fetch_source "$package" "$version" "$work"; then
        echo "== $package $version"
        rm -rf "$prefix"
        # Run apart, so that its first failing command stops it (errexit does
        # not act inside a command whose failure is tested).
        (cd "$work"/*/ && "$recipe" "$PWD" "$prefix") >"$cache/$package.log" 2>&1 &
        wait $! || {
          echo "build-windows.sh: building $package failed; the end of $cache/$package.log:" >&2
          tail -n 40 "$cache/$package.log" >&2
          exit 1
        }
        touch "$prefix/.complete"
        rm -rf "$work" "$work.log"
        # Other builds of the package are of no more use.
        find "$cache" -mindepth 1 -maxdepth 1 -type d -name "$package-*" ! -path "$prefix" -exec rm -rf {} +
        printf -v "$result" '%s' "$prefix"
        return
      fi
    done
    if [ -n "$updated" ]; then
      echo "build-windows.sh: no version of the source package $package can be fetched:" >&2
      cat "$work.log" >&2 2>/dev/null || true
      exit 1
    fi
    update_apt_sources
    updated=yes
  done
}

cmake_library() {
  local source=$1 prefix=$2
  shift 2
  cmake -S "$source" -B "$source/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
  cmake --build "$source/build-mingw" -j "$jobs"
  cmake --install "$source/build-mingw"
}

build_libpng() {
  cmake_library "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON
}

build_googletest() {
  cmake_library "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# GLEW's own makefiles want the generator's inputs; the one source file they
# make is already in the release, so it is compiled as it is.
build_glew() {
  local source=$1 prefix=$2
  mkdir -p "$prefix/lib" "$prefix/include/GL"
  $triple-gcc-posix -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$source/include" \
    -c "$source/src/glew.c" -o "$source/glew.o"
  $triple-ar rcs "$prefix/lib/libglew32s.a" "$source/glew.o"
  cp "$source"/include/GL/*.h "$prefix/include/GL/"
}

build_nlohmann_json() {
  cmake_library "$1" "$2" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# The glTF library's one source file, without its image coders (the program
# writes its PNGs with libpng), and a package file for CMake to find it by.
build_tinygltf() {
  local source=$1 prefix=$2
  local defines="TINYGLTF_NO_STB_IMAGE;TINYGLTF_NO_STB_IMAGE_WRITE;TINYGLTF_NO_EXTERNAL_IMAGE"
  mkdir -p "$prefix/lib/cmake/TinyGLTF" "$prefix/include"
  printf '#define TINYGLTF_IMPLEMENTATION\n#include "tiny_gltf.h"\n' >"$source/build-mingw.cc"
  $triple-g++-posix -std=c++17 -O2 -D${defines//;/ -D} -I"$source" -I"$json_prefix/include" \
    -c "$source/build-mingw.cc" -o "$source/tiny_gltf.o"
  $triple-ar rcs "$prefix/lib/libtinygltf.a" "$source/tiny_gltf.o"
  cp "$source/tiny_gltf.h" "$prefix/include/"
  cat >"$prefix/lib/cmake/TinyGLTF/TinyGLTFConfig.cmake" <<CONFIG
add_library(TinyGLTF::TinyGLTF STATIC IMPORTED)
set_target_properties(TinyGLTF::TinyGLTF PROPERTIES
  IMPORTED_LOCATION "$prefix/lib/libtinygltf.a"
  INTERFACE_INCLUDE_DIRECTORIES "$prefix/include;$json_prefix/include"
  INTERFACE_COMPILE_DEFINITIONS "$defines")
CONFIG
}

# The MSW port, static, with GL and the docking manager; of the optional
# libraries only PNG (the toolbar's and the icon's pictures) and zlib.
build_wxwidgets() {
  local source=$1 prefix=$2
  mkdir -p "$source/build-mingw"
  cd "$source/build-mingw"
  CC=$triple-gcc-posix CXX=$triple-g++-posix \
    CPPFLAGS="-I$png_prefix/include" LDFLAGS="-L$png_prefix/lib" \
    ../configure --host=$triple --prefix="$prefix" \
    --with-msw --with-opengl --disable-shared --enable-unicode \
    --with-libpng=sys --with-zlib=sys \
    --without-libjpeg --without-libtiff --without-expat --without-liblzma \
    --disable-xrc --disable-html --disable-richtext --disable-stc \
    --disable-webview --disable-mediactrl --disable-propgrid --disable-ribbon
  make -j "$jobs"
  make install
}

build_dependency libpng1.6 build_libpng png_prefix
build_dependency glew build_glew glew_prefix
build_dependency googletest build_googletest gtest_prefix
build_dependency nlohmann-json3 build_nlohmann_json json_prefix
build_dependency tinygltf build_tinygltf tinygltf_prefix
build_dependency wxwidgets3.2 build_wxwidgets wx_prefix

# --- the project ------------------------------------------------------------
build=$out/cmake
echo "== cross-build into $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZQM_WINDOWS_DEPS="$png_prefix;$glew_prefix;$gtest_prefix;$json_prefix;$tinygltf_prefix;$wx_prefix" \
  -DwxWidgets_CONFIG_EXECUTABLE="$wx_prefix/bin/wx-config" -DGLEW_USE_STATIC_LIBS=ON \
  -DGLEW_INCLUDE_DIR="$glew_prefix/include" -DGLEW_STATIC_LIBRARY_RELEASE="$glew_prefix/lib/libglew32s.a" \
  -DZLIB_LIBRARY_RELEASE="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include" \
  -DZQM_BUILD_BENCH=OFF ${ZQM_WINDOWS_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"

# --- what is shipped ----------------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "== packing $version"
$triple-strip -o "$out/ZQMViewer.exe" "$build/app/ZQMViewer.exe"
$triple-strip -o "$out/zqmtool.exe" "$build/tools/zqmtool.exe"
# The portable folder: the two programs, the licence, the README and the
# sample with its textures and its settings file, as the zip and the
# installer hold them.
stage=$out/stage/ZQMViewer-$version
rm -rf "$out/stage"
mkdir -p "$stage/sample/textures"
cp "$out/ZQMViewer.exe" "$out/zqmtool.exe" "$stage/"
cp "$root/LICENSE" "$stage/LICENSE.txt"
cp "$root/README.md" "$stage/README.md"
cp "$root/samples/cottage.zqm" "$root/samples/ZQMViewer.cfg" "$stage/sample/"
cp "$root/samples/textures/"*.dds "$stage/sample/textures/"
zip_file=$out/ZQMViewer-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$out/stage" && TZ=UTC find "ZQMViewer-$version" -exec touch -d @0 {} + &&
  find "ZQMViewer-$version" | LC_ALL=C sort | zip -X -q "$zip_file" -@)

setup=$out/ZQMViewer-$version-setup.exe
cp "$build/packaging/windows/zqmviewer.ico" "$out/stage/zqmviewer.ico"
authors=$(sed -n 's/^ZQM_AUTHORS:STRING=//p' "$build/CMakeCache.txt")
years=$(sed -n 's/^ZQM_YEARS:STRING=//p' "$build/CMakeCache.txt")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$out/stage/zqmviewer.ico" \
  -DOUTFILE="$setup" -DPUBLISHER="$authors" -DCOPYRIGHT="Copyright (C) $years $authors" \
  "$root/packaging/windows/installer.nsi"

echo
echo "Built:"
echo "  $out/ZQMViewer.exe"
echo "  $out/zqmtool.exe"
echo "  $zip_file"
echo "  $setup"
