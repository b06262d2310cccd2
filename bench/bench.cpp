// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Side-by-side benchmark of configuration readers over the same generated
// inputs, in one run: libtarvel, a bare fgets(511) loop, a read+memchr
// loop, libinih and GLib's GKeyFile.  Every reader consumes every entry
// (lengths and first bytes of section, key and value go into a checksum),
// so none can skip work.
//
//   tarvel-bench [--short] [--dir DIR] [--tsv FILE] [--only TEXT]
//       times every reader on every input in interleaved rounds, each
//       input in a process of its own (MB/s of the best round; time ÷ the
//       fgets floor's time as the median over the rounds), and counts heap
//       allocations and peak heap of one run each; --only limits the run
//       to the inputs whose name holds TEXT
//   tarvel-bench --machine
//       prints the machine and the versions the figures come from
//   tarvel-bench --callgrind [--short] [--dir DIR] [--tsv FILE]
//       run under valgrind --tool=callgrind --instr-atstart=no (see
//       bench/callgrind.sh): measures each reader on each input once and
//       dumps callgrind's counters after each, labelled, for the script
//   tarvel-bench --manifest FILE [--short] [--dir DIR]
//       makes the inputs of the callgrind run (or the short ones) and lists
//       them in FILE for tarvel-count, the counting run under qemu (see
//       bench/count.c and bench/qemu.sh)
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <ini.h>

#ifdef TARVEL_BENCH_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#endif

#include "alloc_count.h"
#include "tarvel.h"

#ifndef TARVEL_BENCH_DIR
#define TARVEL_BENCH_DIR "bench-inputs"
#endif
#ifndef TARVEL_BENCH_COMPILER
#define TARVEL_BENCH_COMPILER __VERSION__
#endif
#ifndef TARVEL_BENCH_BUILD_TYPE
#define TARVEL_BENCH_BUILD_TYPE "unknown"
#endif
#ifndef TARVEL_BENCH_INIH_VERSION
#define TARVEL_BENCH_INIH_VERSION "unknown"
#endif

