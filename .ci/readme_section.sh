# The README's sections, for the CI scripts, sourced by them.
#
#   section NAME            the section under "## NAME", to the next heading
#   command_in NAME WORDS   the first line of its code that begins with
#                           WORDS, unindented

section() { awk -v heading="## $1" '$0 == heading { on = 1; next } /^## / { on = 0 } on' README.md; }
command_in() { section "$1" | sed -n "s/^    \($2.*\)/\1/p" | head -n 1; }
