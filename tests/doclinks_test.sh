#!/usr/bin/env bash
# Checks the links of the documentation: every relative link and image of
# every Markdown page of the tree (README.md, docs/*.md and the others; build
# folders and node_modules left out) names a file or folder of the tree, and every
# #anchor names a heading of the page it points into (the anchors GitHub
# makes: the heading in lower case, without punctuation but - and _, spaces
# as -, a repeated heading with -1, -2 ...). Links to other sites are not
# fetched. Code blocks and inline code are left out.
#   doclinks_test.sh [<source dir>]   (default: the tree this script is in)
set -euo pipefail
export LC_ALL=C.UTF-8
cd "${1:-$(dirname "$0")/..}"

# The lines of a page outside its fenced code blocks, without inline code.
prose() { awk '/^[ \t]*```/ { fenced = !fenced; next } !fenced' "$1" | sed -E 's/`[^`]*`//g'; }

# The anchors of a page's headings, one a line.
anchors() {
    awk '/^[ \t]*```/ { fenced = !fenced; next } !fenced && /^#+ /' "$1" |
        sed -E 's/^#+ +//; s/ +#* *$//; s/[A-Z]+/\L&/g; s/[^[:alnum:] _-]//g; s/ /-/g' |
        awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

pages=()
while IFS= read -r page; do pages+=("${page#./}"); done < <(
    find . \( -path './.*' -o -name 'build*' -o -name node_modules \) -prune -o -name '*.md' -print |
        sort)
[ -e README.md ] || { echo "doclinks: no README.md in $PWD"; exit 1; }
links=0 bad=0
for page in "${pages[@]}"; do
    dir=$(dirname "$page")
    while IFS= read -r target; do
        links=$((links + 1))
        case "$target" in
            http://* | https://* | mailto:*) continue ;;
        esac
        path=${target%%#*} anchor=
        [[ "$target" == *"#"* ]] && anchor=${target#*#}
        if [ -z "$path" ]; then file=$page; else file=$dir/$path; fi
        if [ ! -e "$file" ]; then
            echo "$page: $target: no such file ($file)"
            bad=$((bad + 1))
            continue
        fi
        if [ -n "$anchor" ] && ! anchors "$file" | grep -Fxq -- "$anchor"; then
            echo "$page: $target: no heading with the anchor #$anchor in $file"
            bad=$((bad + 1))
        fi
    done < <(prose "$page" | grep -oE '\]\([^) ]+( "[^"]*")?\)' | sed -E 's/^\]\(//; s/( "[^"]*")?\)$//')
done
if [ "$bad" -ne 0 ]; then
    echo "doclinks: $bad of $links links in ${#pages[@]} pages do not resolve"
    exit 1
fi
echo "doclinks: all $links links in ${#pages[@]} pages resolve"