namespace {

using std::string;
using std::vector;

[[noreturn]] void die(const char *what, const string &detail)
{
    fprintf(stderr, "tarvel-bench: %s: %s\n", what, detail.c_str());
    exit(1);
}

// ---------------------------------------------------------------------------
// Inputs

struct Input {
    string name;            // e.g. mixed-10M
    string kind;            // mixed, long-lines, short-entries, drop-ins
    string main;            // the file (or main file) to open
    string dir;             // its directory
    string prefix;          // drop-in prefix (drop-ins only)
    vector<string> files;   // every file, main first, drop-ins in listing order
    std::uint64_t bytes = 0;
    long long expected = -1;  // entries libtarvel must give; -1: not known
};

// Deterministic generator (splitmix64), so every run sees the same bytes.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

const char *const words[] = {
    "alpha", "bravo", "cache", "daemon", "enable", "file", "gateway", "host",
    "interface", "journal", "kernel", "limit", "mount", "network", "option",
    "path", "queue", "route", "server", "timeout", "user", "volume", "worker",
    "zone", "127.0.0.1", "8080", "yes", "no", "/var/lib/service", "eth0",
    "0x1f", "on", "off", "42", "example.org", "C:\\data\\dir", "utf-8"};
constexpr unsigned word_count = sizeof words / sizeof words[0];

const char *const key_stems[] = {"name", "port", "timeout", "path", "user",
                                 "retries", "log_level", "listen", "max_conn",
                                 "description", "enabled", "cache.size"};
constexpr unsigned stem_count = sizeof key_stems / sizeof key_stems[0];

void add_words(string &line, Random &random, unsigned count)
{
    for (unsigned i = 0; i < count; i++) {
        if (i)
            line += ' ';
        line += words[random.below(word_count)];
    }
}

class Writer {
public:
    explicit Writer(const string &path) : path_(path), file_(fopen(path.c_str(), "we"))
    {
        if (!file_)
            die("cannot create", path + ": " + strerror(errno));
    }
    ~Writer()
    {
        if (fclose(file_) != 0)
            die("cannot write", path_);
    }
    void put(const string &text)
    {
        if (fwrite(text.data(), 1, text.size(), file_) != text.size())
            die("cannot write", path_);
        bytes_ += text.size();
    }
    std::uint64_t bytes() const { return bytes_; }

private:
    string path_;
    FILE *file_;
    std::uint64_t bytes_ = 0;
};

// A configuration of realistic lines: sections, comments, blank lines,
// plain, quoted and escaped values, a few indented entries.  Every entry
// has "=" and falls under a section, so that every peer accepts it.
// Returns the number of entries written.
long long write_mixed(const string &path, std::uint64_t target, std::uint64_t seed,
                      std::uint64_t *bytes)
{
    Writer out(path);
    Random random{seed};
    long long entries = 0;
    unsigned section = 0;
    unsigned in_section = 0;
    unsigned key = 0;
    out.put("# Generated configuration for the benchmark.\n[section_0]\n");
    while (out.bytes() < target) {
        string line;
        if (in_section >= 12 + random.below(8)) {
            in_section = 0;
            line = "\n[";
            line += random.below(4) == 0 ? "net.iface_" : "section_";
            line += std::to_string(++section) + "]\n";
            out.put(line);
            continue;
        }
        unsigned pick = random.below(100);
        if (pick < 14) {
            line = "# ";
            add_words(line, random, 2 + random.below(8));
        } else if (pick < 22) {
            line = random.below(3) == 0 ? "   " : "";
        } else {
            if (pick < 26)
                line = "    ";
            line += key_stems[random.below(stem_count)];
            line += '_' + std::to_string(key++);
            if (pick < 60) {
                line += " = ";
                add_words(line, random, 1 + random.below(4));
            } else if (pick < 75) {
                line += '=';
                line += words[random.below(word_count)];
            } else if (pick < 90) {
                line += " = \"";
                add_words(line, random, 2 + random.below(5));
                line += '"';
            } else {
                line += " = \"say \\\"";
                line += words[random.below(word_count)];
                line += "\\\" to ";
                add_words(line, random, 1 + random.below(3));
                line += '"';
            }
            entries++;
            in_section++;
        }
        line += '\n';
        out.put(line);
    }
    *bytes = out.bytes();
    return entries;
}

// Lines of 1,000 to 8,000 bytes.  The fixed-buffer readers take them in
// pieces, so no entry count is predicted.
void write_long_lines(const string &path, std::uint64_t target, std::uint64_t *bytes)
{
    Writer out(path);
    Random random{7};
    unsigned line_number = 0;
    while (out.bytes() < target) {
        if (line_number % 20 == 0)
            out.put("[long_" + std::to_string(line_number / 20) + "]\n");
        string line = "longkey_" + std::to_string(line_number++) + " = ";
        std::size_t length = 1000 + random.below(7000);
        while (line.size() < length) {
            line += words[random.below(word_count)];
            line += ' ';
        }
        line += "end\n";
        out.put(line);
    }
    *bytes = out.bytes();
}

// Many short entries such as "k12=34", a header every 1,000 entries.
long long write_short_entries(const string &path, std::uint64_t target, std::uint64_t *bytes)
{
    Writer out(path);
    long long entries = 0;
    while (out.bytes() < target) {
        if (entries % 1000 == 0)
            out.put("[s" + std::to_string(entries / 1000) + "]\n");
        out.put("k" + std::to_string(entries % 1000) + "=" + std::to_string(entries % 97) + "\n");
        entries++;
    }
    *bytes = out.bytes();
    return entries;
}

void make_dir(const string &path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        die("cannot create", path + ": " + strerror(errno));
}

// The names of dir in listing order that begin with prefix.
vector<string> listed(const string &dir, const string &prefix)
{
    vector<string> names;
    DIR *listing = opendir(dir.c_str());
    if (!listing)
        die("cannot list", dir);
    while (struct dirent *item = readdir(listing))
        if (strncmp(item->d_name, prefix.c_str(), prefix.size()) == 0)
            names.push_back(item->d_name);
    closedir(listing);
    return names;
}

// dir/name, or name alone in the current directory.
string join(const string &dir, const string &name)
{
    return dir == "." ? name : dir + "/" + name;
}

string size_name(std::uint64_t bytes)
{
    if (bytes >= 1000000)
        return std::to_string(bytes / 1000000) + "M";
    if (bytes >= 1000)
        return std::to_string(bytes / 1000) + "K";
    return std::to_string(bytes);
}

Input single(const string &dir, const string &kind, std::uint64_t target)
{
    Input input;
    input.kind = kind;
    input.name = kind + "-" + size_name(target);
    input.dir = dir;
    input.main = join(dir, input.name + ".conf");
    if (kind == "mixed")
        input.expected = write_mixed(input.main, target, target, &input.bytes);
    else if (kind == "long-lines")
        write_long_lines(input.main, target, &input.bytes);
    else
        input.expected = write_short_entries(input.main, target, &input.bytes);
    input.files = {input.main};
    return input;
}

// A main file and count - 1 drop-ins of a few hundred bytes each, plus a
// file that does not match.
Input drop_ins(const string &dir, int count)
{
    Input input;
    input.kind = "drop-ins";
    input.name = "drop-ins-" + std::to_string(count);
    input.dir = join(dir, input.name);
    make_dir(input.dir);
    // Leftovers of an earlier run with another count must not join.
    if (DIR *listing = opendir(input.dir.c_str())) {
        while (struct dirent *item = readdir(listing))
            if (item->d_name[0] != '.')
                unlinkat(dirfd(listing), item->d_name, 0);
        closedir(listing);
    }
    input.prefix = "bench_";
    input.main = join(input.dir, "bench.conf");
    input.expected = 0;
    std::uint64_t bytes = 0;
    input.expected += write_mixed(input.main, 300, 1, &bytes);
    input.bytes += bytes;
    for (int i = 1; i < count; i++) {
        char name[64];
        snprintf(name, sizeof name, "bench_%04d.conf", i);
        input.expected += write_mixed(join(input.dir, name), 300, static_cast<std::uint64_t>(i) + 1, &bytes);
        input.bytes += bytes;
    }
    write_mixed(join(input.dir, "other.conf"), 300, 99999, &bytes);
    input.files = {input.main};
    for (const string &name : listed(input.dir, input.prefix))
        input.files.push_back(join(input.dir, name));
    return input;
}

// ---------------------------------------------------------------------------
// Readers

struct Outcome {
    std::uint64_t entries = 0;
    std::uint64_t checksum = 0;
};

inline void take(std::uint64_t &sum, const char *text)
{
    if (!text) {
        sum = sum * 31 + 1;
        return;
    }
    std::size_t length = strlen(text);
    sum = sum * 31 + length + static_cast<unsigned char>(text[0]);
}

inline void take(std::uint64_t &sum, const char *text, std::size_t length)
{
    sum = sum * 31 + length + (length ? static_cast<unsigned char>(text[0]) : 0);
}

Outcome run_tarvel(const Input &input)
{
    Outcome out;
    int opened = input.kind == "drop-ins" ? tarvel_opendyncfg(input.main.c_str())
                                          : tarvel_opencfg(input.main.c_str());
    if (!opened)
        die("libtarvel cannot open", input.main);
    while (const tarvel_entry *e = tarvel_getcfg()) {
        take(out.checksum, e->section);
        take(out.checksum, e->key);
        take(out.checksum, e->value);
        out.entries++;
    }
    tarvel_closecfg();
    return out;
}

void fgets_file(const char *path, Outcome &out)
{
    FILE *stream = fopen(path, "re");
    if (!stream)
        die("cannot open", path);
    char line[512];
    while (fgets_unlocked(line, 511, stream)) {
        take(out.checksum, line);
        out.entries++;
    }
    fclose(stream);
}

// The floor for a reader that reads the way libtarvel does: for a drop-in
// set it lists the directory, keeps the names with the prefix, and opens
// each by its path.
Outcome run_fgets(const Input &input)
{
    Outcome out;
    fgets_file(input.main.c_str(), out);
    if (input.kind != "drop-ins")
        return out;
    DIR *listing = opendir(input.dir.c_str());
    if (!listing)
        die("cannot list", input.dir);
    char path[4096];
    while (struct dirent *item = readdir(listing)) {
        if (strncmp(item->d_name, input.prefix.c_str(), input.prefix.size()) != 0)
            continue;
        snprintf(path, sizeof path, "%s/%s", input.dir.c_str(), item->d_name);
        fgets_file(path, out);
    }
    closedir(listing);
    return out;
}

// The same without the listing: the names are given.
Outcome run_fgets_names(const Input &input)
{
    Outcome out;
    for (const string &file : input.files)
        fgets_file(file.c_str(), out);
    return out;
}

// The floor for reading the bytes at all: read() into a large buffer and
// find the lines with memchr.
Outcome run_memchr(const Input &input)
{
    static char buffer[1 << 16];
    Outcome out;
    for (const string &file : input.files) {
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            die("cannot open", file);
        std::size_t carried = 0;
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0)
                die("cannot read", file);
            if (got == 0)
                break;
            char *at = buffer;
            char *end = buffer + got;
            while (char *newline = static_cast<char *>(memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
                take(out.checksum, at, carried + static_cast<std::size_t>(newline - at));
                out.entries++;
                carried = 0;
                at = newline + 1;
            }
            carried += static_cast<std::size_t>(end - at);
        }
        if (carried) {
            take(out.checksum, buffer, carried);
            out.entries++;
        }
        close(fd);
    }
    return out;
}

