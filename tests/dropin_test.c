/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Drop-in sets: which files join a main file, in which order, and what
 * happens when one of them cannot be had.  The stand-ins of syscall_fail.c
 * take the reader's readdir() and openat() so that they can be disturbed
 * on purpose.
 */
#define _XOPEN_SOURCE 700
#define _GNU_SOURCE /* F_SETLEASE */

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "syscall_fail.h"
#include "testlib.h"

/* How the next openat() of a listed name is disturbed, to stand for another
 * process that changes the directory between the check and the open. */
struct disturbance {
    const char *name;     /* listed name whose open is disturbed, or NULL */
    const char *swap_in;  /* path renamed over it just before it is opened */
    int remove;           /* when non-zero, the name is removed instead */
    int fail_errno;       /* when non-zero, the open fails with this instead */
    int every_open;       /* fail_errno for every open of the name, not once */
};
static struct disturbance disturbance;
/* Opens of the disturbed name that failed with fail_errno. */
static int failed_opens;

/* Carry out the disturbance armed for name, once; returns -1 with errno set
 * when the open is to fail, 0 when it goes on. */
static int disturb(int dir_fd, const char *name)
{
    struct disturbance now = disturbance;
    if (!now.every_open)
        disturbance = (struct disturbance){0};
    if (now.fail_errno) {
        failed_opens++;
        errno = now.fail_errno;
        return -1;
    }
    if (now.remove && unlinkat(dir_fd, name, 0) != 0)
        FAIL("cannot remove %s: %s", name, strerror(errno));
    if (now.swap_in && renameat(AT_FDCWD, now.swap_in, dir_fd, name) != 0)
        FAIL("cannot swap %s: %s", name, strerror(errno));
    return 0;
}

/* The hook of openat(): the disturbance armed for name, if any. */
static int disturb_armed(int dir_fd, const char *name)
{
    if (!disturbance.name || strcmp(disturbance.name, name) != 0)
        return 0;
    return disturb(dir_fd, name);
}

/* A file in the case's directory that gives the single entry "from = name". */
static char *drop(const char *name)
{
    return test_write_text(name, test_printf("from = %s\n", name));
}

static int among(const char *name, const char *const *names, int count)
{
    for (int i = 0; i < count; i++)
        if (strcmp(name, names[i]) == 0)
            return 1;
    return 0;
}

/* The transcript expected from the main file's one entry "main" followed by
 * the drop-ins named in joined, in the order of the listing of dir. */
static char *expected_in(const char *dir_path, const char *const *joined, int count)
{
    char *expected = test_printf("null \"main\" null\n");
    DIR *dir = opendir(dir_path);
    if (!dir) {
        FAIL("cannot list %s: %s", dir_path, strerror(errno));
        return expected;
    }
    struct dirent *item;
    while ((item = readdir(dir)) != NULL)
        if (among(item->d_name, joined, count))
            expected = test_printf("%snull \"from\" \"%s\"\n", expected, item->d_name);
    closedir(dir);
    return expected;
}

/* The same for the case's directory. */
static char *expected_from_listing(const char *const *joined, int count)
{
    return expected_in(test_dir(), joined, count);
}

/* drop() in the subdirectory given as prefix ("" or "dir/"). */
static void drop_in(const char *prefix, const char *name)
{
    test_write_text(test_printf("%s%s", prefix, name), test_printf("from = %s\n", name));
}

/* Make a socket file at name in the case's directory (bound by its short
 * relative name, as socket paths are limited to about a hundred bytes). */
static int make_socket(const char *name)
{
    char saved[4096];
    struct sockaddr_un address;
    if (!getcwd(saved, sizeof saved) || strlen(name) >= sizeof address.sun_path)
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, name);
    int status = -1;
    if (chdir(test_dir()) == 0) {
        status = bind(fd, (struct sockaddr *)&address, sizeof address);
        if (chdir(saved) != 0)
            status = -1;
    }
    close(fd);
    return status;
}

static void non_regular_names_are_passed_over(const void *arg)
{
    (void)arg;
    char *main = test_write_text("foo.conf", "main\n");
    drop("foo_b.conf");
    drop("bar.conf");
    test_mkdir("foo_dir");
    drop("foo.conf.bak");
    drop("foo_a");
    drop("foo_");
    drop("foo.conf_x");
    drop("xfoo_y");
    if (!CHECK_INT(symlink("foo_b.conf", test_path("foo_link")), 0) ||
        !CHECK_INT(mkfifo(test_path("foo_fifo"), 0644), 0))
        return;
    alarm(20); /* a FIFO opened for reading must not block the reader */
    int opened = tarvel_opendyncfg(main);
    alarm(0);
    if (!CHECK_INT(opened, 1))
        return;
    const char *joined[] = {"foo_b.conf", "foo_a", "foo_"};
    CHECK_STR(transcript_pass(), expected_from_listing(joined, 3));
    CHECK(tarvel_getcfg() == NULL);
}

/* A directory, a FIFO and a socket with the prefix add neither entries nor
 * descriptors: the open set holds one descriptor per regular file. */
