#!/usr/bin/env bash
# The set-up's package detection, run against stand-ins for every tool it
# calls: only the stand-ins and a few basic commands are on PATH, so the real
# package tools are out of reach.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the script in a repository of its own, so the JavaScript step
# sees this test's lockfile, not the checkout's node_modules.
mkdir -p "$work/repo/scripts"
cp "$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup" "$work/repo/scripts/setup"
echo '{"lockfileVersion": 3}' >"$work/repo/package-lock.json"
setup=$work/repo/scripts/setup
failures=0
passed=0
debian=18.20.4+dfsg-1~deb12u3

check() {  # check NAME CONDITION-TEXT COMMAND...
  local name=$1 what=$2; shift 2
  if "$@"; then passed=$((passed + 1)); else
    failures=$((failures + 1)); echo "FAIL: $name: $what"; echo "--- output:"; cat "$work/out"; echo "--- calls:"; cat "$work/calls" 2>/dev/null
  fi
}

# make_tools STATE CANDIDATE: stand-ins reading STATE, a file of
# "package status version" lines (status installed, config-files, or
# unknown: dpkg-query then exits 1 as the real one does for a package it has
# never heard of); a package absent from it is installed.
make_tools() {
  local bin=$work/bin
  rm -rf "$bin" "$work/calls"; mkdir -p "$bin"
  for t in bash awk mktemp tail rm cat grep head mkdir; do ln -s "$(command -v $t)" "$bin/$t"; done
  cat >"$bin/dpkg-query" <<STUB
#!$(command -v bash)
pkg=\${!#}
line=\$(grep "^\$pkg " "$1" 2>/dev/null | head -n 1)
[ -n "\$line" ] || line="\$pkg installed 1"
set -- \$line
case "\$2" in
  installed) echo "install ok installed \$3" ;;
  config-files) echo "deinstall ok config-files \$3" ;;
  unknown) echo "dpkg-query: no packages found matching \$pkg" >&2; exit 1 ;;
  *) echo "unknown ok not-installed " ;;
esac
STUB
  cat >"$bin/apt-get" <<STUB
#!$(command -v bash)
echo "apt-get \$*" >>"$work/calls"
STUB
  cat >"$bin/apt-cache" <<STUB
#!$(command -v bash)
echo "apt-cache \$*" >>"$work/calls"
printf '%s:\n  Installed: (none)\n  Candidate: %s\n' "\${!#}" "$2"
STUB
  cat >"$bin/sudo" <<STUB
#!$(command -v bash)
echo "sudo \$1" >>"$work/calls"
exec "\$@"
STUB
  cat >"$bin/id" <<STUB
#!$(command -v bash)
echo 1000
STUB
  cat >"$bin/node" <<STUB
#!$(command -v bash)
echo v18.20.4
STUB
  cat >"$bin/npm" <<STUB
#!$(command -v bash)
echo "npm \$*" >>"$work/calls"
mkdir -p node_modules
STUB
  chmod +x "$bin"/*
}

run_setup() { PATH=$work/bin "$setup" >"$work/out" 2>&1; echo $? >"$work/rc"; }
has_call() { grep -q -- "$1" "$work/calls" 2>/dev/null; }
installs() { grep '^apt-get install' "$work/calls" 2>/dev/null | grep -q -- " $1\( \|$\)"; }

# 1. A fresh machine: libuv1-dev and libnode-dev unknown to dpkg-query,
#    ccache known but not installed, another build of nodejs in place.
state=$work/state1
cat >"$state" <<STATE
libuv1-dev unknown
libnode-dev unknown
ccache config-files 4.8
nodejs installed 20.20.2-1other
STATE
make_tools "$state" "$debian"
run_setup
check fresh "exits 0" test "$(cat "$work/rc")" = 0
check fresh "installs the unknown package" installs libuv1-dev
check fresh "installs the known, not installed package" installs ccache
check fresh "pins nodejs to Debian's version" installs "nodejs=$debian"
check fresh "pins libnode-dev to Debian's version" installs "libnode-dev=$debian"
check fresh "leaves installed packages alone" bash -c "! grep '^apt-get install' '$work/calls' | grep -q ' cmake '"
check fresh "updates the lists first" bash -c "head -n 3 '$work/calls' | grep -q 'apt-get update'"
check fresh "goes through sudo when not root" has_call "sudo apt-get"
check fresh "says what it replaces" grep -q "replacing nodejs 20.20.2-1other" "$work/out"

# 2. Every package in place: the JavaScript dependencies are installed once
#    for a lockfile, then nothing is called until the lockfile changes.
state=$work/state2
printf 'nodejs installed %s\nlibnode-dev installed %s\n' "$debian" "$debian" >"$state"
make_tools "$state" "$debian"
rm -rf "$work/repo/node_modules"
run_setup
check npm "exits 0" test "$(cat "$work/rc")" = 0
check npm "installs the lockfile's packages" bash -c "test \"\$(cat '$work/calls')\" = 'npm ci --no-audit --no-fund --loglevel=error'"
make_tools "$state" "$debian"
run_setup
check ready "exits 0" test "$(cat "$work/rc")" = 0
check ready "calls no package tool" bash -c "! test -s '$work/calls'"
echo '{"lockfileVersion": 3, "changed": true}' >"$work/repo/package-lock.json"
make_tools "$state" "$debian"
run_setup
check relock "installs again after a lockfile change" has_call "npm ci"

# 3. libnode-dev not in the package lists: a loud failure with the reason.
make_tools "$work/state1" "(none)"
run_setup
check unavailable "exits non-zero" test "$(cat "$work/rc")" != 0
check unavailable "says why" grep -q "libnode-dev is not available" "$work/out"
check unavailable "installs nothing" bash -c "! grep -q '^apt-get install' '$work/calls'"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
