# bash completion for orxterm

_orxterm() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    # --name=value: one word, or three when "=" breaks words (as it does by default).
    if [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
    elif [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    case $prev in
        --sound) COMPREPLY=($(compgen -W 'auto pulse alsa none' -- "$cur")); return ;;
        --blink) COMPREPLY=($(compgen -W 'terminal soft' -- "$cur")); return ;;
        --display) COMPREPLY=($(compgen -W 'auto terminal window' -- "$cur")); return ;;
        --cell-width) COMPREPLY=($(compgen -W '8 9' -- "$cur")); return ;;
        --look) COMPREPLY=($(compgen -W 'vga crt green amber white' -- "$cur")); return ;;
        --look-option)
            COMPREPLY=($(compgen -W 'scanlines= mask= bloom= curvature= vignette= persistence= noise= flicker=
                brightness= contrast=' -- "$cur"))
            compopt -o nospace 2>/dev/null; return ;;
        --border) COMPREPLY=($(compgen -W 'screen black' -- "$cur")); return ;;
        --renderer) COMPREPLY=($(compgen -W 'auto software gl' -- "$cur")); return ;;
        --frame-rate) COMPREPLY=($(compgen -W '70 60 50 48 30 29.97 25 24 23.976' -- "$cur")); return ;;
        --alarm-hold) COMPREPLY=($(compgen -W 'key' -- "$cur")); return ;;
        --start-at) COMPREPLY=($(compgen -W 'Start Warning SubjectEntry' -- "$cur")); return ;;
        --wav | --record | --frame-log | --font | --show | --script | --control-ca | --control-cert | --control-key | \
        --control-password-file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur")); return ;;
        -C | --dir | --init | --pristine)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --dial-number | --lock-threshold | --input-code | --command-code | --pass-delay | --tempo | --seed | \
        --drm-device | --control)
            return ;;
    esac

    COMPREPLY=($(compgen -W '-C --dir --dial-number --lock-threshold --input-code --command-code
        --pass-delay --tempo --fast --sound --wav --blink --display --font --cell-width --fullscreen
        --crt --look --look-option --border --renderer --frame-rate --frame-log --drm-device --record --loop --pristine --script
        --script-any-key --autoplay --seed --start-at --show --no-show --print-show --alarm-hold --control
        --control-ca --control-cert --control-key --control-password-file --init -h --help --version' -- "$cur"))
}
complete -F _orxterm orxterm
