#!/usr/bin/env bash
# The README's steps, as it gives them and in its order, in a bare Debian
# root (13, trixie, unless RELEASE names another: bookworm for 12): "Get
# the source", whose clone takes the commit checked out here; "Try it" with
# only what it installs, which must print what the README shows; "Test it",
# whose run must pass whole, and its command that shows the skips' reasons.
#
# usage: .ci/readme.sh [RELEASE]
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
release=${1:-trixie}
source .ci/root.sh

source .ci/readme_section.sh

source_install=$(command_in "Get the source" "apt-get install")
source_clone=$(command_in "Get the source" "git clone REPOSITORY")
try_install=$(section "Try it" | grep -o '`apt-get install -y [^`]*`' | head -n 1 | tr -d '`')
try_command=$(command_in "Try it" "cmake -S")
test_install=$(command_in "Test it" "apt-get install")
test_command=$(command_in "Test it" "cmake -S")
test_reasons=$(command_in "Test it" "grep")
# What "Try it" says the tool prints: the code after "The tool prints".
try_prints=$(section "Try it" | awk '/^The tool prints$/ { on = 1; next }
  on && /^    / { print substr($0, 5); got = 1; next } on && got { exit }')
for part in source_install source_clone try_install try_command test_install test_command \
            test_reasons try_prints; do
  [ -n "${!part}" ] || { echo "no $part in the README" >&2; exit 1; }
  printf '%s: %s\n' "$part" "${!part}"
done

work=$(mktemp -d)
echo "== a bare Debian $release root"
make_root "$release" "$work"
# The repository the clone takes, as the commit checked out here.
git clone -q --bare "$source" "$root/src/origin.git"

echo "== Get the source"
logged_in_root source "umask 0022 && mkdir -p /src/readme && cd /src/readme && $source_install &&
  ${source_clone/REPOSITORY//src/origin.git}"
test "$(git -C "$root/src/readme/nimbrel" rev-parse HEAD)" = "$(git rev-parse HEAD)"

echo "== Try it"
logged_in_root try "cd /src/readme/nimbrel && $try_install && $try_command"
diff <(printf '%s\n' "$try_prints") <(tail -n "$(printf '%s\n' "$try_prints" | wc -l)" "$work/try.log")

echo "== Test it"
logged_in_root test "cd /src/readme/nimbrel && $test_install && $test_command"
grep -E '^100% tests passed, 0 tests failed out of [0-9]+$' "$work/test.log"
sed -n '/^The following tests did not run:$/,$p' "$work/test.log"
echo "== the skips' reasons"
in_root "cd /src/readme/nimbrel && $test_reasons"
echo "== the README's commands: passed on $release"