int inih_entry(void *user, const char *section, const char *name, const char *value)
{
    Outcome &out = *static_cast<Outcome *>(user);
    take(out.checksum, section);
    take(out.checksum, name);
    take(out.checksum, value);
    out.entries++;
    return 1;
}

// libinih reads files one by one; its result (the first line it could not
// parse) is not a failure here: the long lines are longer than its buffer.
Outcome run_inih(const Input &input)
{
    Outcome out;
    for (const string &file : input.files)
        if (ini_parse(file.c_str(), inih_entry, &out) < 0)
            die("libinih cannot open", file);
    return out;
}

Outcome run_gkeyfile(const Input &input)
{
    Outcome out;
    for (const string &file : input.files) {
        GKeyFile *keys = g_key_file_new();
        GError *error = nullptr;
        if (!g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error))
            die("GKeyFile cannot load", file + ": " + error->message);
        gsize group_count = 0;
        gchar **groups = g_key_file_get_groups(keys, &group_count);
        for (gsize g = 0; g < group_count; g++) {
            gsize key_count = 0;
            gchar **names = g_key_file_get_keys(keys, groups[g], &key_count, nullptr);
            for (gsize k = 0; k < key_count; k++) {
                gchar *value = g_key_file_get_value(keys, groups[g], names[k], nullptr);
                take(out.checksum, groups[g]);
                take(out.checksum, names[k]);
                take(out.checksum, value);
                g_free(value);
                out.entries++;
            }
            g_strfreev(names);
        }
        g_strfreev(groups);
        g_key_file_free(keys);
    }
    return out;
}

