// What child processes owe on POSIX beyond the shared behaviour: no zombie is
// ever left, a child inherits nothing but its standard streams, pipes work for
// a caller without standard streams, a write to a child that has gone does
// not raise SIGPIPE, and the input-idle wait answers at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "../child_program.h"
#include "os/os_process.h"

namespace {

// Children of this process that have ended but were never collected.
int zombie_children() {
    int zombies = 0;
    DIR *processes = opendir("/proc");
    if (!processes) return -1;
    while (dirent *entry = readdir(processes)) {
        std::string stat_path = std::string("/proc/") + entry->d_name + "/stat";
        FILE *stat = fopen(stat_path.c_str(), "r");
        if (!stat) continue;
        char line[512] = {};
        size_t got = fread(line, 1, sizeof line - 1, stat);
        fclose(stat);
        line[got] = 0;
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const char *after_name = strrchr(line, ')');
        char state = 0;
        int parent = 0;
        if (after_name && sscanf(after_name + 1, " %c %d", &state, &parent) == 2 && parent == getpid() &&
            state == 'Z') {
            zombies++;
        }
    }
    closedir(processes);
    return zombies;
}

std::string collected;
void collect(Str *chunk) { collected.append(chunk->data, (size_t)chunk->len); }

TEST(PosixProcess, EveryEndedChildIsCollected) {
    Process ended, running;
    ASSERT_EQ(os_start_process(&ended, str_over(child_command("exit 0")), 0), 0);
    ASSERT_TRUE(eventually([&] { return !os_is_process_running(&ended); }));
    ASSERT_EQ(os_start_process(&running, str_over(child_command("hold")), 0), 0);
    os_close_process(&running);
    ASSERT_EQ(os_run_process(str_over(child_command("exit 1")), collect, 0), 0);
    ASSERT_EQ(os_run_process(str_over(child_command("args")), nullptr, 0), 0);
    ASSERT_EQ(os_run_process(STR_LIT("/bin/true"), nullptr, 0), 0);
    EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));
    os_close_process(&ended);
}

TEST(PosixProcess, ChildInheritsOnlyItsStandardStreams) {
    Process kept;
    ASSERT_EQ(os_start_process(&kept, str_over(child_command("cat")), 0), 0);
    int plain = open("/dev/null", O_RDONLY); // a descriptor of the caller without close-on-exec
    ASSERT_GE(plain, 0);

    collected.clear();
    ASSERT_EQ(os_run_process(str_over(child_command("descriptors")), collect, 0), 0);
    EXPECT_EQ(collected, "0\n") << "the kept child's pipes, or the caller's own descriptor, leaked";
    Process second;
    ASSERT_EQ(os_start_process(&second, str_over(child_command("descriptors")), 0), 0);
    EXPECT_EQ(read_from_child(&second, 2), "0\n");

    close(plain);
    os_close_process(&second);
    os_close_process(&kept);
}

TEST(PosixProcess, PipesWorkWhenTheCallerHasNoStandardStreams) {
    // A caller without standard streams gets its next descriptors at 0 to 2,
    // where the child's own streams go.
    int saved[3];
    for (int fd = 0; fd < 3; fd++) saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    for (int fd = 0; fd < 3; fd++) close(fd);
    Process process;
    int started = os_start_process(&process, str_over(child_command("cat")), 0);
    int written = started == 0 ? os_write_to_process(&process, 5, "ping\n") : -1;
    std::string echoed = started == 0 ? read_from_child(&process, 5) : "";
    os_close_process(&process);
    collected.clear();
    int run = os_run_process(str_over(child_command("both")), collect, 0);
    for (int fd = 0; fd < 3; fd++) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    EXPECT_EQ(started, 0);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(echoed, "ping\n");
    EXPECT_EQ(run, 0);
    EXPECT_EQ(collected, "out\nerr\n");
}

TEST(PosixProcess, WriteToAChildThatHasGoneFailsWithoutSignal) {
    // The default action of SIGPIPE ends the process: this test would not finish.
    struct sigaction previous, deflt = {};
    deflt.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &deflt, &previous);
    Process process;
    ASSERT_EQ(os_start_process(&process, str_over(child_command("exit 0")), 0), 0);
    ASSERT_TRUE(eventually([&] { return !os_is_process_running(&process); }));
    EXPECT_EQ(os_write_to_process(&process, 5, "late\n"), -1);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "the signal of the failed write was left pending";
    os_close_process(&process);
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(PosixProcess, InputIdleAnswersAtOnceWhetherTheChildRuns) {
    Process process;
    ASSERT_EQ(os_start_process(&process, str_over(child_command("hold")), 0), 0);
    EXPECT_TRUE(os_wait_for_process_input_idle(&process));
    os_close_process(&process);
    EXPECT_FALSE(os_wait_for_process_input_idle(&process));
}

} // namespace
