#!/usr/bin/env bash
# The installed documentation keeps up with the program: every command-line option and every
# key of the [OPTION], [OPTION1] and [OPTION2] sections that the code reads appears in each man
# page (English, Japanese) and each installed guide, and so do the editor's key and the
# features named below. Run by CTest (so by ./test); exit status 1 with what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

docs=(packaging/man/ravivar.1 packaging/man/ja/ravivar.1 docs/user-readme.md docs/user-readme.ja.md)

# The long names of the parser's options, as --name.
options=$(perl -0777 -ne \
    'while (/QCommandLineOption\s+\w+\s*\{\s*(?:\{\s*u"\w"_s,\s*)?u"([a-z][a-z-]+)"_s/g) { print "--$1\n" }' \
    src/app/commandline.cpp | sort -u)
# The keys read or written in the option sections: by section name, or through the helpers
# that take the section as given.
keys=$(find src -name '*.cpp' -print0 | xargs -0 perl -0777 -ne '
    while (/u"OPTION\d?"_s,\s*u"([A-Z][A-Z0-9]+)"_s/g) { print "$1\n" }
    while (/\b(?:loadBox|saveBox|loadOption2|saveOption2)\(\s*\w+,\s*u"([A-Z][A-Z0-9]+)"_s/g) { print "$1\n" }' |
    sort -u)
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
