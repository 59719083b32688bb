#!/usr/bin/env bash
# Builds Qilvo's Debian package from a build tree with cpack, checks what it
# holds, and installs it into a fresh Debian 12 root made by debootstrap, as
# a user would on a new machine: dpkg -i, then apt-get -f install to bring in
# what it depends on. Inside that root it then runs qilvo-cli on an article
# and the window (offscreen) on a GBK file, and checks that the X11 plugin
# finds its libraries and that the fonts and Qt's Chinese translations came.
#   deb_test.sh BUILD_DIR SOURCE_DIR
# Needs root and Debian's package archive. Prints the package's files.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work="$build/deb-test"
root="$work/root"
mirror=http://deb.debian.org/debian

cleanup() {
  for m in "$root/proc" "$root/dev/pts" "$root/dev"; do
    if mountpoint -q "$m" 2>/dev/null; then umount -l "$m"; fi
  done
}
trap cleanup EXIT
cleanup
rm -rf "$work"
mkdir -p "$work"

echo "== deb: cpack"
(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/qilvo_*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -f "$deb" Depends
echo "-- files"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6 ($7 ? " " $7 " " $8 : "")}'

# What the package must hold.
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/qilvo ./usr/bin/qilvo-cli ./usr/lib/libqilvo.so.1 ./usr/include/qilvo/qilvo.h \
         ./usr/lib/pkgconfig/qilvo.pc ./usr/share/applications/qilvo.desktop \
         ./usr/share/man/man1/qilvo-cli.1.gz ./usr/share/man/man1/qilvo.1.gz \
         ./usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/qilvo.png; do
  grep -qxF "$f" <<< "$files" || { echo "deb_test: $f missing from the package"; exit 1; }
done
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work/contents/usr/share/applications/qilvo.desktop"
grep -qx 'MimeType=text/plain;' "$work/contents/usr/share/applications/qilvo.desktop"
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

echo "== deb: dpkg -i, then apt-get -f install"
cp "$deb" "$root/tmp/"
if in_root dpkg -i "/tmp/$(basename "$deb")" > "$work/dpkg.log" 2>&1; then
  echo "dpkg -i: installed at once"
else
  echo "dpkg -i: waits for its dependencies (as expected on a fresh system)"
fi
in_root env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq > "$work/apt-f.log" 2>&1 ||
  { tail -n 30 "$work/apt-f.log"; exit 1; }
status=$(in_root dpkg-query -W -f='${Status}' qilvo)
[[ "$status" == "install ok installed" ]] || { echo "deb_test: qilvo is '$status'"; exit 1; }
echo "qilvo: $status, with $(in_root dpkg-query -W -f='${binary:Package}\n' | wc -l) packages in the root"

echo "== deb: running it"
printf '新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n' > "$root/tmp/article.txt"
got=$(in_root qilvo-cli /tmp/article.txt | tail -n 1)
[[ "$got" == "原文38字，摘要31字" ]] || { echo "deb_test: qilvo-cli printed: $got"; exit 1; }
echo "qilvo-cli: $got"
in_root sh -c "ls /usr/share/man/man1/qilvo-cli.1.gz" > /dev/null
[[ "$(in_root qilvo --version)" == "qilvo 1.2.0" ]]
iconv -f utf-8 -t gbk "$root/tmp/article.txt" > "$root/tmp/gbk.txt"
# The window with a file loaded, until the timeout ends it: 124 means it
# started and kept running.
set +e
in_root env QT_QPA_PLATFORM=offscreen timeout 5 qilvo /tmp/gbk.txt > "$work/window.log" 2>&1
code=$?
set -e
grep -v 'XDG_RUNTIME_DIR\|propagateSizeHints' "$work/window.log" || true
[[ $code == 124 ]] || { echo "deb_test: the window ended with code $code"; exit 1; }
echo "qilvo window: ran with a GBK file until stopped"
plugin=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so')
missing=$(in_root ldd "$plugin" | grep 'not found' || true)
[[ -z "$missing" ]] || { echo "deb_test: the X11 plugin lacks $missing"; exit 1; }
fonts=$(in_root fc-list : family | tr , "\n")
for face in 'Noto Serif CJK SC' 'Noto Sans CJK SC' 'Noto Serif' 'Liberation Sans'; do
  grep -qxF "$face" <<< "$fonts" || { echo "deb_test: no font $face"; exit 1; }
done
in_root sh -c 'ls /usr/share/qt6/translations/qtbase_zh_CN.qm' > /dev/null
in_root sh -c 'ls /usr/share/icons/hicolor/48x48/apps/qilvo.png /usr/share/applications/qilvo.desktop' > /dev/null
echo "deb_test: the package installs and runs on a fresh Debian 12"
cleanup
rm -rf "$work/root"