static void other_kinds_hold_no_descriptor(const void *arg)
{
    (void)arg;
    char *main = test_write_text("svc.conf", "main\n");
    drop("svc_1");
    test_mkdir("svc_dir");
    drop("svc_2");
    if (!CHECK_INT(mkfifo(test_path("svc_fifo"), 0644), 0) ||
        !CHECK_INT(make_socket("svc_socket"), 0))
        return;
    int before = test_count_fds();
    alarm(20);
    int opened = tarvel_opendyncfg(main);
    alarm(0);
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_INT(test_count_fds() - before, 3);
    const char *joined[] = {"svc_1", "svc_2"};
    CHECK_STR(transcript_pass(), expected_from_listing(joined, 2));
    tarvel_closecfg();
    CHECK_INT(test_count_fds(), before);
}

struct rule_case {
    const char *name;
    const char *main;
    const char *joined[4];
    const char *left_out[14];
    const char *directory; /* subdirectory of the files, or NULL */
};

static const struct rule_case rule_cases[] = {
    {"DotfilePrefix", ".h.conf", {".h_1"}, {"..h_x", "h_1"}},
    {"ConfInTheMiddle", "m.config", {"m_a"}, {"m.config_a", "ma"}},
    {"TextBehindConfIsDropped", "foo.conf.d", {"foo_1"}, {"foo.conf.d_1"}},
    {"FirstConfCounts", "a.conf.conf", {"a_z"}, {"a.conf_z"}},
    {"BaseNameIsConfAlone", ".conf", {"_x", "_"}, {"x_"}},
    {"NoMatchGivesTheMainFileAlone", "solo.conf", {NULL}, {"solo", "solo.conf2", "other_1"}},
    /* Every byte of the prefix counts, the last one too. */
    {"LastPrefixByteCounts", "foo.conf", {"foo_1"}, {"fox_1", "fo_1"}},
    {"OneBytePrefix", "m.conf", {"m_1"}, {"x_1", "_1"}},
    /* ".conf" is looked for in the base name only. */
    {"ConfInTheDirectoryNameCountsNot", "app.conf", {"app_1"}, {"x_1", "x.conf_1"}, "x.conf.d"},
    /* The copies that editors and package managers leave beside a drop-in
     * are not read; a name that only holds such an ending joins. */
    {"LeftoversOfEditorsAndPackageManagersArePassedOver", "app.conf",
     {"app_local.conf", "app_x.conf.bak", "app_b", "app_x.rpmnew.conf"},
     {"app_local.conf~", "app_local.conf.apk-new", "app_local.conf-opkg", "app_local.conf.dpkg-old",
      "app_local.conf.dpkg-new", "app_local.conf.dpkg-dist", "app_local.conf.dpkg-tmp",
      "app_local.conf.ucf-old", "app_local.conf.ucf-new", "app_local.conf.ucf-dist",
      "app_local.conf.rpmnew", "app_local.conf.rpmsave", "app_local.conf.rpmorig", "app_~"}},
    /* Only the whole ending counts, and only at the end of the name. */
    {"LeftoverEndingsMatchWhole", "app.conf", {"app_x.dpkg-ol", "app_xrpmnew_", "app_x~.conf"},
     {"app_x.dpkg-old"}},
};

static void rule_case(const void *arg)
{
    const struct rule_case *c = arg;
    const char *prefix = "";
    if (c->directory) {
        test_mkdir(c->directory);
        prefix = test_printf("%s/", c->directory);
    }
    char *main = test_write_text(test_printf("%s%s", prefix, c->main), "main\n");
    int joined = 0;
    for (; joined < 4 && c->joined[joined]; joined++)
        drop_in(prefix, c->joined[joined]);
    for (int i = 0; i < 14 && c->left_out[i]; i++)
        drop_in(prefix, c->left_out[i]);
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    CHECK_STR(transcript_pass(), expected_in(c->directory ? test_path(c->directory) : test_dir(),
                                             c->joined, joined));
}

static void path_without_directory(const void *arg)
{
    (void)arg;
    test_write_text("foo.conf", "main\n");
    drop("foo_1");
    char saved[4096];
    if (!CHECK(getcwd(saved, sizeof saved) != NULL) || !CHECK_INT(chdir(test_dir()), 0))
        return;
    int opened = tarvel_opendyncfg("foo.conf");
    char *entries = transcript_pass();
    if (!CHECK_INT(chdir(saved), 0))
        return;
    const char *joined[] = {"foo_1"};
    if (CHECK_INT(opened, 1))
        CHECK_STR(entries, expected_from_listing(joined, 1));
}

