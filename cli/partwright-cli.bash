# bash completion for partwright-cli: its commands, each command's options,
# and the files that fit: any file for split (or -, standard input), main
# files for join, check and repair.

_partwright_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' options_ended='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --) [[ -n $command ]] && options_ended=1 ;;
        split | join | check | repair) [[ -z $command ]] && command=${COMP_WORDS[i]} ;;
        esac
    done

    COMPREPLY=()
    local IFS=$'\n'
    if [[ -z $command ]]; then
        ((COMP_CWORD > 1)) && return # after --help or --version
        COMPREPLY=($(compgen -W $'split\njoin\ncheck\nrepair\n--help\n--version' -- "$cur"))
        return
    fi

    local options
    case $command in
    split) options=$'-\n--size\n--parts\n--output-dir\n--checksums\n--recovery\n--force\n--sync\n--quiet\n--verbose\n--help\n--version\n--' ;;
    join) options=$'--output-dir\n--stdout\n--force\n--quiet\n--verbose\n--help\n--version\n--' ;;
    check) options=$'--quiet\n--help\n--version\n--' ;;
    repair) options=$'--quiet\n--verbose\n--help\n--version\n--' ;;
    esac

    if [[ -z $options_ended ]]; then
        case $prev in
        -s | --size | -p | --parts | --recovery) return ;; # a number: nothing to offer
        -C | --output-dir)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
            return
        fi
    fi

    compopt -o filenames 2>/dev/null
    if [[ $command == split ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        # Main files, and folders to look in for them.
        COMPREPLY=($(compgen -f -X '!*.fsm' -- "$cur") $(compgen -d -- "$cur"))
    fi
}

complete -F _partwright_cli partwright-cli
