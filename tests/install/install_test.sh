#!/usr/bin/env bash
# Installs Qilvo from the build tree under a fresh prefix, then builds a
# small program against the installed copy twice, once through its CMake
# package and once through pkg-config, and checks what each prints. Then the
# programs the build has, as named after SOURCE_DIR: an installed qilvo-cli
# must find the library by itself, the window comes with its desktop entry
# and icons, and a program the build does not have is not installed.
#   install_test.sh BUILD_DIR SOURCE_DIR [qilvo-cli] [qilvo]
set -euo pipefail
build=$1
source=$2
shift 2
programs=" $* "
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
expected=$'1.2.0\nchinese\n原文38字，摘要31字'
pcdir=$(dirname "$(find "$prefix" -name qilvo.pc)")
libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir qilvo)
[[ -e "$libdir/libqilvo.so.1" ]] || { echo "libqilvo.so.1 is not in the libdir $libdir"; exit 1; }

# Through the CMake package.
cmake -S "$source/tests/install/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" > "$work/configure.log"
cmake --build "$work/cmake-build" > "$work/build.log"
got=$("$work/cmake-build/consumer")
[[ "$got" == "$expected" ]] || { echo "CMake consumer printed: $got"; exit 1; }

# Through pkg-config.
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs qilvo)
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++20 "$source/tests/install/consumer/main.cc" -o "$work/pc-consumer" $flags
got=$(LD_LIBRARY_PATH="$libdir" "$work/pc-consumer")
[[ "$got" == "$expected" ]] || { echo "pkg-config consumer printed: $got"; exit 1; }

# The installed tool runs where it was put, and has its manual page.
if [[ "$programs" == *" qilvo-cli "* ]]; then
  got=$(printf '新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n' |
    env -u LD_LIBRARY_PATH "$prefix/bin/qilvo-cli" | tail -n 1)
  [[ "$got" == "原文38字，摘要31字" ]] || { echo "installed qilvo-cli printed: $got"; exit 1; }
  [[ -s "$prefix/share/man/man1/qilvo-cli.1.gz" ]] || { echo "no manual page for qilvo-cli"; exit 1; }
fi

# The window, its manual page, desktop entry and icons.
if [[ "$programs" == *" qilvo "* ]]; then
  [[ -x "$prefix/bin/qilvo" && -s "$prefix/share/man/man1/qilvo.1.gz" ]] ||
    { echo "the window or its manual page is missing"; exit 1; }
  desktop=$prefix/share/applications/qilvo.desktop
  desktop-file-validate "$desktop"
  grep -qx 'Exec=qilvo %f' "$desktop" && grep -qx 'MimeType=text/plain;text/html;' "$desktop" ||
    { echo "qilvo.desktop does not open text files and web pages"; exit 1; }
  for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/qilvo.png
    # A PNG's width and height stand in its header, bytes 16 to 23.
    dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
    [[ "$dims" == "${size}x${size}" ]] || { echo "$icon is $dims"; exit 1; }
  done
fi
# Nothing of a part this build does not have.
for program in qilvo-cli qilvo; do
  if [[ "$programs" != *" $program "* && -e "$prefix/bin/$program" ]]; then
    echo "$program was installed, but this build has no $program"; exit 1
  fi
done
echo "installed under $prefix: the library (CMake package, pkg-config)${*:+ and $*} work"
