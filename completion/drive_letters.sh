# Prints the drive letters that the profile of a vek program maps, one "X:" a
# line in alphabetical order, for the shell completions, which embed this text
# and run it with sh. The profile is found as the program finds it: vek.ini
# beside the real program file, else $XDG_CONFIG_HOME/vek/vek.ini (default
# $HOME/.config), else vek/vek.ini in each absolute directory of
# $XDG_CONFIG_DIRS (default /etc/xdg). Without a profile, or with one that maps
# no letter, the letters are those vek gives the mount table.
#   $1  the program as typed on the command line
set -f
program=$1

# The mount table's letters, by vek's rules: a mount whose type vek knows and
# whose mount point is a directory; of a mount point listed twice the last
# (visible) mount; "/" first as C:, the others in the byte order of their
# mount points as D: to Y:, a second mount of the same device and root passed over.
mount_letters() {
    LC_ALL=C awk '
function decode(text,   out, i, c) {
    out = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "\\" && substr(text, i + 1, 3) ~ /^[0-7][0-7][0-7]$/) {
            out = out sprintf("%c", substr(text, i + 1, 1) * 64 + substr(text, i + 2, 1) * 8 + substr(text, i + 3, 1))
            i += 3
        } else {
            out = out c
        }
    }
    return out
}
function before(a, b) {
    if (a == "/" || b == "/") return a == "/" && b != "/"
    return a < b
}
function quoted(text) {
    gsub(/\047/, "\047\\\047\047", text)
    return "\047" text "\047"
}
BEGIN {
    split("vfat msdos exfat ext2 ext3 ext4 xfs btrfs zfs f2fs jfs reiserfs ntfs ntfs3 fuseblk overlay bcachefs nilfs2 hfsplus nfs nfs4 cifs smb3 smbfs 9p afs ceph glusterfs fuse.sshfs davfs iso9660 udf", names, " ")
    for (i in names) known[names[i]] = 1
}
{
    if (NF < 8 || $3 !~ /:/ || $4 !~ /^\// || $5 !~ /^\//) next
    for (f = 7; f <= NF && $f != "-"; f++) ;
    if (f >= NF) next
    point = decode($5)
    if (!(point in slot)) { slot[point] = ++count; at[count] = point }
    n = slot[point]
    type[n] = $(f + 1); device[n] = $3; root[n] = decode($4)
}
END {
    for (i = 1; i <= count; i++) {
        if (!(type[i] in known)) continue
        for (j = ++kept; j > 1 && before(at[i], at[order[j - 1]]); j--) order[j] = order[j - 1]
        order[j] = i
    }
    next_letter = 3
    for (k = 1; k <= kept; k++) {
        i = order[k]
        if (system("test -d " quoted(at[i])) != 0) continue
        if ((device[i] SUBSEP root[i]) in seen) continue
        seen[device[i] SUBSEP root[i]] = 1
        if (at[i] == "/") print "C:"
        else if (++next_letter <= 25) letter[next_letter] = 1
    }
    for (l = 4; l <= 25; l++) if (l in letter) print substr("ABCDEFGHIJKLMNOPQRSTUVWXY", l, 1) ":"
}' /proc/self/mountinfo
}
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
[ -n "$profile" ] || { mount_letters; exit 0; }
# The profile reader's rules: carriage returns dropped, Ctrl-Z ends the file,
# lines read in pieces of 255 bytes, the first [drives] section (name in any
# case) up to the next header, the first line of each one-letter key, quotes
# stripped, an empty or NULL value maps nothing.
letters=$(LC_ALL=C awk '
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
        if (substr(letters, i, 1) in mapped) print substr(letters, i, 1) ":"
}' "$profile")
if [ -n "$letters" ]; then printf '%s\n' "$letters"; else mount_letters; fi
