// Child processes started for real: the tests' own child program on every
// system, and the system's own echo and cat (cmd /c under Windows).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "child_program.h"
#include "os/os_process.h"

namespace {

// What the output callback has seen in the current run.
struct CollectedOutput {
    // Bytes from all chunks joined in arrival order, so a lost, repeated or swapped chunk shows up
    // when compared with the expected text.
    std::string bytes;
    i64 largest_chunk = 0;
    // Counted apart from the bytes, because a callback with an empty chunk would leave the text
    // unchanged and go unnoticed.
    int chunks = 0;
};
// Global because the callback receives only the chunk and has no argument through which a test
// could pass its own record.
CollectedOutput collected;

// Copies by length and not up to a zero byte, since the flood pattern contains zeros.
void collect_output(Str *chunk) {
    collected.bytes.append(chunk->data, (size_t)chunk->len);
    collected.largest_chunk = chunk->len > collected.largest_chunk ? chunk->len : collected.largest_chunk;
    collected.chunks++;
}

// Clears the record first, so the counts belong to this run alone; a test must look at them before
// it runs the next command. The result is that of os_run_process: 0 for a child that started, 1
// for one that did not.
int run_collecting(const std::string &command) {
    collected = CollectedOutput{};
    return os_run_process(str_over(command), collect_output, 0);
}

// The bytes the child's flood mode writes.
std::string flood_bytes(size_t n) {
    std::string bytes(n, '\0');
    // The pattern repeats every 251 bytes, which does not divide the 4096-byte chunk size: byte
    // 4096 is 80, not 0 (4096 - 16 * 251). Two full chunks that changed places therefore make the
    // comparison fail. The child must write the same pattern.
    for (size_t i = 0; i < n; i++) bytes[i] = (char)(unsigned char)(i % 251);
    return bytes;
}

// Tells whether a record holds no child, as expected after a close or a failed start. Elsewhere
// than Windows the two descriptors must be -1, because 0 is a valid descriptor.
bool record_is_empty(const Process &process) {
#ifdef _WIN32
    Process empty;
    // memcmp looks at padding too, so the reference is zeroed as raw bytes; the record under test
    // must be zero throughout to match.
    memset(&empty, 0, sizeof empty);
    return memcmp(&process, &empty, sizeof empty) == 0;
#else
    return process.stdin_write == -1 && process.stdout_read == -1 && process.id == 0 && process.reaped == 0;
#endif
}

#ifdef _WIN32
const char *const SYSTEM_ECHO = "cmd /c echo hello world";
const char *const SYSTEM_ECHO_OUTPUT = "hello world\r\n";
#else
// Three spaces go in and one comes out: the command is split into separate arguments, and echo
// joins them with single spaces.
const char *const SYSTEM_ECHO = "/bin/echo hello   world";
const char *const SYSTEM_ECHO_OUTPUT = "hello world\n";
#endif

// Commands that copy their standard input to their output.
std::vector<std::string> cat_commands() {
#ifdef _WIN32
    return {child_command("cat")};
#else
    return {child_command("cat"), "/bin/cat"};
#endif
}

TEST(ProcessRun, CallbackReceivesAllOutputInOrderInChunksOfAtMost4096Bytes) {
    // Covers no output, 10000 bytes, which need at least three chunks of 4096, and 10 MiB
    // (10,485,760 bytes).
    for (size_t size : {(size_t)0, (size_t)10000, (size_t)10 << 20}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(run_collecting(child_command("flood " + std::to_string(size))), 0);
        EXPECT_EQ(collected.bytes.size(), size);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
        EXPECT_TRUE(collected.bytes == flood_bytes(size)) << "bytes lost, added or out of order";
        EXPECT_LE(collected.largest_chunk, PROCESS_OUTPUT_CHUNK);
        // Both sides are truth values: no callback for an empty output, and at least one for any
        // other.
        EXPECT_EQ(collected.chunks == 0, size == 0) << "empty chunks are never delivered";
    }
}

TEST(ProcessRun, SystemProgramsAndSharedErrorStream) {
    struct Case {
        std::string command, output;
    } cases[] = {
        {SYSTEM_ECHO, SYSTEM_ECHO_OUTPUT},
        {child_command("both"), "out\nerr\n"},       // standard error comes through the same pipe
        {child_command("exit 3"), "bye\n"},          // a child's own exit code is no failure to start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(run_collecting(c.command), 0);
        EXPECT_EQ(collected.bytes, c.output);
    }
}

// The run offers no way to send input, so a program that copies its input must find it already
// ended; otherwise it would wait forever and the run with it.
TEST(ProcessRun, ChildReadsEndOfFileAtOnce) {
    for (const std::string &command : cat_commands()) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run_collecting(command), 0) << "a run that waited for input would never return";
        EXPECT_EQ(collected.bytes, "");
    }
}

