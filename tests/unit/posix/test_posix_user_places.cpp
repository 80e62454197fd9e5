// The user's own places on POSIX (the XDG state and settings folders), and the
// rules file that the settings place holds instead of the one beside the program.
#include "app/user_files.h"
#include "base/base_str.h"
#include "tests/unit/program_copy.h"
#include "tests/unit/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string take_text(Str s) {
    std::string text = s.data ? std::string(s.data, (size_t)s.len) : std::string();
    os_free_str(&s);
    return text;
}

// Sets or removes environment variables and puts the old values back.
struct EnvironmentChange {
    std::vector<std::pair<std::string, std::string>> saved; // name, value ("\x01" for unset)
    void set(const char *name, const char *value) {
        const char *old = getenv(name);
        saved.emplace_back(name, old ? old : "\x01");
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvironmentChange() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second == "\x01") unsetenv(it->first.c_str());
            else setenv(it->first.c_str(), it->second.c_str(), 1);
        }
    }
};

TEST(PosixUserPlaces, FromTheVariableWhenAbsoluteElseBelowHome) {
    struct Case {
        const char *what;
        const char *home;     // null: unset
        const char *variable; // null: unset
        const char *state;    // what the state place is for XDG_STATE_HOME = variable
        const char *config;   // what the settings place is for XDG_CONFIG_HOME = variable
    };
    const Case cases[] = {
        {"absolute", "/home/a", "/srv/x", "/srv/x", "/srv/x"},
        {"trailing slashes cut", "/home/a", "/srv/x//", "/srv/x", "/srv/x"},
        {"relative is ignored", "/home/a", "x/y", "/home/a/.local/state", "/home/a/.config"},
        {"empty is ignored", "/home/a", "", "/home/a/.local/state", "/home/a/.config"},
        {"unset", "/home/a/", nullptr, "/home/a/.local/state", "/home/a/.config"},
        {"neither HOME nor the variable", nullptr, nullptr, "", ""},
        {"an empty HOME", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EnvironmentChange change;
        change.set("HOME", c.home);
        change.set("XDG_STATE_HOME", c.variable);
        change.set("XDG_CONFIG_HOME", c.variable);
        EXPECT_EQ(take_text(os_get_state_directory()), c.state);
        EXPECT_EQ(take_text(os_get_config_directory()), c.config);
    }
}

// Runs only inside a program copy: where the rules file is read from.
TEST(UserConfigInCopy, PrintsTheRulesPath) {
    if (!running_as_program_copy()) GTEST_SKIP() << "runs inside a program copy only";
    printf("rules path [%s]\n", take_text(user_config_path("tarvish_spider.txt", "configs/tarvish_spider.txt")).c_str());
}

TEST(UserConfig, TheSettingsPlacesRulesFileWinsWhenItExists) {
    std::filesystem::path folder = make_program_copy();
    ASSERT_FALSE(folder.empty());
    std::string settings = make_scratch_folder("tarvish_settings");
    ASSERT_FALSE(settings.empty());
    EnvironmentChange change;
    change.set("XDG_CONFIG_HOME", settings.c_str());
    std::filesystem::create_directory(folder / "configs");
    std::ofstream(folder / "configs/tarvish_spider.txt") << "filled_slots 3";

    std::string beside = (folder / "configs/tarvish_spider.txt").generic_string();
    std::string output = run_program_copy(folder, "UserConfigInCopy.*");
    EXPECT_NE(output.find("rules path [" + beside + "]"), std::string::npos) << output;

    // Only a file counts: the game's folder alone does not.
    std::filesystem::create_directories(settings + "/tarvish-solitaire/tarvish_spider.txt/inside");
    output = run_program_copy(folder, "UserConfigInCopy.*");
    EXPECT_NE(output.find("rules path [" + beside + "]"), std::string::npos) << output;
    std::filesystem::remove_all(settings + "/tarvish-solitaire");

    std::filesystem::create_directory(settings + "/tarvish-solitaire");
    std::ofstream(settings + "/tarvish-solitaire/tarvish_spider.txt") << "filled_slots 5";
    output = run_program_copy(folder, "UserConfigInCopy.*");
    EXPECT_NE(output.find("rules path [" + settings + "/tarvish-solitaire/tarvish_spider.txt]"), std::string::npos)
        << output;
    output = run_program_copy(folder, "RulesLoadInCopy.*");
    EXPECT_NE(output.find("filled 5"), std::string::npos) << output;

    std::filesystem::remove_all(folder);
    remove_scratch_folder(settings);
}

} // namespace
