#!/usr/bin/env bash
# Installs Qilvo from the build tree under a fresh prefix, then builds a
# small program against the installed copy twice, once through its CMake
# package and once through pkg-config, and checks what each prints. Also
# runs the installed qilvo-cli, which must find the library by itself.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
expected=$'1.2.0\nchinese\n原文38字，摘要31字'

# Through the CMake package.
cmake -S "$source/tests/install/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$prefix/lib" > "$work/configure.log"
cmake --build "$work/cmake-build" > "$work/build.log"
got=$("$work/cmake-build/consumer")
[[ "$got" == "$expected" ]] || { echo "CMake consumer printed: $got"; exit 1; }

# Through pkg-config.
libdir=$(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name qilvo.pc)")" pkg-config --variable=libdir qilvo)
flags=$(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name qilvo.pc)")" pkg-config --cflags --libs qilvo)
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++20 "$source/tests/install/consumer/main.cc" -o "$work/pc-consumer" $flags
got=$(LD_LIBRARY_PATH="$libdir" "$work/pc-consumer")
[[ "$got" == "$expected" ]] || { echo "pkg-config consumer printed: $got"; exit 1; }

# The installed tool runs where it was put.
got=$(printf '新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n' |
  env -u LD_LIBRARY_PATH "$prefix/bin/qilvo-cli" | tail -n 1)
[[ "$got" == "原文38字，摘要31字" ]] || { echo "installed qilvo-cli printed: $got"; exit 1; }

# The manual page, and with the window its desktop entry and icons.
[[ -s "$prefix/share/man/man1/qilvo-cli.1.gz" ]] || { echo "no manual page for qilvo-cli"; exit 1; }
if [[ -x "$prefix/bin/qilvo" ]]; then
  desktop=$prefix/share/applications/qilvo.desktop
  desktop-file-validate "$desktop"
  grep -qx 'Exec=qilvo %f' "$desktop" && grep -qx 'MimeType=text/plain;' "$desktop" ||
    { echo "qilvo.desktop does not open text files"; exit 1; }
  for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/qilvo.png
    # A PNG's width and height stand in its header, bytes 16 to 23.
    dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
    [[ "$dims" == "${size}x${size}" ]] || { echo "$icon is $dims"; exit 1; }
  done
fi
echo "installed under $prefix: CMake package, pkg-config, qilvo-cli, manual page, desktop entry and icons all work"
