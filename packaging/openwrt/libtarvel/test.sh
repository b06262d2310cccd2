#!/bin/sh
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# The feed's runtime test, on the device (or its emulator) with the
# package installed: $1 the package, $2 its upstream version.
case "$1" in
libtarvel)
	# Empty in a static-only build; else this version's library under
	# its SONAME.
	[ ! -e /usr/lib/libtarvel.so.1 ] || readlink /usr/lib/libtarvel.so.1 | grep -x "libtarvel.so.$2"
	;;
tarvel-dump)
	tarvel-dump --version | grep -x "tarvel-dump $2" || exit 1
	dir=$(mktemp -d) || exit 1
	printf '[net]\nport = 80\nname = "a b"\n' >"$dir/test.conf"
	out=$(tarvel-dump "$dir/test.conf")
	status=$?
	rm -rf "$dir"
	[ "$status" -eq 0 ] && [ "$out" = "$(printf '"net" "port" "80"\n"net" "name" "a b"')" ] ||
		{ echo "tarvel-dump: status $status, printed: $out" >&2; exit 1; }
	echo "$out"
	;;
*)
	echo "Untested package: $1" >&2
	exit 1
	;;
esac