static void failures_leave_nothing_open(const void *arg)
{
    (void)arg;
    char *main = test_write_text("plain.txt", "main\n");
    int before = test_count_fds();
    CHECK_INT(tarvel_opendyncfg(test_path("missing.conf")), 0);
    CHECK_INT(tarvel_opendyncfg(main), 0); /* no ".conf" in the base name */
    test_mkdir("x.conf.d");
    char *plain = test_write_text("x.conf.d/plain", "main\n");
    errno = 0;
    CHECK_INT(tarvel_opendyncfg(plain), 0); /* ".conf" in the directory only */
    CHECK_INT(errno, EINVAL);
    CHECK_INT(tarvel_opendyncfg(NULL), 0);
    CHECK_INT(test_count_fds(), before);
    CHECK(tarvel_getcfg() == NULL);
    if (!CHECK_INT(tarvel_opencfg(main), 1))
        return;
    CHECK_STR(transcript_pass(), "null \"main\" null\n");
}

static void open_while_open(const void *arg)
{
    (void)arg;
    char *first = test_write_text("one.conf", "a\nb\n");
    char *second = test_write_text("two.conf", "c\n");
    test_write_text("two_x", "d\n");
    if (!CHECK_INT(tarvel_opencfg(first), 1) || !CHECK(tarvel_getcfg() != NULL))
        return;
    CHECK_INT(tarvel_opendyncfg(second), 0);
    CHECK_STR(transcript_pass(), "null \"b\" null\n");
}

static void every_descriptor_is_cloexec(const void *arg)
{
    (void)arg;
    char *main = test_write_text("foo.conf", "main\n");
    drop("foo_1");
    drop("foo_2");
    struct test_fd before[64], during[64], after[64];
    int before_count = test_list_fds(before, 64);
    if (!CHECK(before_count >= 0 && before_count < 60))
        return;
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    int during_count = test_list_fds(during, 64);
    int added = 0;
    for (int i = 0; i < during_count && i < 64; i++) {
        if (test_fd_listed(before, before_count, during[i]))
            continue;
        added++;
        if (!during[i].cloexec)
            FAIL("descriptor %d is not close-on-exec", during[i].fd);
    }
    CHECK_INT(added, 3);
    tarvel_closecfg();
    int after_count = test_list_fds(after, 64);
    CHECK(test_same_fds(after, after_count, before, before_count));
}

static void top_of_drop_in_under_section_before(const void *arg)
{
    (void)arg;
    char *main = test_write_text("srv.conf", "[net]\nhost = a\n");
    test_write_text("srv_port", "port = 80\n[disk]\nsize = 1\n");
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    CHECK_STR(transcript_pass(),
              "\"net\" \"host\" \"a\"\n\"net\" \"port\" \"80\"\n\"disk\" \"size\" \"1\"\n");
}

/* Position of name in the directory listing (-1 when not listed). */
static int listed_at(const char *name)
{
    DIR *dir = opendir(test_dir());
    if (!dir)
        return -1;
    int position = -1;
    struct dirent *item;
    for (int i = 0; position < 0 && (item = readdir(dir)) != NULL; i++)
        if (strcmp(item->d_name, name) == 0)
            position = i;
    closedir(dir);
    return position;
}

/* A broken header ends the pass in its own file; the rest comes later, and
 * the line number counts the lines of that file alone. */
static void broken_header_in_a_drop_in(const void *arg)
{
    (void)arg;
    char *main = test_write_text("app.conf", "# main\n[m]\nfirst\n");
    test_write_text("app_broken", "p\n[oops\nq\n");
    test_write_text("app_tail", "[t]\nr\n");
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    capture_stderr_begin();
    char *first_pass = transcript_pass();
    char *second_pass = transcript_pass();
    char *third_pass = transcript_pass();
    CHECK_STR(capture_stderr_end(), "Syntax error: Line 2. No matching ] for section entry\n");
    CHECK_STR(third_pass, "");
    int broken_first = listed_at("app_broken") < listed_at("app_tail");
    CHECK_STR(first_pass, broken_first
                              ? "\"m\" \"first\" null\n\"m\" \"p\" null\n\"t\" \"r\" null\n"
                              : "\"m\" \"first\" null\n\"t\" \"r\" null\n\"t\" \"p\" null\n");
    CHECK_STR(second_pass, "\"t\" \"q\" null\n");
}

static void listing_that_fails_part_way(const void *arg)
{
    (void)arg;
    char *main = test_write_text("foo.conf", "main\n");
    drop("foo_1");
    drop("foo_2");
    int before = test_count_fds();
    fail_arm(FAIL_READDIR, 3, EIO); /* ".", "..", then a drop-in perhaps */
    CHECK_INT(tarvel_opendyncfg(main), 0);
    CHECK(fail_given(FAIL_READDIR));
    fail_disarm();
    CHECK_INT(test_count_fds(), before);
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    const char *joined[] = {"foo_1", "foo_2"};
    CHECK_STR(transcript_pass(), expected_from_listing(joined, 2));
}

/* What is renamed over the drop-in after its check and before its open. */
static int make_link(const char *name)
{
    return symlink("secret", test_path(name));
}

static int make_fifo(const char *name)
{
    return mkfifo(test_path(name), 0644);
}

/* A new version of the drop-in, as a tool that writes a file and renames it
 * into place makes. */
static int make_regular(const char *name)
{
    test_write_text(name, "from = foo_swapped\nrenamed = yes\n");
    return 0;
}

