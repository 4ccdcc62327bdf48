# bash completion for orxscr

_orxscr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'make show png edit' -- "$cur"))
        fi
        return
    fi
    case ${COMP_WORDS[1]} in
        make | show | png)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur")) ;;
        edit)
            if [[ ${COMP_WORDS[COMP_CWORD - 1]} == --display ]]; then
                COMPREPLY=($(compgen -W 'auto terminal window' -- "$cur"))
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--display --font' -- "$cur"))
            else
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
            fi ;;
    esac
}
complete -F _orxscr orxscr
