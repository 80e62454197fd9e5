// The file dialog and the folder chooser through the desktop portal: a
// private session bus with a stand-in portal (tests/helpers/fake_portal.py)
// that answers with the URIs each case gives it; and, with no portal on the
// bus, the dialog program instead.
#include "base/base_str.h"
#include "os/os_shell.h"
#include "tests/unit/scratch_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char PYTHON[] = "/usr/bin/python3";

std::string fake_portal_script() {
    namespace fs = std::filesystem;
    return (fs::path(__FILE__).parent_path().parent_path().parent_path() / "helpers" / "fake_portal.py").string();
}

// Starts argv with standard input on /dev/null and standard output into a
// pipe whose read end goes to *output (standard error on /dev/null when
// quiet); -1 when it could not be started.
pid_t start_child(const std::vector<std::string> &arguments, int *output, bool quiet = false) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    std::vector<char *> argv;
    for (const std::string &argument : arguments) argv.push_back((char *)argument.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed) {
        close(ends[0]);
        return -1;
    }
    *output = ends[0];
    return child;
}

// One line from fd (without its line feed), waiting at most ten seconds.
std::string read_line(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

void stop_child(pid_t *child) {
    if (*child <= 0) return;
    kill(*child, SIGTERM);
    waitpid(*child, nullptr, 0);
    *child = -1;
}

std::string str_bytes(Str s) { return s.data ? std::string(s.data, (size_t)s.len) : std::string(); }

struct SavedVariable {
    const char *name;
    bool had = false;
    std::string value;
    explicit SavedVariable(const char *variable) : name(variable) {
        const char *old = getenv(name);
        had = old != nullptr;
        if (had) value = old;
    }
    ~SavedVariable() {
        if (had) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    }
};

// A session bus of our own, without activation (so no real portal can be
// started on it), named to this process through DBUS_SESSION_BUS_ADDRESS.
class PortalDialog : public testing::Test {
protected:
    std::string folder;
    pid_t bus = -1, portal = -1;
    int portal_output = -1;
    SavedVariable saved_address{"DBUS_SESSION_BUS_ADDRESS"};
    SavedVariable saved_path{"PATH"};

    void SetUp() override {
        if (system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-daemon is not installed";
        if (system("/usr/bin/python3 -c 'from gi.repository import Gio' >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "python3-gi is not installed";
        }
        folder = make_scratch_folder("tarvish_portal");
        ASSERT_FALSE(folder.empty());
        std::ofstream(folder + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
            << folder
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        int output = -1;
        bus = start_child({"dbus-daemon", "--config-file=" + folder + "/bus.conf", "--nofork", "--print-address=1"},
                          &output, true);
        ASSERT_GT(bus, 0);
        std::string address = read_line(output);
        close(output);
        ASSERT_FALSE(address.empty()) << "the bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override {
        stop_portal();
        stop_child(&bus);
        remove_scratch_folder(folder);
    }

    // The stand-in portal answers every call with `response` and `uris`.
    void start_portal(int response, const std::vector<std::string> &uris, bool early = false) {
        std::vector<std::string> arguments = {PYTHON, fake_portal_script(), folder + "/calls.log",
                                              std::to_string(response)};
        if (early) arguments.push_back("--early");
        arguments.insert(arguments.end(), uris.begin(), uris.end());
        portal = start_child(arguments, &portal_output);
        ASSERT_GT(portal, 0);
        ASSERT_EQ("ready", read_line(portal_output)) << "the stand-in portal did not start";
    }
    void stop_portal() {
        stop_child(&portal);
        if (portal_output >= 0) close(portal_output);
        portal_output = -1;
    }
    // What the portal was asked, one JSON line per call.
    std::string calls() {
        std::stringstream text;
        text << std::ifstream(folder + "/calls.log").rdbuf();
        return text.str();
    }

    // The dialog's result; a dialog still open after twenty seconds is a
    // failure, ended by taking the portal and the bus away.
    int finish_dialog(std::future<int> &result) {
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the dialog never returned";
            stop_portal();
            stop_child(&bus);
        }
        return result.get();
    }
    template <typename Dialog> int run_dialog(Dialog dialog) {
        std::future<int> result = std::async(std::launch::async, dialog);
        return finish_dialog(result);
    }
};

TEST_F(PortalDialog, ChosenFilesComeBackAsPaths) {
    using namespace std::string_literals;
    struct Case {
        const char *what;
        std::vector<std::string> uris;
        u8 multiple;
        bool early;
        std::string expected; // every path followed by a zero byte but the last
    };
    const Case cases[] = {
        {"blank and accented letter decoded", {"file:///srv/cards/Deck%20d%C3%A9j%C3%A0.png"}, 0, false,
         "/srv/cards/Deck déjà.png"},
        {"the local host named", {"file://localhost/srv/a.png"}, 0, false, "/srv/a.png"},
        {"several files", {"file:///srv/one.png", "file:///other/two%25.png", "file:///three"}, 1, false,
         "/srv/one.png\0/other/two%.png\0/three"s},
        {"answered before the call returned", {"file:///srv/early.png"}, 0, true, "/srv/early.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_portal(0, c.uris, c.early);
        std::string start = folder + "/start";
        Str initial = {(i64)start.size(), (char *)start.c_str()};
        Str chosen = {};
        EXPECT_EQ(0, run_dialog([&] { return os_open_file_dialog(&chosen, &initial, c.multiple); }));
        EXPECT_EQ(c.expected, str_bytes(chosen));
        if (chosen.data) {
            EXPECT_EQ(0, chosen.data[chosen.len]);
        }
        os_free_str(&chosen);
        std::string asked = calls();
        // The folder goes with its zero byte, as the portal wants it.
        EXPECT_NE(std::string::npos, asked.find("\"current_folder\": \"" + start + "\\u0000\"")) << asked;
        EXPECT_NE(std::string::npos, asked.find(c.multiple ? "\"multiple\": true" : "\"multiple\": false")) << asked;
        EXPECT_NE(std::string::npos, asked.find("\"directory\": false")) << asked;
        stop_portal();
        std::filesystem::remove(folder + "/calls.log");
    }
}

TEST_F(PortalDialog, ChosenFolderEndsInASlashCounted) {
    using namespace std::string_literals;
    struct Case {
        const char *uri;
        std::string expected;
    };
    const Case cases[] = {
        {"file:///home/u/My%20Games", "/home/u/My Games/\0"s},
        {"file:///home/u/trailing/", "/home/u/trailing/\0"s},
        {"file:///", "//\0"s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        start_portal(0, {c.uri});
        Str chosen = {};
        EXPECT_EQ(0, run_dialog([&] { return os_browse_for_folder(&chosen); }));
        EXPECT_EQ(c.expected, str_bytes(chosen));
        os_free_str(&chosen);
        EXPECT_NE(std::string::npos, calls().find("\"directory\": true"));
        stop_portal();
    }
}

// Cancelled, ended some other way, or a choice without a file-system path:
// out keeps what it held.
TEST_F(PortalDialog, NoChoiceLeavesTheResultAlone) {
    struct Case {
        const char *what;
        int response;
        std::vector<std::string> uris;
        int file_result, folder_result;
    };
    const Case cases[] = {
        {"cancelled", 1, {}, 1, 1},
        {"ended otherwise", 2, {}, 1, 1},
        {"chosen, but nothing", 0, {}, 1, 1},
        {"not a file", 0, {"sftp://host/srv/a.png"}, 1, 2},
        {"a file on another host", 0, {"file://elsewhere/srv/a.png"}, 1, 2},
        {"a broken escape", 0, {"file:///srv/a%zz.png"}, 1, 2},
        {"an escaped zero byte", 0, {"file:///srv/a%00.png"}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_portal(c.response, c.uris);
        char kept[] = "kept";
        Str out = {4, kept};
        EXPECT_EQ(c.file_result, run_dialog([&] { return os_open_file_dialog(&out, nullptr, 0); }));
        EXPECT_EQ(c.folder_result, run_dialog([&] { return os_browse_for_folder(&out); }));
        EXPECT_EQ(kept, out.data);
        EXPECT_EQ(4, out.len);
        stop_portal();
    }
    // One of several files without a path spoils the choice.
    start_portal(0, {"file:///srv/a.png", "sftp://host/b.png"});
    char kept[] = "kept";
    Str out = {4, kept};
    EXPECT_EQ(1, run_dialog([&] { return os_open_file_dialog(&out, nullptr, 1); }));
    EXPECT_EQ(kept, out.data);
}

TEST_F(PortalDialog, APortalThatGoesAwayEndsTheDialog) {
    start_portal(-1, {});
    std::future<int> result = std::async(std::launch::async, [] {
        Str out = {};
        return os_open_file_dialog(&out, nullptr, 0);
    });
    // The call has been made once the portal logs it.
    for (int i = 0; i < 200 && calls().empty(); i += 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(calls().empty());
    EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::milliseconds(300)));
    stop_portal();
    EXPECT_EQ(1, finish_dialog(result));
}

// No portal on the bus, or no bus at all: the dialog program answers (here a
// stand-in zenity placed first in PATH).
TEST_F(PortalDialog, WithoutAPortalTheDialogProgramAnswers) {
    std::string programs = folder + "/bin";
    std::filesystem::create_directory(programs);
    std::ofstream(programs + "/zenity")
        << "#!/bin/sh\ncase \"$*\" in *--directory*) echo '/from/zenity dir' ;; *) echo '/from/zenity.png' ;; esac\n";
    std::filesystem::permissions(programs + "/zenity", std::filesystem::perms::owner_all);
    setenv("PATH", (programs + ":" + saved_path.value).c_str(), 1);
    std::string bus_address = getenv("DBUS_SESSION_BUS_ADDRESS");
    for (const std::string &address : {bus_address, "unix:path=" + folder + "/no-bus-here"}) {
        SCOPED_TRACE(address);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        Str file = {}, chosen_folder = {};
        EXPECT_EQ(0, run_dialog([&] { return os_open_file_dialog(&file, nullptr, 0); }));
        EXPECT_EQ("/from/zenity.png", str_bytes(file));
        EXPECT_EQ(0, run_dialog([&] { return os_browse_for_folder(&chosen_folder); }));
        EXPECT_EQ(std::string("/from/zenity dir/\0", 18), str_bytes(chosen_folder));
        os_free_str(&file);
        os_free_str(&chosen_folder);
    }
}

// A bus that takes the connection and never says a word: the dialog stops
// waiting for it after its time limit, says so, and asks the dialog program.
TEST_F(PortalDialog, ASilentBusIsGivenUpAndTheDialogProgramAnswers) {
    std::string programs = folder + "/bin";
    std::filesystem::create_directory(programs);
    std::ofstream(programs + "/zenity") << "#!/bin/sh\necho '/from/zenity.png'\n";
    std::filesystem::permissions(programs + "/zenity", std::filesystem::perms::owner_all);
    setenv("PATH", (programs + ":" + saved_path.value).c_str(), 1);

    // Connections wait in the listening socket's queue, never accepted.
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/silent";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, bind(listener, (sockaddr *)&address, sizeof address));
    ASSERT_EQ(0, listen(listener, 8));
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

    testing::internal::CaptureStdout();
    std::future<int> result = std::async(std::launch::async, [] {
        Str file = {};
        int answer = os_open_file_dialog(&file, nullptr, 0);
        bool from_program = str_bytes(file) == "/from/zenity.png";
        os_free_str(&file);
        return from_program ? answer : -1;
    });
    // Beyond the bus's time limit of five seconds; closing the socket ends a wait that has none.
    bool returned = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!returned) close(listener);
    EXPECT_EQ(0, result.get());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(returned) << "still waiting for the bus";
    EXPECT_NE(printed.find("* WARNING * The session bus did not answer the connection in time; the desktop portal "
                           "is not used.\n"),
              std::string::npos)
        << printed;
    if (returned) close(listener);
}

} // namespace