struct swap_case {
    const char *name;
    int (*make)(const char *name); /* NULL: the drop-in is removed instead */
    int fail_errno; /* when non-zero, the open fails with it instead */
    int joins;      /* the file renamed over the name joins the set */
};

static const struct swap_case swap_cases[] = {
    {"SymbolicLink", make_link},
    {"Fifo", make_fifo},
    {"RegularFileRenamedIntoPlace", make_regular, 0, 1},
    {"Socket", make_socket},
    {"Removed", NULL},
    /* A device node whose driver is not loaded, as its open reports it. */
    {"DeviceWithoutADriver", NULL, ENODEV},
    {"DeviceOrSocketWithoutAnEnd", NULL, ENXIO},
};

static void catch_alarm(int signal_number);

/* The transcript of the set of swap_case() and lease_swap_case(): the main
 * file and foo_kept, and, when the file renamed over foo_swapped joins, its
 * entries in foo_swapped's place. */
static char *expected_after_swap(int joins)
{
    const char *joined[] = {"foo_kept", "foo_swapped"};
    char *expected = expected_from_listing(joined, joins ? 2 : 1);
    if (joins) {
        const char *old = "null \"from\" \"foo_swapped\"\n";
        char *at = strstr(expected, old) + strlen(old);
        expected = test_printf("%.*snull \"renamed\" \"yes\"\n%s", (int)(at - expected), expected, at);
    }
    return expected;
}

/* The drop-in is replaced or removed after its check and before its open:
 * what is read must be a regular file that the name holds at the open (the
 * new one, for a file renamed into place), or nothing, and the set opens
 * without it. */
static void swap_case(const void *arg)
{
    const struct swap_case *c = arg;
    char *main = test_write_text("foo.conf", "main\n");
    drop("foo_swapped");
    drop("foo_kept");
    test_write_text("secret", "leaked = yes\n");
    if (c->fail_errno) {
        disturbance.fail_errno = c->fail_errno;
    } else if (c->make) {
        if (!CHECK_INT(c->make("intruder"), 0))
            return;
        disturbance.swap_in = test_path("intruder");
    } else {
        disturbance.remove = 1;
    }
    disturbance.name = "foo_swapped";
    int before = test_count_fds();
    alarm(20);
    int opened = tarvel_opendyncfg(main);
    alarm(0);
    CHECK(disturbance.name == NULL); /* the open was disturbed */
    disturbance = (struct disturbance){0};
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_INT(test_count_fds() - before, c->joins ? 3 : 2);
    CHECK_STR(transcript_pass(), expected_after_swap(c->joins));
}

/* The open of a drop-in answers with an error, once or every time: EACCES
 * fails the call; EAGAIN (a lease, or a file system whose back end is
 * away) makes the reader open the name once more, as a main file is
 * opened, and fail the call with that open's error, never trying a third
 * time. */
struct refused_case {
    const char *name;
    int error;
    int every_open;
    int opens;     /* failed opens of the name */
    int fails;     /* the call fails with error; else the drop-in joins */
};

static const struct refused_case refused_cases[] = {
    {"PermissionDenied", EACCES, 0, 1, 1},
    {"EagainOnce", EAGAIN, 0, 1, 0},
    {"EagainEveryTime", EAGAIN, 1, 2, 1},
};

static void drop_in_that_cannot_be_opened(const void *arg)
{
    const struct refused_case *c = arg;
    char *main = test_write_text("foo.conf", "main\n");
    drop("foo_1");
    drop("foo_refused");
    int before = test_count_fds();
    disturbance = (struct disturbance){"foo_refused", NULL, 0, c->error, c->every_open};
    failed_opens = 0;
    alarm(10); /* an open tried again without end fails the case */
    errno = 0;
    int opened = tarvel_opendyncfg(main);
    int error = errno;
    alarm(0);
    disturbance = (struct disturbance){0};
    CHECK_INT(failed_opens, c->opens);
    if (c->fails) {
        CHECK_FAILED_OPEN(opened, error, c->error, before);
        return;
    }
    if (!CHECK_INT(opened, 1))
        return;
    const char *joined[] = {"foo_1", "foo_refused"};
    CHECK_STR(transcript_pass(), expected_from_listing(joined, 2));
}

/* The open of foo_swapped that does not wait meets a lease (the openat()
 * stand-in answers EAGAIN), and its name is swapped: before the reader
 * checks it again (at that refused open), or after that check, at the
 * open that waits as a main file's does (or that open fails with
 * fail_errno instead).  That open is held to what the first one is:
 * anything but a regular file is passed over, a FIFO is never opened (it
 * would wait for a writer), a symbolic link is not followed, and the
 * descriptor is close-on-exec. */
struct lease_swap_case {
    const char *name;
    int (*make)(const char *name); /* what is renamed over foo_swapped */
    int at_waiting_open;  /* swapped after the second check; else before */
    int fail_errno;       /* when non-zero, the open that waits fails so */
    int opens;            /* opens of foo_swapped */
    int joins;            /* the file renamed over the name joins the set */
};

