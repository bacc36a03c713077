# bash completion for zentris-setup, zentris-machine and zentris-pack.
# The options and commands are read from the programs' own help (--help, and
# "reg /?" and "sc /?" for the verbs), so they stay what the programs take.

# The options and commands that `PROGRAM WORDS... --help` lists.
_zentris_help_words() {
    "$@" --help 2>/dev/null | awk '
        /^[A-Za-z][A-Za-z ]*:$/ { section = $0; next }
        /^[^ ]/ { section = "" }
        # Only the lines that begin an entry: a wrapped text goes on further in.
        section == "Options:" && /^  -/ {
            n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i]
        }
        (section == "Commands:" || section == "Entry points:" || section == "Checks:" || section == "Tables:") && /^  [a-z]/ { print $1 }'
}

# The verbs of reg (from "reg /?") or sc (from "sc /?"), in lower case.
_zentris_verbs() {
    local program=$1 command=$2
    if [[ $command == reg ]]; then
        # The words in capitals between "Operation  [" and "]".
        "$program" reg /? 2>/dev/null | awk '
            /Operation  \[/ { listing = 1 }
            listing {
                line = $0; gsub(/[][|]/, " ", line); n = split(line, words, " ")
                for (i = 1; i <= n; i++) if (words[i] ~ /^[A-Z]+$/) print tolower(words[i])
                if ($0 ~ /\]/) listing = 0
            }'
    else
        "$program" sc /? 2>/dev/null | sed -n 's/^ *\([a-z]*\)--.*/\1/p'
    fi
}

# The snapshots of the machine (`zentris-machine [--machine DIR] snapshot list`).
_zentris_snapshots() {
    "$@" snapshot list 2>/dev/null | awk '!/^No snapshots/ { print $1 }'
}

# The services of the machine, from `sc query`'s SERVICE_NAME lines.
_zentris_services() {
    "$@" sc query 2>/dev/null | sed -n 's/^SERVICE_NAME: //p'
}

# The setup libraries a bare name finds: beside the host, then in its library directory.
_zentris_libraries() {
    local host dir
    host=$(type -P "$1") || return
    for dir in "${host%/*}" "${host%/*}/../lib/zentris"; do
        for library in "$dir"/*.so; do
            [[ -e $library ]] && library=${library##*/} && echo "${library%.so}"
        done
    done
}

_zentris() {
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --machine | --machine-dir) COMPREPLY=($(compgen -d -- "$cur")); return 0 ;;
        --params | -o | --output) COMPREPLY=($(compgen -f -- "$cur")); return 0 ;;
        --context) return 0 ;;
    esac

    # The command words so far, without the options and their values.
    # The machine chosen on the command line, for the names it holds.
    local -a path=() machine=()
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --machine) machine=(--machine "${COMP_WORDS[i + 1]}") && ((i++)) ;;
            --machine-dir | --context | --params | -o | --output) ((i++)) ;;
            -*) ;;
            *) path+=("$word") ;;
        esac
    done

    # reg and sc keep the syntax of the Windows tools: their verbs, then files.
    if [[ $program == zentris-machine && ${path[0]} == sc ]] && ((${#path[@]} == 2)) &&
        [[ ${path[1],,} =~ ^(query|queryex|qc|start|stop|delete)$ ]]; then
        COMPREPLY=($(compgen -W "$(_zentris_services "$program" "${machine[@]}")" -- "$cur"))
        return 0
    fi
    local wants_snapshot=
    [[ ${path[0]} == snapshot && ${path[1]} =~ ^(restore|delete)$ && ${#path[@]} == 2 ]] && wants_snapshot=1
    [[ ${path[0]} == diff && $cur != -* && ${#path[@]} == 1 ]] && wants_snapshot=1
    if [[ $program == zentris-machine && $wants_snapshot ]]; then
        COMPREPLY=($(compgen -W "$(_zentris_snapshots "$program" "${machine[@]}")" -- "$cur"))
        return 0
    fi
    if [[ $program == zentris-machine && ${path[0]} =~ ^(reg|sc|attrib)$ ]]; then
        if ((${#path[@]} == 1)) && [[ ${path[0]} != attrib ]]; then
            COMPREPLY=($(compgen -W "$(_zentris_verbs "$program" "${path[0]}")" -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return 0
    fi
    if [[ $program == zentris-setup ]] && ((${#path[@]} == 1)) && [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -W "$(_zentris_libraries "$program")" -- "$cur") $(compgen -f -- "$cur"))
        return 0
    fi

    local words
    words=$(_zentris_help_words "$program" "${path[@]}")
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(grep -- '^-' <<<"$words")" -- "$cur"))
    elif grep -q -- '^[a-z]' <<<"$words"; then
        COMPREPLY=($(compgen -W "$(grep -- '^[a-z]' <<<"$words")" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return 0
}

complete -F _zentris zentris-setup zentris-machine zentris-pack