// With no callback there is no output to look at, so only the result of the start is checked, for
// both values of the last argument.
TEST(ProcessRun, WithoutCallbackTheChildIsLeftToItself) {
    EXPECT_EQ(os_run_process(str_over(child_command("args")), nullptr, 0), 0);
    EXPECT_EQ(os_run_process(str_over(child_command("args")), nullptr, 1), 0);
}

TEST(ProcessStart, MissingProgramPrintsTheFailureAndReturnsOne) {
    // Pairs each way of starting a child with the first line it prints on failure. The three texts
    // differ slightly, which shows which path reported the error; the error number and name are
    // expected to be the same on every system.
    struct Start {
        const char *first_text;
        int (*start)(const std::string &);
    } starts[] = {
        {"* NOTE * Error starting process (with callback path)!, 2 (ERROR_FILE_NOT_FOUND)\n",
         [](const std::string &c) { return run_collecting(c); }},
        {"* NOTE * Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n",
         [](const std::string &c) { return os_run_process(str_over(c), nullptr, 0); }},
        {"* NOTE * Error starting process!, 2 (ERROR_FILE_NOT_FOUND)\n",
         [](const std::string &c) {
             // Handed over without being set here, so the check below needs os_start_process to
             // leave an empty record even when it fails.
             Process process;
             int result = os_start_process(&process, str_over(c), 0);
             EXPECT_TRUE(record_is_empty(process)) << "a failed start leaves nothing behind";
             return result;
         }},
    };
    // A bare name, a full path and an empty command must all end in the same error.
    for (const char *command : {"tarvish_no_such_program --flag", "/no/such/folder/tarvish_program x", ""}) {
        for (const Start &start : starts) {
            SCOPED_TRACE(std::string(start.first_text) + command);
            // Google Test allows one capture of standard output at a time, so each start is paired
            // with the GetCapturedStdout below before the next begins.
            testing::internal::CaptureStdout();
            int result = start.start(command);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      start.first_text + std::string("* command: (") + command + ")\n");
            EXPECT_EQ(result, 1);
        }
    }
}

// A line longer than the system takes is refused, not cut short, and the
// failure names the error and shows the line's start alone.
TEST(ProcessStart, ACommandLongerThanTheSystemTakesIsRefused) {
#ifdef _WIN32
    const size_t length = 40000; // the system takes 32,766 units
    const char *const reason = "206 (";
#else
    const size_t length = 200000; // beyond what one argument may hold
    const char *const reason = "7 (Argument list too long)";
#endif
    const std::string command = child_command("args") + " " + std::string(length, 'x');
    struct Start {
        const char *first_text;
        int (*start)(const std::string &);
    } starts[] = {
        {"* NOTE * Error starting process (with callback path)!, ",
         [](const std::string &c) { return run_collecting(c); }},
        {"* NOTE * Error starting process!!, ",
         [](const std::string &c) { return os_run_process(str_over(c), nullptr, 0); }},
        {"* NOTE * Error starting process!, ",
         [](const std::string &c) {
             Process process;
             int result = os_start_process(&process, str_over(c), 0);
             EXPECT_TRUE(record_is_empty(process));
             return result;
         }},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.first_text);
        testing::internal::CaptureStdout();
        EXPECT_EQ(start.start(command), 1);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind(std::string(start.first_text) + reason, 0), 0u) << printed.substr(0, 200);
        std::string shown = "* command: (" + command.substr(0, 1024) + " ...), " + std::to_string(command.size()) +
                            " bytes in all\n";
        EXPECT_NE(printed.find(")\n" + shown), std::string::npos) << printed.substr(0, 200);
        EXPECT_EQ(printed.size(), printed.find(")\n" + shown) + 2 + shown.size()) << "two lines";
    }
}

TEST(ProcessKept, EchoesWhatIsWrittenAndIsEndedByClose) {
    for (const std::string &command : cat_commands()) {
        SCOPED_TRACE(command);
        Process process;
        ASSERT_EQ(os_start_process(&process, str_over(command), 0), 0);
        char buffer[64];
        EXPECT_EQ(os_read_from_process(&process, (int)sizeof buffer, buffer), 0) << "nothing written yet, no waiting";
        EXPECT_TRUE(os_is_process_running(&process));
        EXPECT_EQ(os_write_to_process(&process, 5, "ping\n"), 5);
        EXPECT_EQ(read_from_child(&process, 5), "ping\n");
        EXPECT_TRUE(os_is_process_running(&process));

        // Read before the close, which empties the record; afterwards the test could no longer
        // tell which process to look for.
        long id = child_id(process);
        os_close_process(&process);
        EXPECT_TRUE(eventually([&] { return process_is_gone(id); })) << "closing a running child ends it";
        EXPECT_TRUE(record_is_empty(process));
    }
}

