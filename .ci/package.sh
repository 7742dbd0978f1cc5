#!/usr/bin/env bash
# The packages, from the commit checked out here. In a bare Debian root
# (12, bookworm, unless RELEASE names another):
# the .deb made without the tests and their tools (nocheck), then by the
# README's commands with the suite run in its build, the two the same;
# lintian on the source package and the .deb, where any tag at all fails;
# the program's hardening; the package installed, run from the PATH and
# removed; the plain build's install taken away by its manifest; and the
# .deb made again from another folder, under another umask, seconds later,
# and compared byte for byte. On this machine: the Windows zip built twice
# in the same way and compared. SOURCE_DATE_EPOCH is never set here.
#
# usage: .ci/package.sh [RELEASE]
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
release=${1:-bookworm}
# The builds' -j here, dpkg-buildpackage's too (by DEB_BUILD_OPTIONS'
# parallel=, since it would take every processor): .ci/run's share for the
# stage, else 4.
jobs=${NIMBREL_CI_JOBS:-4}
source .ci/version.sh

# This script's own tools; the root gets only what the README's commands
# install, and man-db and bash-completion.
host=(debootstrap git lintian devscripts cmake g++-mingw-w64-x86-64 libz-mingw-w64-dev)
missing=()
for package in "${host[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

arch=$(dpkg --print-architecture)
deb=nimbrel_${version}_$arch.deb
dbgsym=nimbrel-dbgsym_${version}_$arch.deb
changes=nimbrel_${version}_$arch.changes
zip=nimbrel-$version-windows-x86_64.zip
work=$(mktemp -d)
source .ci/root.sh

echo "== a bare Debian $release root"
make_root "$release" "$work"

echo "== the .deb without the tests: DEB_BUILD_OPTIONS=nocheck and the nocheck profile"
clone_in_root nocheck 0022
logged_in_root nocheck-build-dep 'cd /src/nocheck/nimbrel && apt-get build-dep -q -y -P nocheck ./'
# The packages that only the tests need, from debian/control.
test_tools=$(grep -o '[a-z0-9][a-z0-9.+-]* <!nocheck>' debian/control | cut -d' ' -f1)
echo "test tools: "$test_tools
for tool in $test_tools; do
  if in_root "dpkg -s $tool" >/dev/null 2>&1; then
    echo "$tool is installed for a build without the tests" >&2
    exit 1
  fi
done
logged_in_root nocheck "cd /src/nocheck/nimbrel && DEB_BUILD_OPTIONS='nocheck parallel=$jobs' dpkg-buildpackage -us -uc -b -Pnocheck"

echo "== the source package, for lintian"
clone_in_root source 0022
in_root 'cd /src/source && dpkg-source -b nimbrel'

echo "== the .deb by the README's command, under umask 0022"
clone_in_root first 0022
logged_in_root first "cd /src/first/nimbrel && umask 0022 && apt-get build-dep -q -y ./ && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b"
# The suite ran in dh_auto_test, and all of it passed.
grep -E '^100% tests passed, 0 tests failed out of [0-9]+$' "$work/first.log" ||
  { echo "== the build's log has no passing test run" >&2; exit 1; }
first=$root/src/first
ls -l "$first"
cmp "$root/src/nocheck/$deb" "$first/$deb"
cmp "$root/src/nocheck/$dbgsym" "$first/$dbgsym"
echo "the package without the tests is the same to the byte"
dpkg-deb --info "$first/$deb"
dpkg-deb --contents "$first/$deb"
dpkg-deb --contents "$first/$dbgsym"

echo "== lintian -EvIL +pedantic --show-overrides: the source package, the .changes and its .debs"
# No tag of any kind: info and pedantic ones too, since a lost hardening
# flag or a section left in shows only as info; and no override either.
lintian_status=0
lintian -EvIL +pedantic --show-overrides --fail-on error,warning,info,pedantic,experimental,override \
  "$root/src/source/nimbrel_$version.dsc" "$first/$changes" "$first/$deb" >"$work/lintian.txt" ||
  lintian_status=$?
if [ -s "$work/lintian.txt" ] || [ $lintian_status -ne 0 ]; then
  cat "$work/lintian.txt"
  echo "== lintian has something to say (status $lintian_status)" >&2
  exit 1
fi
echo "lintian: no tag"

