#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what lands there: the
# program, which runs, and the gzipped manual page, which formats without
# warnings and is the one man finds. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
command -v groff >/dev/null && command -v man >/dev/null ||
  { echo "skipped: groff or man is not installed (packages groff-base man-db; ./scripts/setup)"; exit 77; }
prefix=$(mktemp -d "${TMPDIR:-/tmp}/flipwise-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
page=$prefix/share/man/man1/flipwise.1.gz
[ -x "$prefix/bin/flipwise" ] || { echo "FAILED: no bin/flipwise"; exit 1; }
[ -f "$page" ] || { echo "FAILED: no share/man/man1/flipwise.1.gz"; exit 1; }
version=$("$prefix/bin/flipwise" --version | head -n 1)
"$prefix/bin/flipwise" -? 2>&1 | head -n 1 | grep -qx "Flipwise Version ${version#flipwise } " ||
  { echo "FAILED: the installed program does not run, or --version and the help differ"; exit 1; }
warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "FAILED: the manual page has warnings:"; echo "$warnings"; exit 1; }
[ -f "$prefix/share/bash-completion/completions/flipwise" ] ||
  { echo "FAILED: no share/bash-completion/completions/flipwise"; exit 1; }
for doc in copyright changelog.gz; do
  [ -f "$prefix/share/doc/flipwise/$doc" ] || { echo "FAILED: no share/doc/flipwise/$doc"; exit 1; }
done
found=$(MANPATH=$prefix/share/man man -w flipwise)
[ "$found" = "$page" ] || { echo "FAILED: man finds '$found', not $page"; exit 1; }
echo "installed bin/flipwise ($version) and share/man/man1/flipwise.1.gz, which man finds"
