# Prints the drive letters that the profile of a vek program maps, one "X:" a
# line in alphabetical order, for the shell completions, which embed this text
# and run it with sh. The profile is found as the program finds it: vek.ini
# beside the real program file, else $XDG_CONFIG_HOME/vek/vek.ini (default
# $HOME/.config), else vek/vek.ini in each absolute directory of
# $XDG_CONFIG_DIRS (default /etc/xdg). A profile that maps no letter prints
# C:, the root file system, which is always the first drive found.
#   $1  the program as typed on the command line
set -f
program=$1
case $program in
*/*) ;;
*) program=$(command -v -- "$program") || exit 0 ;;
esac
program=$(readlink -f -- "$program" 2>/dev/null) || exit 0
set -- "${program%/*}/vek.ini"
config=${XDG_CONFIG_HOME:-}
case $config in
/*) ;;
*) config=${HOME:+$HOME/.config} ;;
esac
[ -n "$config" ] && set -- "$@" "$config/vek/vek.ini"
old_ifs=$IFS
IFS=:
for dir in ${XDG_CONFIG_DIRS:-/etc/xdg}; do
    case $dir in
    /*) set -- "$@" "$dir/vek/vek.ini" ;;
    esac
done
IFS=$old_ifs
profile=
for place in "$@"; do
    if [ -e "$place" ] && [ ! -d "$place" ]; then
        profile=$place
        break
    fi
done
[ -n "$profile" ] || { echo C:; exit 0; }
# The profile reader's rules: carriage returns dropped, Ctrl-Z ends the file,
# lines read in pieces of 255 bytes, the first [drives] section (name in any
# case) up to the next header, the first line of each one-letter key, quotes
# stripped, an empty or NULL value maps nothing.
LC_ALL=C awk '
function strip_quotes(value,   text, quote, i) {
    text = value
    sub(/^[ \t\v\f]+/, "", text)
    quote = substr(text, 1, 1)
    if (quote != "\"" && quote != "'\''") return value
    for (i = length(text); i > 1; i--)
        if (substr(text, i, 1) == quote) return substr(text, 2, i - 2)
    return value
}
function piece(line,   text, close_at, equals, key, value) {
    text = line
    sub(/^[ \t\v\f]+/, "", text)
    if (substr(text, 1, 1) == "[" && (close_at = index(substr(text, 2), "]")) > 0) {
        if (in_drives) done = 1
        else if (toupper(substr(text, 2, close_at - 1)) == "DRIVES") in_drives = 1
        return
    }
    if (!in_drives || substr(line, 1, 1) == ";" || (equals = index(line, "=")) == 0) return
    key = toupper(substr(line, 1, equals - 1))
    if (key !~ /^[A-Z]$/ || key in seen) return
    seen[key] = 1
    value = strip_quotes(substr(line, equals + 1))
    if (value != "" && toupper(value) != "NULL") mapped[key] = 1
}
BEGIN { cr = sprintf("%c", 13); ctrl_z = sprintf("%c", 26) }
{
    line = $0
    gsub(cr, "", line)
    stop = index(line, ctrl_z)
    if (stop) line = substr(line, 1, stop - 1)
    do {
        piece(substr(line, 1, 255))
        line = substr(line, 256)
    } while (line != "" && !done)
    if (stop || done) exit
}
END {
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for (i = 1; i <= 26; i++)
        if (substr(letters, i, 1) in mapped) { print substr(letters, i, 1) ":"; any = 1 }
    if (!any) print "C:"
}' "$profile"
