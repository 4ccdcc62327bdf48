# bash completion for orxscr

_orxscr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'make show png edit' -- "$cur"))
        fi
        return
    fi
    local options=
    case ${COMP_WORDS[1]} in
        make)
            if [[ $prev == --background ]]; then
                COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15' -- "$cur"))
                return
            fi
            options='--background --no-blink' ;;
        show) options='--no-wait' ;;
        png)
            case $prev in
                --look) COMPREPLY=($(compgen -W 'vga crt green amber white' -- "$cur")); return ;;
                --look-option | --size) return ;;
            esac
            options='--look --look-option --size' ;;
        edit)
            if [[ $prev == --display ]]; then
                COMPREPLY=($(compgen -W 'auto terminal window' -- "$cur"))
                return
            fi
            options='--display --font' ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _orxscr orxscr
