# bash completion for orxscr

_orxscr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'make show png edit render' -- "$cur"))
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
        render)
            case $prev in
                --fps) COMPREPLY=($(compgen -W '70 60 50 48 30 29.97 25 24 23.976' -- "$cur")); return ;;
                --size) COMPREPLY=($(compgen -W '1440x1080 720x400 1920x1080' -- "$cur")); return ;;
                --cell-width) COMPREPLY=($(compgen -W '8 9' -- "$cur")); return ;;
                --look) COMPREPLY=($(compgen -W 'vga crt green amber white' -- "$cur")); return ;;
                --from | --to | --look-option | --seed) return ;;
            esac
            options='--fps --size --from --to --look --look-option --seed --font --cell-width --help' ;;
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