struct Reader {
    const char *name;
    Outcome (*run)(const Input &);
    bool drop_ins_only;
};

const Reader readers[] = {
    {"libtarvel", run_tarvel, false},
    {"fgets-511", run_fgets, false},
    {"fgets-511-names-given", run_fgets_names, true},
    {"read+memchr", run_memchr, false},
    {"libinih", run_inih, false},
    {"GKeyFile", run_gkeyfile, false},
};

vector<const Reader *> readers_for(const Input &input)
{
    vector<const Reader *> list;
    for (const Reader &reader : readers)
        if (!reader.drop_ins_only || input.kind == "drop-ins")
            list.push_back(&reader);
    return list;
}

// ---------------------------------------------------------------------------
// Measuring

double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Row {
    const Input *input = nullptr;
    const Reader *reader = nullptr;
    Outcome outcome;
    std::uint64_t allocations = 0;
    long long peak_heap = 0;
    long long heap_kept = 0;
    double best = 1e30;     // seconds for one run, best round
    vector<double> rounds;  // seconds for one run, each round
    int samples = 0;
};

void check(Row &row, const Outcome &got)
{
    if (got.entries != row.outcome.entries || got.checksum != row.outcome.checksum)
        die("readers must give the same result every run", string(row.reader->name) + " on " + row.input->name);
}

// Give back what earlier readers left scattered over the heap, so that no
// reader pays for sorting out another's free blocks.
void settle_heap()
{
    // A request of this size sorts the free small blocks back into the
    // heap; unlike malloc_trim() it hands no page back to the system.
    void *volatile block = malloc(64 * 1024);
    free(block);
}

