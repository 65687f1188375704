#!/bin/bash
# The bash completion run as bash runs it: the function that `complete`
# registered for partwright-cli, called with the words of a command line.
set -u
script=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch backup.tar backup.tar.fsm backup.tar.1.fss 'two words.fsm' notes.txt
mkdir sets

failures=0
# expect "LINE" "EXPECTED": the words of LINE, the last one being completed
# ("" for a new word), and the sorted replies, one per line.
expect() {
    local line=$1 expected=$2
    local got
    got=$(bash --norc --noprofile -c '
        source "$1" || exit 1
        function=$(complete -p partwright-cli | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
        [[ -n $function ]] || { echo "no completion for partwright-cli"; exit 1; }
        eval "COMP_WORDS=($2)"
        [[ $2 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$2
        COMP_POINT=${#COMP_LINE}
        "$function" partwright-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$script" "$line")
    if [[ $got != "$expected" ]]; then
        printf 'FAIL: "%s"\n  expected: %s\n  got:      %s\n' "$line" \
            "$(echo "$expected" | paste -sd '|')" "$(echo "$got" | paste -sd '|')"
        failures=$((failures + 1))
    fi
}

expect 'partwright-cli ' $'--help\n--version\ncheck\njoin\nrepair\nsplit'
expect 'partwright-cli j' 'join'
expect 'partwright-cli split --s' $'--size\n--sync'
# "-" stands for standard input, and the set's name after it is a file's.
expect 'partwright-cli split -' \
    $'-\n--\n--checksums\n--force\n--help\n--output-dir\n--parts\n--quiet\n--recovery\n--size\n--sync\n--verbose\n--version'
expect 'partwright-cli join --' $'--\n--force\n--help\n--output-dir\n--quiet\n--stdout\n--verbose\n--version'
expect 'partwright-cli check -' $'--\n--help\n--quiet\n--version'
expect 'partwright-cli join --v' $'--verbose\n--version'
expect 'partwright-cli split --size ' ''
expect 'partwright-cli split --parts ' ''
expect 'partwright-cli split -C ' 'sets'
expect 'partwright-cli join --output-dir s' 'sets'
expect 'partwright-cli split no' 'notes.txt'
expect 'partwright-cli split b' $'backup.tar\nbackup.tar.1.fss\nbackup.tar.fsm'
expect 'partwright-cli split - b' $'backup.tar\nbackup.tar.1.fss\nbackup.tar.fsm'
expect 'partwright-cli join ' $'backup.tar.fsm\nsets\ntwo words.fsm'
expect 'partwright-cli check t' 'two words.fsm'
expect 'partwright-cli repair -' $'--\n--help\n--quiet\n--verbose\n--version'
expect 'partwright-cli repair t' 'two words.fsm'
expect 'partwright-cli join -q b' 'backup.tar.fsm'
expect 'partwright-cli join -- ' $'backup.tar.fsm\nsets\ntwo words.fsm'
expect 'partwright-cli split -- -' ''
expect 'partwright-cli --help ' ''

if ((failures > 0)); then
    echo "$failures completion cases failed"
    exit 1
fi
echo "all completion cases passed"
