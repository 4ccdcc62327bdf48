# zsh -f complete-in-zsh.zsh FPATH-DIR 'LINE'...: types each LINE into an interactive zsh on a
# pseudo-terminal, presses Tab, and prints every match the completion offers as HIT:match, then END.
# The matches are caught by a compadd that also prints them; a widget prints a mark after the
# completion, so that the next line is typed only once it is done.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT=; fpath=($1 \$fpath); autoload -U compinit; compinit -u -D"
zpty -w z 'compadd () { local -a hits; builtin compadd -O hits "$@"; (( $#hits )) && print -rl -- "HIT:"${^hits}; builtin compadd "$@" }'
zpty -w z 'complete-and-mark () { zle complete-word; print -r -- "END""MARK" }; zle -N complete-and-mark; bindkey "^I" complete-and-mark'
shift
local words line
for words in "$@"; do
  zpty -w -n z "$words"$'\t'
  while zpty -r z line; do
    [[ $line == *HIT:* && $line != *hits* ]] && print -r -- "HIT:${${line#*HIT:}%%$'\r'*}"
    [[ $line == *ENDMARK* ]] && break
  done
  print END
  zpty -w -n z $'\C-e\C-u'
done
zpty -d z
