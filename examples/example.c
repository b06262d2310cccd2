/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/* Print the port of every [net] section of a configuration file. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarvel.h>

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "/etc/example.conf";
    if (!tarvel_opencfg(path)) {
        fprintf(stderr, "cannot open %s: %s\n", path, strerror(errno));
        return EXIT_FAILURE;
    }
    for (;;) {
        errno = 0;
        tarvel_entry *e = tarvel_getcfg();
        if (e) {
            /* section and value may be NULL; key never is. */
            if (e->section && strcmp(e->section, "net") == 0 && strcmp(e->key, "port") == 0)
                printf("port %s\n", e->value ? e->value : "(no value)");
            continue;
        }
        /* EBADMSG: a broken section header ended the pass early; the next
         * pass goes on behind it.  0: every entry was read. */
        if (errno != EBADMSG)
            break;
    }
    int error = errno;
    tarvel_closecfg();
    if (error != 0) {
        fprintf(stderr, "cannot read %s: %s\n", path, strerror(error));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
