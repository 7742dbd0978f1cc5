#!/usr/bin/env bash
# The packages, from the commit checked out here. In a bare Debian 12 root,
# with only the packages that the README names for packaging: the README's
# packaging command, lintian on its .deb (any tag that isn't overridden
# fails), then the package installed, run from the PATH and removed, and the
# plain build's install taken away by its manifest. On this machine: the .deb and
# the Windows zip built twice, from clones in two folders, at two times and
# under two umasks, without SOURCE_DATE_EPOCH, and compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

# The README's packages for packaging; lintian, mingw-w64 and debootstrap
# are this script's own.
packaging=(cmake g++ dpkg-dev file git)
host=("${packaging[@]}" lintian g++-mingw-w64-x86-64 debootstrap)
missing=()
for package in "${host[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

deb=nimbrel_1.0-1_$(dpkg --print-architecture).deb
zip=nimbrel-1.0-windows-x86_64.zip
work=$(mktemp -d)
root=$work/root
unmount_root() {
  local failed=0 mount
  for mount in dev/pts dev proc; do
    if mountpoint -q "$root/$mount"; then
      umount "$root/$mount" || failed=1
    fi
  done
  return $failed
}
# The folder goes only once nothing of the machine is mounted in it.
trap 'if unmount_root; then rm -rf --one-file-system "$work"; else echo "left $work: still mounted" >&2; fi' EXIT

echo "== the Debian package in a bare Debian 12 root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
git clone -q "$source" "$root/src/nimbrel"
in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "cd /src/nimbrel && $1"
}
in_root "apt-get update -q && apt-get install -q -y ${packaging[*]}"
# The README's packaging command.
in_root 'cmake -S . -B build-deb -DNIMBREL_DEBIAN_PACKAGE=ON -DNIMBREL_TESTS=OFF && cmake --build build-deb -j && (cd build-deb && cpack)'
cp "$root/src/nimbrel/build-deb/$deb" "$work/"
dpkg-deb --info "$work/$deb"
dpkg-deb --contents "$work/$deb"
# Everything lintian has to say, overridden tags too; then the verdict:
# any tag that isn't overridden fails, info and pedantic ones too, since a
# lost hardening flag or a section left in shows only as info.
lintian -EvIL +pedantic --show-overrides "$work/$deb"
lintian -EIL +pedantic --fail-on error,warning,info,pedantic "$work/$deb"

echo "== the package installed, run from the PATH, removed"
in_root "apt-get install -q -y man-db ./build-deb/$deb"
in_root '(cd examples && nimbrel demo.auto /tmp/demo.img) > /tmp/demo.out'
diff - "$root/tmp/demo.out" <<'OUT'
Processing: prog.bin   Address: 0x80010000 Len:0x18
Processing: data.bin   Address: 0x80090000 Len:0x21
Grabbing from 00090000 to 00090021
OUT
cmp "$source/examples/data.bin" "$root/tmp/demo.img"
in_root 'test "$(command -v nimbrel)" = /usr/bin/nimbrel && man -w nimbrel'
in_root 'apt-get remove -q -y nimbrel'
in_root 'if command -v nimbrel || test -e /usr/share/man/man1/nimbrel.1.gz; then echo "nimbrel is still installed" >&2; exit 1; fi'

echo "== cmake --install, and what takes it away again"
in_root 'cmake -S . -B build -DNIMBREL_TESTS=OFF && cmake --build build -j && cmake --install build'
in_root 'test "$(command -v nimbrel)" = /usr/local/bin/nimbrel'
# The README's removal.
in_root 'xargs rm < build/install_manifest.txt && rmdir /usr/local/share/doc/nimbrel'
in_root '! find /usr/local -name "nimbrel*" | grep .'
unmount_root

echo "== the packages built twice"
# Two clones, two folders, two umasks, two times; the checkouts' files are
# as new as the clones.
build_packages() { # folder umask
  mkdir -p "$1"
  git clone -q "$source" "$1/nimbrel"
  (cd "$1/nimbrel" && umask "$2" && env -u SOURCE_DATE_EPOCH bash -euo pipefail -c '
    cmake -S . -B build-deb -DNIMBREL_DEBIAN_PACKAGE=ON -DNIMBREL_TESTS=OFF >/dev/null
    cmake --build build-deb -j >/dev/null
    (cd build-deb && cpack >/dev/null)
    cmake --preset windows -DNIMBREL_TESTS=OFF >/dev/null
    cmake --build --preset windows -j >/dev/null
    (cd build-windows && cpack >/dev/null)')
}
build_packages "$work/first" 0022
sleep 2
build_packages "$work/second/elsewhere" 0002
cmp "$work/first/nimbrel/build-deb/$deb" "$work/second/elsewhere/nimbrel/build-deb/$deb"
cmp "$work/first/nimbrel/build-windows/$zip" "$work/second/elsewhere/nimbrel/build-windows/$zip"
sha256sum "$work/first/nimbrel/build-deb/$deb" "$work/second/elsewhere/nimbrel/build-deb/$deb" \
  "$work/first/nimbrel/build-windows/$zip" "$work/second/elsewhere/nimbrel/build-windows/$zip"
echo "== packages: all passed"
