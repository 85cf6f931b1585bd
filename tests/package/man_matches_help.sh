# reelcaster-cli's man page and its --help agree: the same usage lines (letter for letter,
# once the page's font changes and escapes are read), so the same commands and options,
# and the same exit codes.
set -euo pipefail
cli="$1"; page="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
"$cli" --help > "$work/help"
# The usage lines of --help, without the help line's comment.
sed -n 's/^  \(reelcaster-cli .*\)$/\1/p' "$work/help" | sed 's/ *#.*$//' | sort > "$work/help.usage"
# The page's SYNOPSIS block, as man would print it.
sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' "$page" | grep -v '^\.' |
  sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' | sort > "$work/page.usage"
[ -s "$work/help.usage" ] || { echo "FAILED: no usage lines in --help"; exit 1; }
diff -u "$work/help.usage" "$work/page.usage" || { echo "FAILED: usage lines differ (--help, man page)"; exit 1; }
# Every option of the usage lines has its own entry under OPTIONS.
grep -o -- '--[a-z-]*' "$work/help.usage" | sort -u > "$work/help.options"
sed -n '/^\.SH OPTIONS/,/^\.SH/p' "$page" | sed -n 's/^\.BI\? \\-\\-\([a-z\\-]*\).*/--\1/p' |
  sed 's/\\-/-/g' | sort -u > "$work/page.options"
diff -u "$work/help.options" "$work/page.options" || { echo "FAILED: options differ (usage lines, OPTIONS)"; exit 1; }
# The exit codes: each code and its meaning.
sed -n 's/^  \([0-9]\)  \(.*\)$/\1 \2/p' "$work/help" > "$work/help.codes"
sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' "$page" | awk '/^\.B [0-9]/{c=$2; next} c!=""{print c " " $0; c=""}' > "$work/page.codes"
diff -u "$work/help.codes" "$work/page.codes" || { echo "FAILED: exit codes differ"; exit 1; }
echo "$(wc -l < "$work/help.usage") usage lines, $(wc -l < "$work/help.options") options, $(wc -l < "$work/help.codes") exit codes agree"