static const struct lease_swap_case lease_swap_cases[] = {
    {"FifoBeforeTheSecondCheck", make_fifo, 0, 0, 1},
    {"LinkBeforeTheSecondCheck", make_link, 0, 0, 1},
    {"LinkAtTheWaitingOpen", make_link, 1, 0, 2},
    {"SocketAtTheWaitingOpen", make_socket, 1, 0, 2},
    {"DeviceWithoutADriverAtTheWaitingOpen", NULL, 1, ENODEV, 2},
    {"RegularFileAtTheWaitingOpen", make_regular, 1, 0, 2, 1},
};

static struct {
    const struct lease_swap_case *c;
    int opens;
} lease_swap;

/* The hook of openat() for lease_swap_case(). */
static int refuse_then_swap(int dir_fd, const char *name)
{
    const struct lease_swap_case *c = lease_swap.c;
    if (!c || strcmp(name, "foo_swapped") != 0)
        return 0;
    int open = ++lease_swap.opens;
    if (c->make && open == (c->at_waiting_open ? 2 : 1) &&
        renameat(AT_FDCWD, test_path("intruder"), dir_fd, name) != 0)
        FAIL("cannot swap %s: %s", name, strerror(errno));
    if (open == 1 || (open == 2 && c->fail_errno)) {
        errno = open == 1 ? EAGAIN : c->fail_errno;
        return -1;
    }
    return 0;
}

static void lease_swap_case(const void *arg)
{
    const struct lease_swap_case *c = arg;
    char *main = test_write_text("foo.conf", "main\n");
    drop("foo_swapped");
    drop("foo_kept");
    test_write_text("secret", "leaked = yes\n");
    if (c->make && !CHECK_INT(c->make("intruder"), 0))
        return;
    struct test_fd before[64], during[64];
    int before_count = test_list_fds(before, 64);
    if (!CHECK(before_count >= 0 && before_count < 60))
        return;
    /* A signal ends an open that waits on a FIFO (EINTR), failing the case. */
    struct sigaction action, saved;
    memset(&action, 0, sizeof action);
    action.sa_handler = catch_alarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved);
    lease_swap.c = c;
    lease_swap.opens = 0;
    fail_openat_hook = refuse_then_swap;
    alarm(5);
    errno = 0;
    int opened = tarvel_opendyncfg(main);
    int error = errno;
    alarm(0);
    fail_openat_hook = disturb_armed;
    lease_swap.c = NULL;
    sigaction(SIGALRM, &saved, NULL);
    CHECK_INT(lease_swap.opens, c->opens);
    if (!CHECK_INT(opened, 1)) {
        FAIL("the open failed: %s", strerror(error));
        return;
    }
    int during_count = test_list_fds(during, 64);
    int added = 0;
    for (int i = 0; i < during_count && i < 64; i++) {
        if (test_fd_listed(before, before_count, during[i]))
            continue;
        added++;
        if (!during[i].cloexec)
            FAIL("descriptor %d is not close-on-exec", during[i].fd);
    }
    CHECK_INT(added, c->joins ? 3 : 2);
    CHECK_STR(transcript_pass(), expected_after_swap(c->joins));
}

/* Write text to the file at path; 0 on success. */
static int put(const char *path, const char *text)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    size_t size = strlen(text);
    int status = write(fd, text, size) == (ssize_t)size ? 0 : -1;
    return close(fd) == 0 ? status : -1;
}

/* Exit statuses of the unprivileged child. */
enum {
    CHILD_CANNOT_DROP = 10,
    CHILD_OPENED = 11,
    CHILD_LEAKED = 12,
    CHILD_UNUSABLE = 13,
    CHILD_CANNOT_REACH = 20,
    CHILD_READS_ANYTHING = 21,
};

/* In the child: give up root, then open the set whose one drop-in the
 * child may not read. */
static void unprivileged_child(const char *main, const char *denied)
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(CHILD_CANNOT_DROP);
    prctl(PR_SET_DUMPABLE, 1); /* keep /proc/self/fd readable */
    if (access(main, R_OK) != 0)
        _exit(CHILD_CANNOT_REACH);
    int fd = open(denied, O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        _exit(CHILD_READS_ANYTHING);
    int before = test_count_fds();
    if (tarvel_opendyncfg(main) != 0)
        _exit(CHILD_OPENED);
    if (test_count_fds() != before)
        _exit(CHILD_LEAKED);
    if (tarvel_opencfg(main) != 1)
        _exit(CHILD_UNUSABLE);
    _exit(0);
}

/* The same, made real: a reader without privileges and a file it may not
 * read.  The files lie in a directory of their own under /tmp, which the
 * child can reach wherever the build tree lives. */