// One run under the heap counters: calls, peak bytes above what was live
// before, and bytes still live after it.
void account(Row &row)
{
    settle_heap();
    alloc_counting(true);
    alloc_reset_peak();
    alloc_stats before = alloc_snapshot();
    double start = now();
    row.outcome = row.reader->run(*row.input);
    row.best = now() - start;
    alloc_stats after = alloc_snapshot();
    alloc_counting(false);
    row.allocations = after.calls - before.calls;
    row.peak_heap = after.peak - before.live;
    row.heap_kept = after.live - before.live;
    if (row.reader->run == run_tarvel && row.input->expected >= 0 &&
        row.outcome.entries != static_cast<std::uint64_t>(row.input->expected))
        die("libtarvel gave a wrong number of entries",
            row.input->name + ": " + std::to_string(row.outcome.entries) + " instead of " +
                std::to_string(row.input->expected));
}

// Interleaved rounds: in each round every reader runs `inner` times in a
// row, the order turning from round to round; a reader's figure is its
// best round.
void time_input(vector<Row> &rows, double budget)
{
    double floor = 1e30;
    double all = 0;
    for (Row &row : rows) {
        floor = std::min(floor, row.best);
        all += row.best;
    }
    int inner = std::max(1, static_cast<int>(std::ceil(0.002 / std::max(floor, 1e-9))));
    inner = std::min(inner, 100000);
    int rounds = static_cast<int>(budget / std::max(all * inner, 1e-9));
    rounds = std::clamp(rounds, 3, 25);
    for (int round = 0; round < rounds; round++) {
        for (std::size_t i = 0; i < rows.size(); i++) {
            Row &row = rows[(i + static_cast<std::size_t>(round)) % rows.size()];
            settle_heap();
            double start = now();
            for (int k = 0; k < inner; k++) {
                Outcome got = row.reader->run(*row.input);
                if (k == 0)
                    check(row, got);
            }
            double seconds = (now() - start) / inner;
            row.best = std::min(row.best, seconds);
            row.rounds.push_back(seconds);
            row.samples += inner;
        }
    }
}

// The median over the rounds of the row's time divided by the floor's time
// in the same round: readers that ran next to each other are compared, so
// that a slow spell of the machine weighs on both sides.
double median_ratio(const Row &row, const Row &floor)
{
    vector<double> ratios;
    for (std::size_t i = 0; i < row.rounds.size() && i < floor.rounds.size(); i++)
        ratios.push_back(row.rounds[i] / floor.rounds[i]);
    std::sort(ratios.begin(), ratios.end());
    std::size_t n = ratios.size();
    return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

const Row *floor_of(const vector<Row> &rows)
{
    for (const Row &row : rows)
        if (row.reader->run == run_fgets)
            return &row;
    return nullptr;
}

string first_line(const char *path, const char *prefix)
{
    FILE *file = fopen(path, "re");
    if (!file)
        return "unknown";
    char line[512];
    string found = "unknown";
    while (fgets(line, sizeof line, file))
        if (strncmp(line, prefix, strlen(prefix)) == 0) {
            const char *colon = strchr(line, ':');
            found = colon ? colon + 2 : line;
            if (!found.empty() && found.back() == '\n')
                found.pop_back();
            break;
        }
    fclose(file);
    return found;
}

void print_machine(FILE *out, const char *lead)
{
    fprintf(out, "%scpu: %s (%ld online)\n", lead, first_line("/proc/cpuinfo", "model name").c_str(),
            sysconf(_SC_NPROCESSORS_ONLN));
    fprintf(out, "%scompiler: %s, build type %s\n", lead, TARVEL_BENCH_COMPILER, TARVEL_BENCH_BUILD_TYPE);
    fprintf(out, "%sglibc %s, libinih %s, GLib %u.%u.%u\n", lead, gnu_get_libc_version(),
            TARVEL_BENCH_INIH_VERSION, glib_major_version, glib_minor_version, glib_micro_version);
}

struct Options {
    bool short_run = false;
    bool callgrind = false;
    bool machine = false;
    string manifest;  // when set, make the inputs and list them here
    string dir = TARVEL_BENCH_DIR;
    string tsv;
    string only;  // when set, the inputs whose name holds it
};

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; i++) {
        string arg = argv[i];
        if (arg == "--short")
            options.short_run = true;
        else if (arg == "--callgrind")
            options.callgrind = true;
        else if (arg == "--machine")
            options.machine = true;
        else if (arg == "--dir" && i + 1 < argc)
            options.dir = argv[++i];
        else if (arg == "--manifest" && i + 1 < argc)
            options.manifest = argv[++i];
        else if (arg == "--tsv" && i + 1 < argc)
            options.tsv = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
            options.only = argv[++i];
        else {
            fprintf(stderr, "usage: tarvel-bench [--short] [--callgrind] [--machine] [--manifest FILE] [--dir DIR] [--tsv FILE] [--only TEXT]\n");
            exit(2);
        }
    }
    // The inputs are made and read from inside their directory.
    for (string *path : {&options.tsv, &options.manifest}) {
        if (path->empty() || (*path)[0] == '/')
            continue;
        char here[4096];
        if (!getcwd(here, sizeof here))
            die("cannot tell the current directory", strerror(errno));
        *path = string(here) + "/" + *path;
    }
    return options;
}

