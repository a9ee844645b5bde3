# bash completion for dravel: its commands, each command's options, and the
# values those options take. Source it, or install it as
# /usr/share/bash-completion/completions/dravel.

_dravel()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'process preview demo --help --version' -- "$cur"))
        return 0
    fi

    # Each command's options with a value, and its flags.
    local valued flags
    case ${COMP_WORDS[1]} in
        process)
            valued='--keys --block --size --aspect --chroma --save-block --threads --plugin'
            flags='-q --quiet --help' ;;
        preview)
            valued='--keys --block --frame --sheet --size --aspect --plugin'
            flags='--plot -q --quiet --help' ;;
        demo)
            valued='--out --frames --threads --plugin'
            flags='-q --quiet --help' ;;
        *) return 0 ;;
    esac

    # The value of the option just before the cursor.
    case " $valued " in
        *" $prev "*)
            case $prev in
                --aspect) COMPREPLY=($(compgen -W '1 2 3 4' -- "$cur")) ;;
                --chroma) COMPREPLY=($(compgen -W '444' -- "$cur")) ;;
                --size) COMPREPLY=($(compgen -W '640x360 1280x720 1920x1080 3840x2160' -- "$cur")) ;;
                --out) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
                --frame | --frames | --sheet | --threads) ;;
                *) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
            esac
            return 0
            ;;
    esac

    if [[ $cur == -* ]]; then
        # Each option once: the tool refuses one given twice.
        local option word offered=()
        for option in $valued $flags; do
            for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
                [ "$word" = "$option" ] && continue 2
            done
            offered+=("$option")
        done
        COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
        return 0
    fi
    # demo takes no file names; process and preview take IN and OUT.
    if [ "${COMP_WORDS[1]}" != demo ]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}
complete -F _dravel dravel