static void unreadable_drop_in(const void *arg)
{
    (void)arg;
    char *dir = test_printf("/tmp/tarvel-unreadable-XXXXXX");
    if (!mkdtemp(dir)) {
        FAIL("cannot make a directory under /tmp: %s", strerror(errno));
        return;
    }
    char *main = test_printf("%s/foo.conf", dir);
    char *denied = test_printf("%s/foo_denied", dir);
    if (CHECK_INT(chmod(dir, 0755), 0) && CHECK_INT(put(main, "main\n"), 0) &&
        CHECK_INT(put(denied, "from = foo_denied\n"), 0) && CHECK_INT(chmod(denied, 0), 0)) {
        fflush(stdout);
        pid_t child = fork();
        if (child == 0)
            unprivileged_child(main, denied);
        int status = 0;
        if (CHECK(child > 0) && CHECK_INT(waitpid(child, &status, 0), child) &&
            CHECK(WIFEXITED(status))) {
            int code = WEXITSTATUS(status);
            if (code == CHILD_CANNOT_REACH)
                test_skip("an unprivileged process cannot read a file under /tmp");
            else if (code == CHILD_READS_ANYTHING)
                test_skip("this process may read files of mode 0 even without root");
            else if (!CHECK_INT(code, 0))
                FAIL("10: cannot drop privileges, 11: open succeeded, 12: descriptor leaked, "
                     "13: reader not usable");
        }
    }
    if (test_remove_tree(dir) != 0)
        FAIL("cannot remove %s: %s", dir, strerror(errno));
}

/* How the holder of a lease answers the kernel's notice that an open
 * breaks it. */
enum holder_kind {
    GIVES_UP,      /* holds on a little (the reader waits), then gives it up */
    TAKES_IT_BACK, /* gives it up and takes a new one at once, each time (a
                    * file server granting a lease to each client that asks) */
    HOLDS_ON,      /* keeps it for 3 s, until after the reader's signal */
};

/* A file under another process's write lease (F_SETLEASE, as a file
 * server takes for its clients): which file of the set holds it, how the
 * set is opened, and what the holder does. */
struct lease_case {
    const char *name;
    const char *leased; /* "main.conf" or "main_1" */
    int drop_ins;       /* opened with tarvel_opendyncfg() */
    enum holder_kind holder;
};

static const struct lease_case lease_cases[] = {
    {"MainFile", "main.conf", 0, GIVES_UP},
    {"DropIn", "main_1", 1, GIVES_UP},
    {"MainFileWhoseHolderTakesItBack", "main.conf", 0, TAKES_IT_BACK},
    {"DropInWhoseHolderTakesItBack", "main_1", 1, TAKES_IT_BACK},
    {"MainFileWaitEndsOnASignal", "main.conf", 0, HOLDS_ON},
    {"DropInWaitEndsOnASignal", "main_1", 1, HOLDS_ON},
};

static volatile sig_atomic_t lease_broken;

static void note_lease_break(int signal_number)
{
    (void)signal_number;
    lease_broken = 1;
}

/* Exit statuses of the lease holder. */
enum {
    HOLDER_CANNOT_OPEN = 30,
    HOLDER_NO_LEASES = 31,
    HOLDER_NOT_TOLD = 32,
    HOLDER_STARVES_THE_READER = 33,
};

/* In the child: take a write lease on path, tell the parent, and answer
 * each break of it as kind says.  A holder that takes the lease back gives
 * up once it cannot (the reader has the file open, or waits to), and ends
 * after 100 leases taken back (about a second of a reader that tries again
 * every 10 ms), which lets such a reader in. */
static void hold_lease(const char *path, int ready_fd, enum holder_kind kind)
{
    sigset_t blocked, waiting;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGIO);
    sigprocmask(SIG_BLOCK, &blocked, &waiting);
    sigdelset(&waiting, SIGIO);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = note_lease_break;
    sigaction(SIGIO, &action, NULL);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        _exit(HOLDER_CANNOT_OPEN);
    char status = fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    if (write(ready_fd, &status, 1) != 1 || status != 'y')
        _exit(HOLDER_NO_LEASES);
    alarm(20);
    for (int taken_back = 0;; taken_back++) {
        while (!lease_broken)
            sigsuspend(&waiting);
        lease_broken = 0;
        poll(NULL, 0, kind == GIVES_UP ? 200 : kind == HOLDS_ON ? 3000 : 0);
        /* While it breaks, the lease reads as what it is to become. */
        if (fcntl(fd, F_GETLEASE) == F_UNLCK)
            _exit(HOLDER_NOT_TOLD); /* the lease went before it was given up */
        fcntl(fd, F_SETLEASE, F_UNLCK);
        if (kind != TAKES_IT_BACK || fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
            _exit(0);
        if (taken_back == 100)
            _exit(HOLDER_STARVES_THE_READER);
    }
}

static volatile sig_atomic_t alarms_caught;

static void catch_alarm(int signal_number)
{
    (void)signal_number;
    alarms_caught = alarms_caught + 1;
}

/* Open the set as the case says, with a signal whose handler does not
 * restart calls 300 ms into the open for a holder that holds on.  Returns
 * what the open call returned, with errno as it left it. */
