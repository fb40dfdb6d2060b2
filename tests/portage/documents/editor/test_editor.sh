#!/bin/sh
# The editor of the remote-edit tests: records its arguments, saves the file
# it was given twice (the second time once the test has seen the first) and
# exits.
printf '%s\n' "$@" > "$TW_EDITOR_ARGV"
echo "first edit" >> "$1"
touch "$TW_EDITOR_ARGV.saved"
while [ ! -e "$TW_EDITOR_ARGV.go" ]; do sleep 0.05; done
echo "second edit" >> "$1"