vector<Input> make_inputs(const Options &options)
{
    // Every reader opens its files by short relative paths, as a host opens
    // /etc/foo.conf: a long path would make each open dearer for the
    // readers that open by path and flatter the one that opens drop-ins
    // relative to their directory.
    make_dir(options.dir);
    if (chdir(options.dir.c_str()) != 0)
        die("cannot enter", options.dir);
    vector<Input> inputs;
    // Small files (170 B, 1 KB, 4 KB) for the cost of a whole open, read
    // and close, which the larger ones hide.
    vector<std::uint64_t> mixed = {170, 1000, 4096, 100000, 10000000, 100000000};
    std::uint64_t other = 10000000;
    if (options.short_run) {
        mixed = {170, 1000, 4096, 100000};
        other = 100000;
    } else if (options.callgrind || !options.manifest.empty()) {
        mixed = {170, 1000, 4096, 100000, 10000000};
        other = 1000000;
    }
    auto wanted = [&](const string &name) {
        return options.only.empty() || name.find(options.only) != string::npos;
    };
    for (std::uint64_t size : mixed)
        if (wanted("mixed-" + size_name(size)))
            inputs.push_back(single(".", "mixed", size));
    if (wanted("long-lines-" + size_name(other)))
        inputs.push_back(single(".", "long-lines", other));
    if (wanted("short-entries-" + size_name(other)))
        inputs.push_back(single(".", "short-entries", other));
    // A small set (a main file and 5 drop-ins), and two sizes of set for
    // the cost per file at each.
    for (int count : {6, 100, 1000})
        if (wanted("drop-ins-" + std::to_string(count)))
            inputs.push_back(drop_ins(".", count));
    if (inputs.empty())
        die("no input named like", options.only);
    return inputs;
}

FILE *open_tsv(const string &path)
{
    if (path.empty())
        return nullptr;
    FILE *tsv = fopen(path.c_str(), "we");
    if (!tsv)
        die("cannot create", path);
    return tsv;
}

// List the inputs for tarvel-count, one a line, fields separated by tabs:
// name, kind, bytes, expected entries, main file, directory, drop-in
// prefix ("-" for none), then every file in listing order.
int write_manifest(const Options &options, const vector<Input> &inputs)
{
    FILE *out = open_tsv(options.manifest);
    for (const Input &input : inputs) {
        fprintf(out, "%s\t%s\t%" PRIu64 "\t%lld\t%s\t%s\t%s", input.name.c_str(), input.kind.c_str(), input.bytes,
                input.expected, input.main.c_str(), input.dir.c_str(),
                input.prefix.empty() ? "-" : input.prefix.c_str());
        for (const string &file : input.files)
            fprintf(out, "\t%s", file.c_str());
        fputc('\n', out);
    }
    if (fclose(out) != 0)
        die("cannot write", options.manifest);
    return 0;
}