TEST(ProcessKept, ChildThatEndedIsDrainedThenReadsNothing) {
    Process process;
    ASSERT_EQ(os_start_process(&process, str_over(child_command("exit 7")), 0), 0);
    EXPECT_TRUE(eventually([&] { return !os_is_process_running(&process); }));
    // The child has already ended here, so its last output must still be waiting in the pipe.
    EXPECT_EQ(read_from_child(&process, 4), "bye\n");
    char buffer[16];
    EXPECT_EQ(os_read_from_process(&process, (int)sizeof buffer, buffer), 0);
    // Reading again at the end of output still gives 0; -1 is expected only once the record is
    // closed, as the last line of this test checks.
    EXPECT_EQ(os_read_from_process(&process, (int)sizeof buffer, buffer), 0) << "the end of output is no failure";
    EXPECT_FALSE(os_is_process_running(&process));
    // The system closes a child's handles a moment after its last thread has ended.
    EXPECT_TRUE(eventually([&] { return os_write_to_process(&process, 3, "hi\n") == -1; }))
        << "nobody reads the input of a child that has gone";
    os_close_process(&process);
    EXPECT_TRUE(record_is_empty(process));
    os_close_process(&process); // a second close finds nothing to do
    EXPECT_EQ(os_write_to_process(&process, 3, "hi\n"), -1);
    EXPECT_EQ(os_read_from_process(&process, (int)sizeof buffer, buffer), -1);
}

// A write hands over everything: it waits while the pipe is full, however
// slowly the child reads, and fails when the child stops reading for good.
TEST(ProcessKept, AWriteWaitsUntilTheChildHasTakenEverythingOrHasGone) {
    const std::string sent = flood_bytes((size_t)10 << 20);
    long long sum = 0;
    for (char byte : sent) sum += (unsigned char)byte;
    struct Case {
        size_t taken;
        int result;
    } cases[] = {{sent.size(), (int)sent.size()}, {1000, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taken);
        Process process;
        ASSERT_EQ(os_start_process(&process, str_over(child_command("take " + std::to_string(c.taken))), 0), 0);
        EXPECT_EQ(os_write_to_process(&process, (int)sent.size(), sent.data()), c.result);
        std::string expected = "took " + std::to_string(c.taken) + " ";
        if (c.taken == sent.size()) expected += std::to_string(sum) + "\n";
        EXPECT_EQ(read_from_child(&process, expected.size()).substr(0, expected.size()), expected);
        os_close_process(&process);
    }
}

// A caller that reads the answers while it writes does so on a thread of its own.
TEST(ProcessKept, TenMegabytesThroughCatWhileReadingBack) {
    Process process;
    ASSERT_EQ(os_start_process(&process, str_over(child_command("cat")), 0), 0);
    const std::string sent = flood_bytes((size_t)10 << 20);
    int written = 0;
    std::thread writer([&] { written = os_write_to_process(&process, (int)sent.size(), sent.data()); });
    std::string received;
    char buffer[65536];
    bool failed = false;
    EXPECT_TRUE(eventually([&] {
        int got;
        while ((got = os_read_from_process(&process, (int)sizeof buffer, buffer)) > 0) {
            received.append(buffer, (size_t)got);
        }
        failed = got < 0;
        return received.size() >= sent.size() || failed;
    }));
    writer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(written, (int)sent.size());
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "bytes lost, added or out of order";
    os_close_process(&process);
}

TEST(ProcessKept, AHundredStartsAndClosesLeaveNoHandleOpen) {
    // One round first, so whatever the system opens once for good is counted before.
    Process process;
    ASSERT_EQ(os_start_process(&process, str_over(child_command("cat")), 0), 0);
    os_close_process(&process);
    ASSERT_EQ(run_collecting(child_command("args")), 0);
    long before = open_handle_count();

    // Every start and close takes the same path, so a handle that one of them
    // left open would show a hundred times over. Each child answers before
    // it is closed: under Wine, a console child ended while it was still being
    // set up now and then (about once in a thousand such ends on a busy
    // machine) leaves the console host Wine was starting for it stuck in its
    // own start for good, holding the test's output open, and the test never
    // ends. Wine also now and then fails to set a new process up (about once
    // in a few thousand starts); a start that failed must leave nothing open
    // either, as must the failed starts below.
    const int STARTS = 100;
    int started = 0, answered = 0;
    for (int i = 0; i < STARTS; i++) {
        if (os_start_process(&process, str_over(child_command("cat")), 0) == 0) {
            started++;
            if (os_write_to_process(&process, 1, "x") == 1 && read_from_child(&process, 1) == "x") answered++;
        }
        os_close_process(&process);
    }
    EXPECT_GE(started, STARTS - 2);
    EXPECT_EQ(answered, started) << "a child that runs echoes what it is given";
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(run_collecting(child_command("args")), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(os_start_process(&process, STR_LIT("tarvish_no_such_program"), 0), 1);
        EXPECT_EQ(run_collecting("tarvish_no_such_program"), 1);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(open_handle_count(), before);
}

} // namespace