static int open_under_the_lease(const struct lease_case *c, const char *main)
{
    struct sigaction action, saved;
    memset(&action, 0, sizeof action);
    action.sa_handler = catch_alarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved);
    struct itimerval timer, off;
    memset(&timer, 0, sizeof timer);
    memset(&off, 0, sizeof off);
    /* Else the alarm bounds a wait that must not be long (the kernel's
     * lease-break time is 45 s) and fails the case. */
    if (c->holder == HOLDS_ON)
        timer.it_value.tv_usec = 300 * 1000;
    else
        timer.it_value.tv_sec = 10;
    alarms_caught = 0;
    setitimer(ITIMER_REAL, &timer, NULL);
    int opened = c->drop_ins ? tarvel_opendyncfg(main) : tarvel_opencfg(main);
    int error = errno;
    setitimer(ITIMER_REAL, &off, NULL);
    sigaction(SIGALRM, &saved, NULL);
    if (c->holder != HOLDS_ON && alarms_caught)
        FAIL("the open took more than 10 s");
    errno = error;
    return opened;
}

/* The file opens once the holder gives the lease up, a drop-in as a main
 * file does, and the set is read whole; a holder that takes the lease back
 * at once does not keep the reader out.  A signal ends the wait of either
 * with EINTR, the reader closed. */
static void file_under_a_lease(const void *arg)
{
    const struct lease_case *c = arg;
    char *main = test_write_text("main.conf", "a = main\n");
    test_write_text("main_1", "b = drop-in\n");
    int ready[2];
    if (!CHECK_INT(pipe(ready), 0))
        return;
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        hold_lease(test_path(c->leased), ready[1], c->holder);
    }
    close(ready[1]);
    char status = 0;
    int got = (int)read(ready[0], &status, 1);
    close(ready[0]);
    int opened = -1, error = 0, before = test_count_fds();
    if (got == 1 && status == 'y') {
        opened = open_under_the_lease(c, main);
        error = errno;
    }
    if (c->holder == HOLDS_ON && child > 0)
        kill(child, SIGKILL);
    int wait_status = 0;
    if (!CHECK(child > 0) || !CHECK_INT(waitpid(child, &wait_status, 0), child))
        return;
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == HOLDER_NO_LEASES) {
        test_skip("the file system of the build tree takes no leases");
        return;
    }
    if (c->holder == HOLDS_ON) {
        CHECK_FAILED_OPEN(opened, error, EINTR, before);
        return;
    }
    if (!CHECK(WIFEXITED(wait_status)) || !CHECK_INT(WEXITSTATUS(wait_status), 0))
        FAIL("30: the holder cannot open the file, 32: the lease went before it was given "
             "up, 33: the holder took the lease back 100 times");
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_STR(transcript_pass(), c->drop_ins ? "null \"a\" \"main\"\nnull \"b\" \"drop-in\"\n"
                                             : "null \"a\" \"main\"\n");
}

/* Exit statuses of the child that reads the root directory. */
enum {
    ROOT_CANNOT_CHROOT = 40,
    ROOT_NOT_OPENED = 41,
    ROOT_OTHER_ENTRIES = 42,
};

/* "/r.conf" lists the root directory: in a child whose root is the case's
 * directory (chroot(), as root or in a user namespace of its own). */
static void main_file_in_the_root_directory(const void *arg)
{
    (void)arg;
    test_write_text("r.conf", "main\n");
    drop("r_1");
    drop("r_2");
    const char *joined[] = {"r_1", "r_2"};
    char *expected = expected_from_listing(joined, 2);
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        if (chroot(test_dir()) != 0 &&
            (unshare(CLONE_NEWUSER) != 0 || chroot(test_dir()) != 0))
            _exit(ROOT_CANNOT_CHROOT);
        if (chdir("/") != 0 || tarvel_opendyncfg("/r.conf") != 1)
            _exit(ROOT_NOT_OPENED);
        _exit(strcmp(transcript_pass(), expected) == 0 ? 0 : ROOT_OTHER_ENTRIES);
    }
    int status = 0;
    if (!CHECK(child > 0) || !CHECK_INT(waitpid(child, &status, 0), child) || !CHECK(WIFEXITED(status)))
        return;
    if (WEXITSTATUS(status) == ROOT_CANNOT_CHROOT)
        test_skip("neither root nor a user namespace of its own may change the root directory");
    else if (!CHECK_INT(WEXITSTATUS(status), 0))
        FAIL("41: the set did not open, 42: other entries than the main file's and r_1's, r_2's");
}

/* More drop-ins than the process may open descriptors: a clean failure. */
static void more_drop_ins_than_descriptors(const void *arg)
{
    (void)arg;
    const int count = 200;
    char *main = test_write_text("many.conf", "main\n");
    for (int i = 0; i < count; i++)
        test_write_text(test_printf("many_%d", i), test_printf("k = %d\n", i));
    struct rlimit saved;
    if (!CHECK_INT(getrlimit(RLIMIT_NOFILE, &saved), 0))
        return;
    int before = test_count_fds();
    struct rlimit lowered = saved;
    lowered.rlim_cur = 64;
    if (!CHECK_INT(setrlimit(RLIMIT_NOFILE, &lowered), 0))
        return;
    int opened = tarvel_opendyncfg(main);
    int after = test_count_fds();
    if (!CHECK_INT(setrlimit(RLIMIT_NOFILE, &saved), 0))
        return;
    CHECK_INT(opened, 0);
    CHECK_INT(after, before);
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    CHECK_INT(transcript_lines(transcript_pass()), count + 1);
}

