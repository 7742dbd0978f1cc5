# A bare Debian root for the CI scripts, sourced by them: debootstrap's
# minbase variant of a release, from the mirror that this machine's apt
# uses, with /proc and /dev bound; a command runs there as a login would,
# with nothing of this machine's environment.
#
#   make_root RELEASE FOLDER   makes FOLDER/root, sets $root, and takes it
#                              down again when the script ends
#   in_root COMMAND            runs COMMAND in the root
#   logged_in_root NAME COMMAND  the same, its output in FOLDER/NAME.log,
#                              whose end shows if it fails
#   clone_in_root FOLDER UMASK  a fresh clone of the commit checked out
#                              in $source, as /src/FOLDER/nimbrel, under
#                              UMASK
#
# The root is made from a tarball of its packages, kept in
# /var/cache/nimbrel-ci, outside the clone, for the next run; one older
# than a week is made again.

root_cache=/var/cache/nimbrel-ci

# The Debian archive that apt here uses, by its sources' first address
# that ends in /debian; deb.debian.org where there is none.
debian_mirror() {
  local address
  address=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v '^ *#' |
            grep -Eo '(https?|file)://[^ ]*/debian/?( |$)' | head -n 1 || true)
  address=${address%% }
  echo "${address:-http://deb.debian.org/debian}"
}

make_root() { # release folder
  local release=$1 tarball=$root_cache/$1-minbase.tgz mirror
  mirror=$(debian_mirror)
  root_work=$2
  root=$root_work/root
  mkdir -p "$root_cache" "$root"
  if [ -z "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    # Made beside and moved into place, so that a run beside this one never
    # takes half a tarball.
    local new=$root_cache/$release-minbase.$$.tgz
    debootstrap --variant=minbase --make-tarball="$new" "$release" "$root_work/download" \
      "$mirror" >"$root_work/debootstrap.log" 2>&1 ||
      { tail -20 "$root_work/debootstrap.log"; rm -f "$new"; return 1; }
    mv "$new" "$tarball"
    rm -rf "$root_work/download"
  fi
  debootstrap --variant=minbase --unpack-tarball="$tarball" "$release" "$root" "$mirror" \
    >"$root_work/debootstrap.log" 2>&1 ||
    { tail -20 "$root_work/debootstrap.log"; return 1; }
  trap 'if unmount_root; then rm -rf --one-file-system "$root_work"; else echo "left $root_work: still mounted" >&2; fi' EXIT
  mount --bind /proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  in_root 'apt-get update -q' >/dev/null
}

unmount_root() {
  local failed=0 mount
  for mount in dev/pts dev proc; do
    if mountpoint -q "$root/$mount"; then
      umount "$root/$mount" || failed=1
    fi
  done
  return $failed
}

in_root() { # command
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$1"
}

logged_in_root() { # name command
  in_root "$2" >"$root_work/$1.log" 2>&1 || { tail -40 "$root_work/$1.log"; echo "== failed: see above" >&2; return 1; }
}

clone_in_root() { # folder umask
  mkdir -p "$root/src/$1"
  (umask "$2" && git clone -q "$source" "$root/src/$1/nimbrel")
}
