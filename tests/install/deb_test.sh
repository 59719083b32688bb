#!/usr/bin/env bash
# Builds Qilvo's Debian packages from a build tree with cpack and checks each
# one's files, sections and dependencies: libqilvo1 (the shared library),
# libqilvo-dev (what building against it takes), qilvo (the window and
# qilvo-cli) and, when the build has it, qilvo-server. Then installs the
# library, development and program packages into a fresh Debian 12 root made
# by debootstrap, as a user would on a new machine: dpkg -i, then apt-get -f
# install to bring in what they depend on. Inside that root it runs qilvo-cli
# on an article and the window (offscreen) on a GBK file, checks that the
# X11 plugin finds its libraries and that the fonts and Qt's Chinese
# translations came, and runs a small program built against the installed
# development package, once through pkg-config and once through the CMake
# package. Last, when the build has it, qilvo-server: its package
# installed, its unit verified, the server started and asked /healthz.
#   deb_test.sh BUILD_DIR SOURCE_DIR
# Needs root and Debian's package archive. Prints each package's files.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work="$build/deb-test"
root="$work/root"
mirror=http://deb.debian.org/debian
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)  # Debian's multiarch directory

server=""  # qilvo-server's pid while it runs in the root
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; fi
  for m in "$root/proc" "$root/dev/pts" "$root/dev"; do
    if mountpoint -q "$m" 2>/dev/null; then umount -l "$m"; fi
  done
}
trap cleanup EXIT
cleanup
rm -rf "$work"
mkdir -p "$work"
fail() { echo "deb_test: $*"; exit 1; }

echo "== deb: cpack"
(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
packages=(libqilvo1 libqilvo-dev qilvo)
if grep -q '^set(CPACK_COMPONENTS_ALL ".*qilvo-server' "$build/CPackConfig.cmake"; then packages+=(qilvo-server); fi
made=$(cd "$work/package" && ls -- *.deb | sort)
wanted=$(for p in "${packages[@]}"; do echo "${p}_${version}_$(dpkg --print-architecture).deb"; done | sort)
[[ "$made" == "$wanted" ]] || fail $'cpack made\n'"$made"$'\ninstead of\n'"$wanted"
deb() { echo "$work/package/${1}_${version}_$(dpkg --print-architecture).deb"; }

# Every file each package must hold, and nothing else (QilvoTargets-CONFIG
# stands for the build type's file of the CMake package).
icons=$(for size in 16 22 24 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${size}x${size}/apps/qilvo.png"; done)
declare -A files=(
  [libqilvo1]="./$libdir/libqilvo.so.1
./$libdir/libqilvo.so.$version"
  [libqilvo-dev]="./usr/include/qilvo/qilvo.h
./$libdir/libqilvo.so
./$libdir/cmake/Qilvo/QilvoConfig.cmake
./$libdir/cmake/Qilvo/QilvoConfigVersion.cmake
./$libdir/cmake/Qilvo/QilvoTargets.cmake
./$libdir/cmake/Qilvo/QilvoTargets-CONFIG.cmake
./$libdir/pkgconfig/qilvo.pc"
  [qilvo]="./usr/bin/qilvo
./usr/bin/qilvo-cli
./usr/share/applications/qilvo.desktop
$icons
./usr/share/man/man1/qilvo-cli.1.gz
./usr/share/man/man1/qilvo.1.gz"
  [qilvo-server]="./usr/bin/qilvo-server
./usr/share/man/man1/qilvo-server.1.gz
./usr/lib/systemd/system/qilvo-server.service
./etc/default/qilvo-server"
)
declare -A sections=([libqilvo1]=libs [libqilvo-dev]=libdevel [qilvo]=text [qilvo-server]=net)
for p in "${packages[@]}"; do
  echo "-- $(basename "$(deb "$p")"): $(du -k "$(deb "$p")" | cut -f1) KiB, Section $(dpkg-deb -f "$(deb "$p")" Section)"
  echo "Depends: $(dpkg-deb -f "$(deb "$p")" Depends)"
  dpkg-deb -c "$(deb "$p")" | awk '$1 !~ /^d/ {print $6 ($7 ? " " $7 " " $8 : "")}'
  got=$(dpkg-deb -c "$(deb "$p")" | awk '$1 !~ /^d/ {print $6}' | sed 's/QilvoTargets-[a-z]*\.cmake$/QilvoTargets-CONFIG.cmake/' | sort)
  [[ "$got" == "$(sort <<< "${files[$p]}")" ]] ||
    fail "$p holds other files than it should:"$'\n'"$(diff <(sort <<< "${files[$p]}") <(echo "$got") || true)"
  [[ "$(dpkg-deb -f "$(deb "$p")" Section)" == "${sections[$p]}" ]] || fail "$p is not in the section ${sections[$p]}"
done

# How they depend on each other: a program linked with libqilvo needs
# libqilvo1 of this version or later (its shlibs), the development files
# need exactly this one, and the programs what they load at run time:
# libcurl4 for links (loaded on the first fetch, so dpkg-shlibdeps does not
# see it), and for the window Qt's plugins, fonts and translations.
depends() { dpkg-deb -f "$(deb "$1")" Depends | tr , '\n' | sed 's/^ *//'; }
[[ "$(dpkg-deb -I "$(deb libqilvo1)" shlibs)" == "libqilvo 1 libqilvo1 (>= $version)" ]] ||
  fail "libqilvo1's shlibs file says: $(dpkg-deb -I "$(deb libqilvo1)" shlibs)"
dpkg-deb -I "$(deb libqilvo1)" postinst | grep -q ldconfig || fail "libqilvo1 does not run ldconfig"
depends libqilvo1 | grep -q '^libicu72' || fail "libqilvo1 does not depend on ICU"
depends qilvo | grep -q '^libsimdjson' || fail "qilvo does not depend on simdjson (qilvo-cli reads JSON lines with it)"
depends libqilvo-dev | grep -qxF "libqilvo1 (= $version)" || fail "libqilvo-dev does not depend on libqilvo1 (= $version)"
for d in "libqilvo1 (>= $version)" "libcurl4 (>= 7.85)" qt6-qpa-plugins fonts-noto-cjk fonts-noto-core fonts-liberation \
         qt6-translations-l10n; do
  depends qilvo | grep -qxF "$d" || fail "qilvo does not depend on $d"
done
if [[ " ${packages[*]} " == *" qilvo-server "* ]]; then
  depends qilvo-server | grep -qxF "libcurl4 (>= 7.85)" || fail "qilvo-server does not depend on libcurl4 (>= 7.85)"
  [[ "$(dpkg-deb -I "$(deb qilvo-server)" conffiles)" == /etc/default/qilvo-server ]] ||
    fail "/etc/default/qilvo-server is not a conffile of qilvo-server"
fi

dpkg-deb -x "$(deb qilvo)" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/qilvo.desktop"
grep -qx 'MimeType=text/plain;text/html;' "$work/contents/usr/share/applications/qilvo.desktop"
man -l "$work/contents/usr/share/man/man1/qilvo-cli.1.gz" 2>&1 >/dev/null | { ! grep . ; }

echo "== deb: a fresh Debian 12 root"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 1; }
cat > "$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq > "$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; exit 1; }

