// The desktop folder from the user's XDG settings, as POSIX desktops keep it.
#include "base/base_file.h"
#include "base/base_str.h"
#include "tests/unit/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string>

static std::string str_text(Str s) {
    return s.data ? std::string(s.data, (size_t)s.len) : std::string();
}

// The desktop folder is cached once found, so each case asks in a child
// process of its own, with HOME and XDG_CONFIG_HOME pointing into a scratch
// folder; the child reports what it got on standard error.
class BaseStrDesktopDeathTest : public testing::Test {
protected:
    void SetUp() override {
        home = make_scratch_folder("tarvish_desktop");
        ASSERT_FALSE(home.empty());
    }
    void TearDown() override { remove_scratch_folder(home); }
    void write_settings(const std::string &folder, const std::string &text) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        std::string path = folder + "/user-dirs.dirs";
        ASSERT_EQ(os_write_entire_file(Str{(i64)path.size(), (char *)path.c_str()}, (i32)text.size(), text.data()), 0);
    }
    // Runs in the child: exits 0 when the desktop folder is `expected`.
    static void expect_desktop(const std::string &expected) {
        Str desktop = os_get_desktop_directory();
        std::string got = str_text(desktop);
        fprintf(stderr, "desktop [%s], expected [%s]\n", got.c_str(), expected.c_str());
        bool terminated = !desktop.data || desktop.data[desktop.len] == 0;
        exit(got == expected && terminated && (desktop.len > 0 || !desktop.data) ? 0 : 1);
    }
    std::string home;
};

TEST_F(BaseStrDesktopDeathTest, FromUserDirsSettings) {
    struct Case {
        const char *what;
        const char *settings;
        const char *expected; // "~" stands for HOME
    };
    const Case cases[] = {
        {"relative to HOME", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "~/Schreibtisch"},
        {"absolute, trailing slash cut", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
        {"comments and other entries skipped",
         "# XDG_DESKTOP_DIR=\"$HOME/old\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n",
         "~/Desk top"},
        {"the last entry wins", "XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"", "~/b"},
        {"HOME itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", "~"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string config = home + "/config";
        write_settings(config, c.settings);
        std::string expected = c.expected[0] == '~' ? home + (c.expected + 1) : c.expected;
        EXPECT_EXIT(
            {
                setenv("HOME", home.c_str(), 1);
                setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                expect_desktop(expected);
            },
            testing::ExitedWithCode(0), "");
        remove_scratch_folder(config);
    }
}

TEST_F(BaseStrDesktopDeathTest, DefaultSettingsFolderIsUnderHome) {
    write_settings(home + "/.config", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            expect_desktop(home + "/Bureau");
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(BaseStrDesktopDeathTest, WithoutEntryFallsBackToDesktopFolderAndAsksAgain) {
    std::string desktop = home + "/Desktop";
    EXPECT_EXIT(
        {
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            Str none = os_get_desktop_directory();
            if (none.len != 0 || none.data) exit(2);
            // An unknown folder is not cached: once it exists it is found.
            if (mkdir(desktop.c_str(), 0755) != 0) exit(3);
            expect_desktop(desktop);
        },
        testing::ExitedWithCode(0), "");
}
