/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * qemu_count.c - a TCG plugin for qemu-user that counts the instructions
 * the guest executes, between marks that the guest sets itself.
 *
 *     qemu-mipsel -plugin ./libqemu_count.so,out=FILE[,functions=on] PROGRAM
 *
 * The guest marks with close() of two descriptors no program opens
 * (bench/count.c): close(mark_zero) starts a measurement, close(mark_dump)
 * ends it and writes one line "instructions<tab>system calls" to FILE (the
 * system calls made between the two marks; with calls=on a third field
 * lists their numbers, comma-separated, the first 64); with functions=on
 * the line is followed by one "  count symbol" line per function that ran
 * (the symbols qemu knows: those of a static program), and an empty line;
 * blocks=on counts by translated block instead ("  count symbol address").
 * Without marks, the total of the run is written at its exit.
 *
 * Built with the host's compiler; the few parts of qemu's plugin interface
 * (version 1, as in qemu 7.2) that it uses are declared here, as qemu
 * documents them, because Debian packages no header for them.
 */
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ---- qemu's plugin interface, the parts used ---- */
typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num,
                                              uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4,
                                              uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op, void *ptr,
                                              uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
struct qemu_plugin_insn *qemu_plugin_tb_get_insn(const struct qemu_plugin_tb *tb, size_t idx);
const char *qemu_plugin_insn_symbol(const struct qemu_plugin_insn *insn);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;
/* ---- end of qemu's interface ---- */

/* The descriptors of the marks (bench/count.c closes them). */
#define MARK_ZERO 0x7a11ed00u
#define MARK_DUMP 0x7a11ed01u

/* One translated block, for the count by function: the function of its
 * first instruction, its length and how often it ran. */
struct block {
    const char *symbol;
    uint64_t address;
    uint64_t length;
    uint64_t runs;
    struct block *next;
};

static uint64_t executed;      /* every instruction, since the start */
static uint64_t zero_at;       /* executed at the last MARK_ZERO */
static uint64_t syscalls;      /* system calls since the last MARK_ZERO, the marks not counted */
static bool by_function;
static bool by_block;          /* by block, not function (blocks=on) */
static bool with_numbers;      /* the numbers of the system calls too (calls=on) */
static int64_t numbers[64];    /* the first system calls since the last MARK_ZERO */
static bool marked;            /* a MARK_DUMP was seen */
static struct block *blocks;   /* every block translated, newest first */
static FILE *out;

static void translated(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    size_t length = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, length);
    if (!by_function)
        return;
    struct block *block = calloc(1, sizeof *block);
    if (!block) {
        fputs("qemu_count: out of memory\n", stderr);
        exit(1);
    }
    const char *symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    block->symbol = symbol ? symbol : "?";
    block->address = qemu_plugin_tb_vaddr(tb);
    block->length = length;
    block->next = blocks;
    blocks = block;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &block->runs, 1);
}

/* Write the instructions of each function since the last MARK_ZERO, the
 * blocks of one function summed (qemu's symbol texts are shared, so equal
 * pointers are equal names; equal names at other addresses are summed too). */
static void write_functions(void)
{
    struct total { const char *symbol; uint64_t address; uint64_t count; } *totals = NULL;
    size_t count = 0;
    for (struct block *block = blocks; block; block = block->next) {
        if (block->runs == 0)
            continue;
        size_t i = 0;
        while (i < count && (by_block ? totals[i].address != block->address
                                      : strcmp(totals[i].symbol, block->symbol) != 0))
            i++;
        if (i == count) {
            struct total *grown = realloc(totals, (count + 1) * sizeof *totals);
            if (!grown)
                break;
            totals = grown;
            totals[count].symbol = block->symbol;
            totals[count].address = block->address;
            totals[count].count = 0;
            count++;
        }
        totals[i].count += block->runs * block->length;
    }
    for (size_t i = 0; i < count; i++)
        if (by_block)
            fprintf(out, "  %" PRIu64 " %s 0x%" PRIx64 "\n", totals[i].count, totals[i].symbol, totals[i].address);
        else
            fprintf(out, "  %" PRIu64 " %s\n", totals[i].count, totals[i].symbol);
    fputc('\n', out);
    free(totals);
}

static void syscall_entered(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num, uint64_t a1,
                            uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                            uint64_t a8)
{
    (void)id, (void)vcpu_index, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    /* A 32-bit guest's argument may come sign-extended. */
    uint32_t mark = (uint32_t)a1;
    if (mark == MARK_ZERO) {
        zero_at = executed;
        syscalls = 0;
        for (struct block *block = blocks; block; block = block->next)
            block->runs = 0;
    } else if (mark == MARK_DUMP) {
        marked = true;
        fprintf(out, "%" PRIu64 "\t%" PRIu64, executed - zero_at, syscalls);
        for (uint64_t i = 0; with_numbers && i < syscalls && i < 64; i++)
            fprintf(out, "%c%" PRId64, i == 0 ? '\t' : ',', numbers[i]);
        fputc('\n', out);
        if (by_function)
            write_functions();
        fflush(out);
    } else {
        if (syscalls < 64)
            numbers[syscalls] = num;
        syscalls++;
    }
}

static void exited(qemu_plugin_id_t id, void *userdata)
{
    (void)id, (void)userdata;
    if (!marked)
        fprintf(out, "%" PRIu64 "\n", executed);
    fclose(out);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info,
                                                               int argc, char **argv)
{
    (void)info;
    const char *path = NULL;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "out=", 4) == 0)
            path = argv[i] + 4;
        else if (strcmp(argv[i], "functions=on") == 0)
            by_function = true;
        else if (strcmp(argv[i], "calls=on") == 0)
            with_numbers = true;
        else if (strcmp(argv[i], "blocks=on") == 0)
            by_function = by_block = true;
        else {
            fprintf(stderr, "qemu_count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    out = path ? fopen(path, "w") : fdopen(dup(2), "w");
    if (!out) {
        fprintf(stderr, "qemu_count: cannot write %s\n", path ? path : "standard error");
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_vcpu_syscall_cb(id, syscall_entered);
    qemu_plugin_register_atexit_cb(id, exited, NULL);
    return 0;
}
