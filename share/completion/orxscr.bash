# bash completion for orxscr

_orxscr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'make show png render' -- "$cur"))
        fi
        return
    fi
    case ${COMP_WORDS[1]} in
        make | show | png)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur")) ;;
        render)
            case ${COMP_WORDS[COMP_CWORD - 1]} in
                --fps) COMPREPLY=($(compgen -W '70 60 50 48 30 29.97 25 24 23.976' -- "$cur")) ;;
                --size) COMPREPLY=($(compgen -W '1440x1080 720x400 1920x1080' -- "$cur")) ;;
                --cell-width) COMPREPLY=($(compgen -W '8 9' -- "$cur")) ;;
                --from | --to) ;;
                *)
                    if [[ $cur == -* ]]; then
                        COMPREPLY=($(compgen -W '--fps --size --from --to --font --cell-width --help' -- "$cur"))
                    else
                        compopt -o filenames 2>/dev/null
                        COMPREPLY=($(compgen -f -- "$cur"))
                    fi ;;
            esac ;;
    esac
}
complete -F _orxscr orxscr