int run_callgrind(const Options &options, const vector<Input> &inputs)
{
#ifdef TARVEL_BENCH_HAVE_CALLGRIND
    if (!RUNNING_ON_VALGRIND)
        die("--callgrind", "run this under valgrind --tool=callgrind --instr-atstart=no");
    FILE *tsv = open_tsv(options.tsv);
    CALLGRIND_START_INSTRUMENTATION;
    // Warm up: the first call of each function through the dynamic linker
    // and GLib's one-time set-up are not part of any measurement.
    for (const Input &input : {inputs.front(), inputs.back()})
        for (const Reader *reader : readers_for(input))
            reader->run(input);
    for (const Input &input : inputs) {
        for (const Reader *reader : readers_for(input)) {
            char label[256];
            snprintf(label, sizeof label, "input=%s reader=%s bytes=%" PRIu64, input.name.c_str(),
                     reader->name, input.bytes);
            settle_heap();
            CALLGRIND_ZERO_STATS;
            Outcome got = reader->run(input);
            CALLGRIND_DUMP_STATS_AT(label);
            if (tsv)
                fprintf(tsv, "%s\t%s\t%s\t%" PRIu64 "\t%" PRIu64 "\n", input.name.c_str(), input.kind.c_str(),
                        reader->name, input.bytes, got.entries);
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    if (tsv)
        fclose(tsv);
    return 0;
#else
    (void)options;
    (void)inputs;
    die("--callgrind", "built without valgrind/callgrind.h");
#endif
}

// Account for, time and print every reader on one input.
void measure_input(const Input &input, double budget, FILE *tsv)
{
    vector<Row> rows;
    for (const Reader *reader : readers_for(input)) {
        Row row;
        row.input = &input;
        row.reader = reader;
        rows.push_back(row);
        account(rows.back());
    }
    time_input(rows, budget);
    const Row *floor = floor_of(rows);
    for (const Row &row : rows) {
        double mbps = static_cast<double>(input.bytes) / row.best / 1e6;
        double ratio = median_ratio(row, *floor);
        double per_entry = row.outcome.entries ? static_cast<double>(row.allocations) /
                                                     static_cast<double>(row.outcome.entries)
                                               : 0.0;
        printf("%-16s %-22s %10" PRIu64 " %10.1f %8.2f %9" PRIu64 " %8.4f %10lld %9lld\n",
               input.name.c_str(), row.reader->name, row.outcome.entries, mbps, ratio,
               row.allocations, per_entry, row.peak_heap, row.heap_kept);
        if (tsv)
            fprintf(tsv, "%s\t%s\t%" PRIu64 "\t%s\t%" PRIu64 "\t%.9f\t%.2f\t%.4f\t%" PRIu64
                         "\t%.6f\t%lld\t%lld\t%d\n",
                    input.name.c_str(), input.kind.c_str(), input.bytes, row.reader->name,
                    row.outcome.entries, row.best, mbps, ratio, row.allocations, per_entry,
                    row.peak_heap, row.heap_kept, row.samples);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // GKeyFile's small objects come from GSlice, which keeps freed ones for
    // later; sent to malloc, the heap counters see them as the allocations
    // they are.  GLib reads G_SLICE before main(), so the benchmark starts
    // itself again with it set.
    const char *slice = getenv("G_SLICE");
    if (!slice || strcmp(slice, "always-malloc") != 0) {
        setenv("G_SLICE", "always-malloc", 1);
        execv("/proc/self/exe", argv);
        die("cannot start again with G_SLICE=always-malloc", strerror(errno));
    }
    Options options = parse(argc, argv);
    if (options.machine) {
        print_machine(stdout, "");
        return 0;
    }
    vector<Input> inputs = make_inputs(options);
    if (!options.manifest.empty())
        return write_manifest(options, inputs);
    if (options.callgrind)
        return run_callgrind(options, inputs);

    FILE *tsv = open_tsv(options.tsv);
    print_machine(stdout, "");
    if (tsv) {
        print_machine(tsv, "# ");
        fputs("input\tkind\tbytes\treader\tentries\tseconds\tMB_per_s\tratio_to_fgets\tallocations\t"
              "allocations_per_entry\tpeak_heap\theap_kept\tsamples\n", tsv);
    }
    double budget = options.short_run ? 0.15 : 3.0;
    printf("%-16s %-22s %10s %10s %8s %9s %8s %10s %9s\n", "input", "reader", "entries", "MB/s",
           "vs fgets", "allocs", "/entry", "peak heap", "kept");
    for (const Input &input : inputs) {
        // Each input is measured in a process of its own, so that none
        // inherits the heap that the readers of an earlier one left.
        fflush(stdout);
        if (tsv)
            fflush(tsv);
        pid_t child = fork();
        if (child < 0)
            die("cannot fork", strerror(errno));
        if (child == 0) {
            measure_input(input, budget, tsv);
            fflush(stdout);
            if (tsv)
                fflush(tsv);
            _exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            die("measuring failed", input.name);
    }
    if (tsv)
        fclose(tsv);
    return 0;
}