echo "== the program's hardening"
# PIE, the stack protector, fortify, RELRO and BIND_NOW; Debian 12's
# dpkg-buildflags gives no control-flow protection, so that is not asked
# (and Debian 12's hardening-check finds none in Debian 13's build).
dpkg-deb -x "$first/$deb" "$work/unpacked"
hardening-check --nocfprotection "$work/unpacked/usr/bin/nimbrel"

echo "== the package installed, run from the PATH, removed"
logged_in_root install "cd /src/first/nimbrel && apt-get install -q -y man-db bash-completion ../$deb"
# The example as the package installs it.
in_root 'cd /usr/share/doc/nimbrel/examples && nimbrel demo.auto /tmp/demo.img > /tmp/demo.out'
diff - "$root/tmp/demo.out" <<'OUT'
Processing: prog.bin   Address: 0x80010000 Len:0x18
Processing: data.bin   Address: 0x80090000 Len:0x21
Grabbing from 00090000 to 00090021
OUT
cmp "$source/examples/data.bin" "$root/tmp/demo.img"
# The example's CMake project, through the package's CMake package.
logged_in_root cmake-package 'cp -r /usr/share/doc/nimbrel/examples /tmp/example &&
  cmake -S /tmp/example -B /tmp/example/build && cmake --build /tmp/example/build'
cmp "$source/examples/data.bin" "$root/tmp/example/build/demo.img"
# The README and the pages it links, uncompressed, each link leading to a
# file of the package.
in_root 'cd /usr/share/doc/nimbrel && test -e README.md && test -e reference.md &&
  for page in *.md; do
    for link in $(grep -o "]([^)#]*" "$page" | cut -c3-); do
      test -e "$link" || { echo "$page links $link, which is not installed" >&2; exit 1; }
    done
  done'
in_root 'test "$(command -v nimbrel)" = /usr/bin/nimbrel && man -w nimbrel'
# bash-completion finds the completion where it looks for a command's (its
# loader returns 124, "complete again", once it has loaded one).
in_root 'bash -c "source /usr/share/bash-completion/bash_completion; _completion_loader nimbrel
  complete -p nimbrel" | grep -x "complete -o filenames -F _nimbrel nimbrel"'
logged_in_root remove 'apt-get remove -q -y nimbrel'
in_root 'if command -v nimbrel || test -e /usr/share/man/man1/nimbrel.1.gz ||
    test -e /usr/share/bash-completion/completions/nimbrel; then echo "nimbrel is still installed" >&2; exit 1; fi'

echo "== cmake --install, and what takes it away again"
logged_in_root cmake-install "cd /src/first/nimbrel && cmake -S . -B build -DNIMBREL_TESTS=OFF && cmake --build build -j$jobs && cmake --install build"
in_root 'test "$(command -v nimbrel)" = /usr/local/bin/nimbrel'
# The README's removal.
source .ci/readme_section.sh
removal=$(command_in "Install it" "xargs rm")
echo "$removal"
in_root "cd /src/first/nimbrel && $removal"
in_root '! find /usr/local -iname "nimbrel*" | grep .'

echo "== the .deb again: another folder, umask 0002, seconds later"
sleep 2
clone_in_root second/elsewhere 0002
logged_in_root second "cd /src/second/elsewhere/nimbrel && umask 0002 && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b"
second=$root/src/second/elsewhere
cmp "$first/$deb" "$second/$deb"
cmp "$first/$dbgsym" "$second/$dbgsym"
sha256sum "$first/$deb" "$second/$deb" "$first/$dbgsym" "$second/$dbgsym"
unmount_root

echo "== the Windows zip twice: two folders, two umasks, seconds apart"
build_zip() { # folder umask
  mkdir -p "$1"
  (umask "$2" && git clone -q "$source" "$1/nimbrel")
  (cd "$1/nimbrel" && umask "$2" && env -u SOURCE_DATE_EPOCH jobs="$jobs" bash -euo pipefail -c '
    cmake --preset windows -DNIMBREL_TESTS=OFF >/dev/null
    cmake --build --preset windows -j$jobs >/dev/null
    (cd build-windows && cpack >/dev/null)')
}
build_zip "$work/first" 0022
sleep 2
build_zip "$work/second/elsewhere" 0002
cmp "$work/first/nimbrel/build-windows/$zip" "$work/second/elsewhere/nimbrel/build-windows/$zip"
sha256sum "$work/first/nimbrel/build-windows/$zip" "$work/second/elsewhere/nimbrel/build-windows/$zip"
echo "== packages: all passed"
