// The layers of the source tree: every include between app/, game/, gfx/, os/
// and base/ is one that the README's folder table allows, and neither the
// table nor the includes go round in a circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const LAYERED_FOLDERS[] = {"app/", "game/", "gfx/", "os/", "base/"};

// One row of the folder table: the paths it names and what they may use.
struct LayerRow {
    std::vector<std::string> paths;
    std::vector<std::string> uses;
    bool uses_everything = false;
};

// The checkout this test was built from, found from its own source path.
fs::path source_root() {
    fs::path here = fs::path(__FILE__);
    return here.parent_path().parent_path().parent_path();
}

std::string read_text(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> backticked(const std::string &text) {
    std::vector<std::string> found;
    std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// The rows of the table under "## Folder layout".
std::vector<LayerRow> read_folder_table(const std::string &readme) {
    std::vector<LayerRow> rows;
    size_t at = readme.find("## Folder layout");
    if (at == std::string::npos) return rows;
    std::istringstream lines(readme.substr(at));
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0) {
            if (in_table) break;
            continue;
        }
        in_table = true;
        std::vector<std::string> columns;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '|')) columns.push_back(cell);
        // "", path, what lives there, may use
        if (columns.size() < 4 || columns[1].find('`') == std::string::npos) continue;
        LayerRow row;
        row.paths = backticked(columns[1]);
        row.uses = backticked(columns[3]);
        row.uses_everything = columns[3].find("everything") != std::string::npos;
        rows.push_back(row);
    }
    return rows;
}

// The row that holds a path: the one naming the longest prefix of it; -1 for none.
int row_of(const std::vector<LayerRow> &rows, const std::string &path) {
    int best = -1;
    size_t best_length = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        for (const std::string &named : rows[i].paths) {
            if (path.rfind(named, 0) == 0 && named.size() > best_length) {
                best = (int)i;
                best_length = named.size();
            }
        }
    }
    return best;
}

bool is_layered(const std::string &path) {
    for (const char *folder : LAYERED_FOLDERS) {
        if (path.rfind(folder, 0) == 0) return true;
    }
    return false;
}

bool row_may_use(const LayerRow &row, const std::string &included) {
    if (row.uses_everything) return true;
    for (const std::string &allowed : row.uses) {
        bool folder = !allowed.empty() && allowed.back() == '/';
        if (folder ? included.rfind(allowed, 0) == 0 : included == allowed) return true;
    }
    return false;
}

// A circle in a graph of rows, written as "a -> b -> a"; empty when there is none.
std::string find_circle(const std::vector<LayerRow> &rows, const std::vector<std::set<int>> &edges) {
    std::vector<int> state(rows.size(), 0), path;
    std::string circle;
    std::function<bool(int)> visit = [&](int node) {
        state[node] = 1;
        path.push_back(node);
        for (int next : edges[node]) {
            if (state[next] == 1) {
                for (int n : path) circle += rows[n].paths[0] + " -> ";
                circle += rows[next].paths[0];
                return true;
            }
            if (state[next] == 0 && visit(next)) return true;
        }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (size_t i = 0; i < rows.size(); i++) {
        if (state[i] == 0 && visit((int)i)) break;
    }
    return circle;
}

TEST(Layers, IncludesFollowTheReadmeTableAndFormNoCircle) {
    fs::path root = source_root();
    if (!fs::exists(root / "README.md") || !fs::exists(root / "app")) {
        GTEST_SKIP() << "the source tree is not readable from here: " << root;
    }
    std::vector<LayerRow> rows = read_folder_table(read_text(root / "README.md"));
    ASSERT_FALSE(rows.empty()) << "no folder table in README.md";
    for (const char *folder : LAYERED_FOLDERS) {
        ASSERT_GE(row_of(rows, folder), 0) << "the folder table has no row for " << folder;
    }

    // What the table allows must not go round: a row may use only rows below it.
    std::vector<std::set<int>> allowed(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        for (size_t j = 0; j < rows.size(); j++) {
            if (i == j) continue;
            bool uses = rows[i].uses_everything;
            for (const std::string &named : rows[i].uses) uses = uses || row_of(rows, named) == (int)j;
            if (uses && is_layered(rows[j].paths[0])) allowed[i].insert((int)j);
        }
    }
    EXPECT_EQ(find_circle(rows, allowed), "") << "the folder table goes round";

    std::regex include_line("^\\s*#\\s*include\\s+\"([^\"]+)\"");
    std::vector<std::set<int>> used(rows.size());
    int files = 0;
    for (const char *folder : LAYERED_FOLDERS) {
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            std::string file = fs::relative(entry.path(), root).generic_string();
            int file_row = row_of(rows, file);
            files++;
            std::istringstream lines(read_text(entry.path()));
            std::string line;
            std::smatch match;
            while (std::getline(lines, line)) {
                if (!std::regex_search(line, match, include_line)) continue;
                std::string included = match[1];
                if (!is_layered(included)) continue;
                int included_row = row_of(rows, included);
                if (included_row == file_row) continue;
                used[file_row].insert(included_row);
                EXPECT_TRUE(row_may_use(rows[file_row], included))
                    << file << " includes " << included << ", which its row of the folder table does not allow";
            }
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_EQ(find_circle(rows, used), "") << "the includes go round";
}

} // namespace
