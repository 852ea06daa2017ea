#!/usr/bin/env bash
# The installed documentation keeps up with the program: every command-line option and every
# key of the [OPTION], [OPTION1] and [OPTION2] sections in the settings table appears in each man
# page (English, Japanese) and each installed guide, and so do the editor's key and the
# features named below. Run by CTest (so by ./test); exit status 1 with what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

docs=(packaging/man/ravivar.1 packaging/man/ja/ravivar.1 docs/user-readme.md docs/user-readme.ja.md)

# The long names of the parser's options, as --name.
options=$(perl -0777 -ne \
    'while (/QCommandLineOption\s+\w+\s*\{\s*(?:\{\s*u"\w"_s,\s*)?u"([a-z][a-z-]+)"_s/g) { print "--$1\n" }' \
    src/app/commandline.cpp | sort -u)
# The keys of the option sections, from the settings table, which holds every key the program
# reads or writes; a section's name spelled anywhere else in the code is a key outside the table.
table=src/settings/settingstable.h
keys=$(perl -0777 -ne 'while (/\{\s*u"OPTION\d?",\s*u"([A-Z][A-Z0-9]+)"/g) { print "$1\n" }' "$table" | sort -u)
outside=$(grep -rlE 'u"(OPTION[12]?|PORTS|POSITION|IEPG|STATIONS|LIRC)"' src --include='*.cpp' --include='*.h' |
    grep -vx "$table" || true)
if [ -n "$outside" ]; then
    echo "doc-check: settings sections named outside $table (keys belong in its table):" $outside >&2
    exit 1
fi
if [ -z "$options" ] || [ -z "$keys" ]; then
    echo "doc-check: found no options or no keys in the code: the patterns need updating" >&2
    exit 1
fi
# Features the README describes that have no option or key of their own.
terms=("Ctrl+E")

missing=0
for doc in "${docs[@]}"; do
    # roff writes a minus as \-; a guide writes it as it is.
    text=$(sed 's/\\-/-/g' "$doc")
    for word in $options $keys "${terms[@]}"; do
        if ! grep -qF -- "$word" <<<"$text"; then
            echo "doc-check: $doc does not mention $word" >&2
            missing=1
        fi
    done
done
[ "$missing" -eq 0 ] && echo "doc-check: every option and [OPTION*] key is in each man page and guide"
exit "$missing"
