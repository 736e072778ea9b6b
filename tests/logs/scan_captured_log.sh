#!/bin/sh
# Scans the log lines every test of a run wrote: no URL keeps user-info, a
# query or a fragment, no planted secret or script body shows, no line grows
# past a few cut values.
# In a full run (VCEF_FULL_TEST_RUN=1, as ./dev.sh test sets it) every
# folder's tests write lines, so an empty log means the capture is broken.
log=$1
if [ ! -s "$log" ]; then
    if [ "${VCEF_FULL_TEST_RUN:-}" = 1 ]; then
        echo "no captured log lines at $log in a full run: the capture is broken, nothing was scanned"
        exit 1
    fi
    echo "no captured log lines at $log (no test of this run wrote any)"
    exit 0
fi
status=0
check() {
    what=$1; shift
    hits=$("$@" "$log" | head -n 20)
    if [ -n "$hits" ]; then
        echo "$what:"
        printf '%s\n' "$hits" | cut -c1-400
        status=1
    fi
}
check "user-info in a URL" grep -nE '[A-Za-z][A-Za-z0-9+.-]*://[^/\\ ]*@'
# A browser finds the authority of a special scheme after any run of slashes
# and backslashes, also none ("https:u:pw@h").
check "user-info in a URL without //" grep -niE '(^|[^a-z0-9+.-])(https?|wss?|ftp|file):[/\\]*[^/\\ ]*@'
check "query or fragment in a URL" grep -nE '://[^ ]*[?#]'
# Markers the tests plant in passwords, cookie values, tokens and scripts.
check "a planted secret" grep -nE 'SECRET|hunter2'
check "a line over 10000 characters" awk 'length($0) > 10000 { print NR ": " substr($0, 1, 200) }'
echo "$(wc -l <"$log") captured lines scanned"
exit $status