static void thousand_drop_ins(const void *arg)
{
    (void)arg;
    enum { COUNT = 1000 };
    char *main = test_write_text("big.conf", "main\n");
    const char *names[COUNT];
    for (int i = 0; i < COUNT; i++) {
        names[i] = test_printf("big_%d", i);
        drop(names[i]);
    }
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    CHECK_STR(transcript_pass(), expected_from_listing(names, COUNT));
}

/* A case run with the types that readdir() gives for the names. */
struct listed_run {
    void (*body)(const void *arg);
    const void *arg;
    int type;
};

static void with_listed_type(const void *arg)
{
    const struct listed_run *run = arg;
    fail_readdir_type = run->type;
    run->body(run->arg);
    fail_readdir_type = FAIL_LISTED_TYPE;
}

/* Run the case that hangs on what kind of file a name is three times: with
 * the file system's listing; with one that tells no type (DT_UNKNOWN: each
 * name is checked with fstatat()); and with one that calls every name a
 * regular file (the check of the opened descriptor alone keeps the others
 * out, and nothing waits). */
static void run_by_listed_type(const char *group, const char *name, void (*body)(const void *arg),
                               const void *arg)
{
    /* The listing's part of the name goes between the group and the case,
     * as a case selects the cases whose names continue it with ".". */
    static const struct {
        const char *part;
        int type;
    } listings[] = {
        {"", FAIL_LISTED_TYPE},
        {"TypeNotListed.", DT_UNKNOWN},
        {"ListedAsRegular.", DT_REG},
    };
    char names[3][200];
    for (size_t i = 0; i < sizeof listings / sizeof listings[0]; i++)
        snprintf(names[i], sizeof names[i], "%s.%s%s", group, listings[i].part, name);
    for (size_t i = 0; i < sizeof listings / sizeof listings[0]; i++) {
        struct listed_run run = {body, arg, listings[i].type};
        test_run(names[i], with_listed_type, &run);
    }
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    fail_openat_hook = disturb_armed;
    run_by_listed_type("DropIns", "RegularFilesWithThePrefixJoinInListingOrder",
                       non_regular_names_are_passed_over, NULL);
    run_by_listed_type("DropIns", "OtherKindsOfFileHoldNoDescriptor", other_kinds_hold_no_descriptor,
                       NULL);
    for (size_t i = 0; i < sizeof rule_cases / sizeof rule_cases[0]; i++)
        test_run(test_printf("DropInRule.%s", rule_cases[i].name), rule_case, &rule_cases[i]);
    test_run("DropIns.PathWithoutDirectoryListsTheCurrentDirectory", path_without_directory,
             NULL);
    test_run("DropIns.FailuresLeaveTheReaderClosedWithNothingOpen", failures_leave_nothing_open,
             NULL);
    test_run("DropIns.OpenWhileOpenLeavesTheOpenSetAlone", open_while_open, NULL);
    test_run("DropIns.EveryDescriptorIsCloseOnExec", every_descriptor_is_cloexec, NULL);
    test_run("DropIns.EntryAtTheTopOfADropInFallsUnderTheSectionBefore",
             top_of_drop_in_under_section_before, NULL);
    test_run("DropIns.BrokenHeaderInADropInResumesInTheNextPass", broken_header_in_a_drop_in,
             NULL);
    test_run("DropIns.ListingThatFailsPartWayFailsTheCall", listing_that_fails_part_way, NULL);
    for (size_t i = 0; i < sizeof swap_cases / sizeof swap_cases[0]; i++)
        run_by_listed_type("SwappedDropIn", swap_cases[i].name, swap_case, &swap_cases[i]);
    for (size_t i = 0; i < sizeof lease_swap_cases / sizeof lease_swap_cases[0]; i++)
        run_by_listed_type("SwappedAfterALease", lease_swap_cases[i].name, lease_swap_case,
                           &lease_swap_cases[i]);
    for (size_t i = 0; i < sizeof refused_cases / sizeof refused_cases[0]; i++)
        test_run(test_printf("RefusedOpen.%s", refused_cases[i].name), drop_in_that_cannot_be_opened,
                 &refused_cases[i]);
    test_run("DropIns.UnreadableDropInFailsTheWholeCall", unreadable_drop_in, NULL);
    for (size_t i = 0; i < sizeof lease_cases / sizeof lease_cases[0]; i++)
        test_run(test_printf("FileUnderALease.%s", lease_cases[i].name), file_under_a_lease,
                 &lease_cases[i]);
    test_run("DropIns.MainFileInTheRootDirectoryListsIt", main_file_in_the_root_directory, NULL);
    test_run("DropIns.MoreDropInsThanDescriptorsFailsCleanly", more_drop_ins_than_descriptors,
             NULL);
    test_run("DropIns.ThousandDropInsAreReadInListingOrder", thousand_drop_ins, NULL);
    return test_report();
}
