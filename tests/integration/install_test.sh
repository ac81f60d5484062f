#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what lands there: the
# program, which runs, and the manual page, which formats without warnings.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/flipwise-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/flipwise" ] || { echo "FAILED: no bin/flipwise"; exit 1; }
[ -f "$prefix/share/man/man1/flipwise.1" ] || { echo "FAILED: no share/man/man1/flipwise.1"; exit 1; }
"$prefix/bin/flipwise" -? 2>&1 | head -n 1 | grep -q '^Flipwise Version 1.0.8 $' ||
  { echo "FAILED: the installed program does not run"; exit 1; }
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/flipwise.1" 2>&1)
  [ -z "$warnings" ] || { echo "FAILED: the manual page has warnings:"; echo "$warnings"; exit 1; }
fi
echo "installed bin/flipwise and share/man/man1/flipwise.1"
