# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Read the entries of FILE through tarvel-dump --shell and eval, as an init
# script would, and write each one to OUTPUT as three lines: "s:SECTION"
# or "-" for none, "k:KEY", "v:VALUE" or "-" for none.
#   SHELL shell_form.sh FILE OUTPUT TOOL [ARGUMENT...]
# TOOL and its arguments run tarvel-dump (under the emulator, say).
set -eu
file=$1
output=$2
shift 2
tarvel_entry() {
    if [ "${tarvel_section+set}" = set ]; then printf 's:%s\n' "$tarvel_section"; else echo -; fi
    printf 'k:%s\n' "$tarvel_key"
    if [ "${tarvel_value+set}" = set ]; then printf 'v:%s\n' "$tarvel_value"; else echo -; fi
}
entries=$("$@" --shell "$file")
eval "$entries" >"$output"
