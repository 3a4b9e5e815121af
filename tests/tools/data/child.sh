#!/bin/sh
# Stands in for the console that zolhub launches: records its arguments and
# the socket it was given, then ends with a code of its own.
{
    for a in "$@"; do printf 'arg:%s\n' "$a"; done
    printf 'socket:%s\n' "$ZOLHUB_SOCKET"
} > "$CHILD_OUT"
if [ -n "$CHILD_WAIT" ]; then exec sleep "$CHILD_WAIT"; fi
exit 7
