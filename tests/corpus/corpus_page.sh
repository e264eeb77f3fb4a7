#!/bin/bash
# Converts manual pages for the corpus check and writes one result line
# per page into a file of its own in the results directory:
#   group <TAB> ok|fail <TAB> milliseconds <TAB> page <TAB> reason
# Arguments: the converter, the time limit in seconds, the directory for
# failure reports, the results directory, then one record per page:
# group <TAB> expected <TAB> page, where expected is 1 when the page has a valid title request (and so must
# not be answered with the invalid-page error).  When MARKUP_CHECK names a
# program, it reads each output and fails the page when that holds markup
# that is not the converter's own.
set -u

parvane=$1
limit=$2
reports=$3
results=$(mktemp "$4/results.XXXXXX")
shift 4

tab=$'\t'
work=$(mktemp -d "${TMPDIR:-/tmp}/corpus-page.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
err=$work/err

report() {
    # Keeps what the converter wrote to standard error for a failed page.
    local page=$1 reason=$2 name
    name=$(printf '%s' "$page" | cksum | cut -d' ' -f1)
    {
        echo "page: $page"
        echo "reason: $reason"
        echo "--- standard error:"
        head -c 20000 "$err"
    } >"$reports/$name.txt"
}

for record in "$@"; do
    IFS=$tab read -r group expected page <<<"$record"
    start=${EPOCHREALTIME/./}
    timeout -k 2 "$limit" "$parvane" "$page" </dev/null >"$out" 2>"$err"
    status=$?
    now=${EPOCHREALTIME/./}
    elapsed=$(((now - start) / 1000))

    # Only the converter and timeout run per page; the checks are the shell's own.
    reason=
    first= third=
    { IFS= read -r first; read -r _; IFS= read -r third; } <"$out"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        reason="over ${limit}s"
    elif [ "$status" -ne 0 ]; then
        reason="exit status $status"
    elif [ -s "$err" ] && grep -q -E 'Sanitizer|runtime error:' "$err"; then
        reason="sanitizer report"
    elif [ "$first" != "Content-type: text/html" ]; then
        reason="no CGI header"
    elif [ "$expected" = 1 ] && [[ $third == *"<TITLE>Invalid Manpage</TITLE>"* ]]; then
        reason="Invalid Manpage for a page with a valid title request"
    elif [ -n "${MARKUP_CHECK:-}" ] && ! fault=$("$MARKUP_CHECK" <"$out"); then
        reason="markup not of the converter's own: $fault"
    fi

    if [ -n "$reason" ]; then
        report "$page" "$reason"
        printf '%s\tfail\t%s\t%s\t%s\n' "$group" "$elapsed" "$page" "$reason"
    else
        printf '%s\tok\t%s\t%s\t\n' "$group" "$elapsed" "$page"
    fi
done >"$results"
