/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/* Print the port of every [net] section of a configuration file. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarvel.h>

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "/etc/example.conf";
    if (!tarvel_opencfg(path)) {
        fprintf(stderr, "cannot open %s\n", path);
        return EXIT_FAILURE;
    }
    tarvel_entry *e;
    while ((e = tarvel_getcfg()) != NULL) {
        /* section and value may be NULL; key never is. */
        if (e->section && strcmp(e->section, "net") == 0 && strcmp(e->key, "port") == 0)
            printf("port %s\n", e->value ? e->value : "(no value)");
    }
    tarvel_closecfg();
    return EXIT_SUCCESS;
}
