#!/usr/bin/env bash
# vardexctl's bash completion: it completes subcommands, options and field names, and offers for
# each subcommand exactly the options that subcommand's --help lists. bash-completion's helpers are
# stood in for, so the test needs only bash.
# Usage: ctl_completion.sh COMPLETION-FILE VARDEXCTL
set -euo pipefail
completion=$1
program=$2

_init_completion() {
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]:-}
}
_filedir() { COMPREPLY=(FILES); }
# shellcheck source=/dev/null
source "$completion"

complete_line() { # the words; the last is completed
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _vardexctl
    echo "${COMPREPLY[*]}"
}

fail=0
expect() { # expected, words...
    local expected=$1
    shift
    local got
    got=$(complete_line "$@")
    if [ "$got" != "$expected" ]; then
        echo "completing '$*': expected '$expected', got '$got'"
        fail=1
    fi
}

expect "read" vardexctl re
expect "compare" vardexctl com
expect "--all" vardexctl compare p.json --al
expect "FILES" vardexctl compare ""
expect "FILES" vardexctl read -o ""
expect "apply" vardexctl ap
expect "FILES" vardexctl apply ""
expect "FILES" vardexctl bench p.json --reports ""
expect "--dry-run" vardexctl apply p.json --dr
expect "NAME CODE PIN" vardexctl apply p.json --individual ""
expect "NAME,CODE" vardexctl apply p.json --individual NAME,C
expect "NAME CODE" vardexctl bench p.json --individual ""
expect "INP4CON ACDPRINT" vardexctl bench p.json --opt-in ""
expect "answer quiet" vardexctl apply p.json --pace ""
expect "TIME,NUMBER1" vardexctl bench p.json --skip TIME,NUMBER1
expect "units list show diff export" vardexctl history ""
expect "postgresql://" vardexctl bench p.json --database p

for subcommand in ports read status send compare apply bench history; do
    documented=$("$program" "$subcommand" --help | grep -oE '^  (-[a-z], )?--?[a-z-]+' |
                 sed 's/,//' | tr -s ' ' '\n' | grep . | sort | tr '\n' ' ')
    offered=$(complete_line vardexctl "$subcommand" - | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
    if [ "$documented" != "$offered" ]; then
        echo "$subcommand: --help lists '$documented', the completion offers '$offered'"
        fail=1
    fi
done
exit $fail
