# Sourced by the other scripts: goes to the project's root and names the step that fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

die() {
  echo "error: $*" >&2
  exit 1
}

# step TITLE COMMAND...
# The command runs in a subshell and outside any condition, where `set -e` would be ignored.
step() {
  local title=$1 status
  shift
  echo "== $title"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  [ "$status" -eq 0 ] || die "step '$title' failed with status $status; its output is above"
}

# quietly COMMAND...: shows the command's output only when it fails.
quietly() {
  local output
  output=$("$@" 2>&1) || { echo "$output" >&2; return 1; }
}

# build PRESET [TARGET...]
build() {
  local preset=$1
  shift
  [ -f "build/$preset/build.ninja" ] || quietly cmake --preset "$preset"
  cmake --build --preset "$preset" ${1:+--target "$@"}
}

# Keeps Wine running until the script ends. Needs the windows build.
start_wine() {
  trap '"$root/scripts/wine" --stop' EXIT
  step "Start Wine" scripts/wine --start
}
