#!/usr/bin/env bash
# Runs the bash completion on a few words as bash's own `complete` would:
# file names, the -s forms with the queues lpstat lists (a stand-in here),
# and the code pages of -x. Usage: completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(readlink -f "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/flipwise-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/lpstat" <<'LPSTAT'
#!/bin/sh
[ "$1" = -e ] && printf 'Laser_2\nlabel\nInkjet\n'
LPSTAT
chmod 0755 "$work/bin/lpstat"
cd "$work"
touch report.txt readme.md
PATH=$work/bin:$PATH
source "$completion"
[ "$(complete -p flipwise)" = "complete -F _flipwise flipwise" ] || { echo "FAILED: not registered"; exit 1; }

failed=0
expect() {  # expect WORD CANDIDATES...
  local word=$1
  shift
  COMP_WORDS=(flipwise -c "$word")
  COMP_CWORD=2
  COMPREPLY=()
  _flipwise || true  # compopt fails outside a real completion
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  local want
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAILED: '$word' gives '$got', not '$want'"
    failed=1
  fi
}

expect re report.txt readme.md
expect rep report.txt
expect -spL -spLaser_2
expect -spl -splabel
expect -sp -spLaser_2 -splabel -spInkjet
expect -sfrep -sfreport.txt
expect -s -sf -sp -ss
expect -xcp8 -xcp850 -xcp852 -xcp858
expect -xl -xlatin1 -xlatin9
expect -mp -mpdf
expect -zle -zletter -zlegal -zletterl -zlegall
expect -za4 -za4 -za4l
expect --v --version
expect --cal --calibrate
expect --on --one-flip
expect --tw --two-up
expect --bo --booklet
expect --calibrate=L --calibrate=Laser_2
expect --stack=up,l --stack=up,last --stack=up,last,turned
expect -n -n
[ "$failed" -eq 0 ] || exit 1
echo "completes file names, queues after -sp, files after -sf and code pages after -x, queues after --calibrate="
