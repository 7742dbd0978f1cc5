# Sourced by the scripts here: the project's version, as CMakeLists.txt's
# project() line gives it.
version=$(sed -n 's/^project(nimbrel VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project() line" >&2; exit 1; }
