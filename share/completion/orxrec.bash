# bash completion for orxrec

_orxrec() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'export import' -- "$cur"))
        fi
        return
    fi
    case ${COMP_WORDS[1]} in
        export)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--bom' -- "$cur"))
            else
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
            fi ;;
        import)
            compopt -o filenames 2>/dev/null
            if ((COMP_CWORD == 2)); then
                COMPREPLY=($(compgen -f -- "$cur"))
            else
                COMPREPLY=($(compgen -d -- "$cur"))
            fi ;;
    esac
}
complete -F _orxrec orxrec