echo "== deb: dpkg -i libqilvo1 libqilvo-dev qilvo, then apt-get -f install"
installing=(libqilvo1 libqilvo-dev qilvo)
debs=()
for p in "${installing[@]}"; do
  cp "$(deb "$p")" "$root/tmp/"
  debs+=("/tmp/$(basename "$(deb "$p")")")
done
if in_root dpkg -i "${debs[@]}" > "$work/dpkg.log" 2>&1; then
  echo "dpkg -i: installed at once"
else
  echo "dpkg -i: waits for their dependencies (as expected on a fresh system)"
fi
in_root env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq > "$work/apt-f.log" 2>&1 ||
  { tail -n 30 "$work/apt-f.log"; exit 1; }
for p in "${installing[@]}"; do
  status=$(in_root dpkg-query -W -f='${Status}' "$p")
  [[ "$status" == "install ok installed" ]] || fail "$p is '$status'"
done
echo "${installing[*]}: installed, with $(in_root dpkg-query -W -f='${binary:Package}\n' | wc -l) packages in the root"

echo "== deb: running it"
printf '新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n' > "$root/tmp/article.txt"
got=$(in_root qilvo-cli /tmp/article.txt | tail -n 1)
[[ "$got" == "原文38字，摘要31字" ]] || fail "qilvo-cli printed: $got"
echo "qilvo-cli: $got"
# A link to a closed port of 127.0.0.1: libcurl, which qilvo-cli loads only
# now, must be there and load, so the fetch fails on the connection.
got=$(in_root qilvo-cli http://127.0.0.1:1/ 2>&1 || true)
[[ "$got" == "qilvo-cli: http://127.0.0.1:1/: could not connect"* ]] || fail "qilvo-cli on a link printed: $got"
echo "qilvo-cli: a link reaches libcurl"
in_root sh -c "ls /usr/share/man/man1/qilvo-cli.1.gz" > /dev/null
[[ "$(in_root qilvo --version)" == "qilvo $version" ]]
iconv -f utf-8 -t gbk "$root/tmp/article.txt" > "$root/tmp/gbk.txt"
# The window with a file loaded, until the timeout ends it: 124 means it
# started and kept running.
set +e
in_root env QT_QPA_PLATFORM=offscreen timeout 5 qilvo /tmp/gbk.txt > "$work/window.log" 2>&1
code=$?
set -e
grep -v 'XDG_RUNTIME_DIR\|propagateSizeHints' "$work/window.log" || true
[[ $code == 124 ]] || fail "the window ended with code $code"
echo "qilvo window: ran with a GBK file until stopped"
plugin=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so')
missing=$(in_root ldd "$plugin" | grep 'not found' || true)
[[ -z "$missing" ]] || fail "the X11 plugin lacks $missing"
fonts=$(in_root fc-list : family | tr , "\n")
for face in 'Noto Serif CJK SC' 'Noto Sans CJK SC' 'Noto Serif' 'Liberation Sans'; do
  grep -qxF "$face" <<< "$fonts" || fail "no font $face"
done
in_root sh -c 'ls /usr/share/qt6/translations/qtbase_zh_CN.qm' > /dev/null
in_root sh -c 'ls /usr/share/icons/hicolor/48x48/apps/qilvo.png /usr/share/applications/qilvo.desktop' > /dev/null

# A program built here against the development package installed in the
# root (the root has no compiler; both are Debian 12), run in the root, where
# it finds libqilvo.so.1 as any program does.
expected="$version"$'\nchinese\n原文38字，摘要31字'
consumer=$source/tests/install/consumer
# shellcheck disable=SC2046  # the flags are words
g++ -std=c++20 "$consumer/main.cc" -o "$root/tmp/pc-consumer" \
  $(PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig" pkg-config --cflags --libs qilvo)
cmake -S "$consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_SKIP_RPATH=ON > "$work/consumer.log"
cmake --build "$work/cmake-consumer" >> "$work/consumer.log"
cp "$work/cmake-consumer/consumer" "$root/tmp/cmake-consumer"
for program in pc-consumer cmake-consumer; do
  got=$(in_root "/tmp/$program")
  [[ "$got" == "$expected" ]] || fail "$program, built against libqilvo-dev, printed: $got"
done
echo "libqilvo-dev: a program built through pkg-config and one through the CMake package run"

# ---- qilvo-server ----------------------------------------------------------
# When the build has qilvo-server (its package's files and conffile are
# checked above): its package installed into the root, its unit checked with
# systemd-analyze verify there (systemd comes into the root for it), and the
# server started on port 0 and asked for /healthz once. The root shares this
# machine's network, so the request goes from here to 127.0.0.1.
if [[ " ${packages[*]} " == *" qilvo-server "* ]]; then
  echo "== deb: dpkg -i qilvo-server, then apt-get -f install"
  cp "$(deb qilvo-server)" "$root/tmp/"
  in_root dpkg -i "/tmp/$(basename "$(deb qilvo-server)")" > "$work/dpkg-server.log" 2>&1 || true
  in_root env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq > "$work/apt-server.log" 2>&1 ||
    { tail -n 30 "$work/apt-server.log"; exit 1; }
  status=$(in_root dpkg-query -W -f='${Status}' qilvo-server)
  [[ "$status" == "install ok installed" ]] || fail "qilvo-server is '$status'"
  [[ "$(in_root stat -c %a /etc/default/qilvo-server)" == 600 ]] || fail "/etc/default/qilvo-server is not 0600"
  man -l "$root/usr/share/man/man1/qilvo-server.1.gz" 2>&1 >/dev/null | { ! grep . ; }
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends systemd \
    > "$work/apt-systemd.log" 2>&1 || { tail -n 30 "$work/apt-systemd.log"; exit 1; }
  verify=$(in_root systemd-analyze verify --man=no /usr/lib/systemd/system/qilvo-server.service 2>&1) ||
    fail "systemd-analyze verify: $verify"
  [[ -z "$verify" ]] || fail "systemd-analyze verify: $verify"
  echo "qilvo-server.service: systemd-analyze verify finds nothing to say"
  # Not through in_root: a function in the background is a subshell, and $!
  # must be the server itself (chroot and env exec into it).
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    qilvo-server --port 0 > "$root/tmp/server.out" 2> "$root/tmp/server.err" &
  server=$!
  url=""
  for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$root/tmp/server.out" || true)
    [[ -n "$url" ]] && break
    sleep 0.1
  done
  [[ -n "$url" ]] || { kill "$server" 2>/dev/null; fail "qilvo-server did not start: $(cat "$root/tmp/server.err")"; }
  health=$(curl -sS --max-time 10 "${url}healthz") || { kill "$server"; fail "no answer from ${url}healthz"; }
  kill -TERM "$server"
  wait "$server" || fail "qilvo-server ended with code $? after SIGTERM"
  server=""
  [[ "$health" == "{\"status\":\"ok\",\"version\":\"$version\",\"fetch\":false}" ]] || fail "/healthz said: $health"
  echo "qilvo-server: $url answered /healthz with $health, and stopped on SIGTERM"
fi
# ---------------------------------------------------------------------------

echo "deb_test: the packages install and run on a fresh Debian 12"
cleanup
rm -rf "$work/root"
