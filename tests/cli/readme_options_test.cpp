// The option tables of README.md against the parser's own options, in both
// directions: every option of a subcommand has one row with its spellings,
// value name, default and help visibility, and every row names an option.
//
// A table lies between the lines "<!-- options: NAME -->" and
// "<!-- end of options -->"; its rows are
//   | `-t`, `--threads` | `THREADS` | `0` | shown | what it does |
// with "—" for no value name or no default, "required" as the default of a
// required option, and "shown" or "hidden" for the help.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace tessaly::cli {
namespace {

const std::string README = TESSALY_SOURCE_DIR "/README.md";
const std::string NONE = "—";

struct Row {
    std::set<std::string> spellings;
    std::string value;  // "`NAME`" or NONE
    std::string default_text;
    std::string help;  // "shown" or "hidden"
    std::string line;  // for messages
};

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row, split at the "|" that no backslash escapes.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|' && line[i - 1] != '\\') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The texts between backticks: "`-t`, `--threads`" gives -t and --threads.
std::set<std::string> quoted(const std::string& cell) {
    std::set<std::string> texts;
    std::size_t open = cell.find('`');
    while (open != std::string::npos) {
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) break;
        texts.insert(cell.substr(open + 1, close - open - 1));
        open = cell.find('`', close + 1);
    }
    return texts;
}

// The rows of the README table of `command`; fails the test when the table
// is missing or a row is malformed.
std::vector<Row> readme_rows(const std::string& command) {
    std::ifstream file(README);
    EXPECT_TRUE(file) << "cannot read " << README;
    const std::string start = "<!-- options: " + command + " -->";
    std::vector<Row> rows;
    bool inside = false;
    bool ended = false;
    std::string line;
    while (std::getline(file, line)) {
        if (line == start) {
            EXPECT_FALSE(inside) << "two tables for " << command;
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line == "<!-- end of options -->") {
            ended = true;
            break;
        }
        if (!line.starts_with("| `")) continue;  // the head, the rule, blank lines
        const std::vector<std::string> cells = cells_of(line);
        if (cells.size() != 5) {
            ADD_FAILURE() << "a row needs 5 cells: " << line;
            continue;
        }
        rows.push_back({quoted(cells[0]), cells[1], cells[2], cells[3], line});
    }
    EXPECT_TRUE(inside) << "README.md has no line " << start;
    EXPECT_TRUE(ended) << "the table of " << command << " has no end line";
    return rows;
}

// An option's spellings as they are typed: "-t", "--threads".
std::set<std::string> spellings_of(const CLI::Option& option) {
    std::set<std::string> names;
    for (const std::string& name : option.get_snames()) names.insert("-" + name);
    for (const std::string& name : option.get_lnames()) names.insert("--" + name);
    return names;
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

void expect_row_matches(const CLI::Option& option, const Row& row) {
    SCOPED_TRACE(row.line);
    const bool takes_value = option.get_expected_max() > 0;
    EXPECT_EQ(row.help, option.get_group().empty() ? "hidden" : "shown");
    EXPECT_EQ(row.value, takes_value ? "`" + option.get_type_name() + "`" : NONE);
    std::string expected_default = NONE;
    if (option.get_required()) {
        expected_default = "required";
    } else if (takes_value && !option.get_default_str().empty()) {
        expected_default = "`" + option.get_default_str() + "`";
    }
    EXPECT_EQ(row.default_text, expected_default);
}

class ReadmeOptions : public testing::TestWithParam<std::string> {};

TEST_P(ReadmeOptions, TableListsEveryOptionOfTheParserAndNoOther) {
    const std::string& command_name = GetParam();
    const auto top = GlobalCLI::build_command("tessaly");
    const CLI::App* command = top->get_subcommand(command_name);

    std::map<std::set<std::string>, Row> rows;
    for (Row& row : readme_rows(command_name)) {
        const std::string names = joined(row.spellings);
        EXPECT_TRUE(rows.emplace(row.spellings, std::move(row)).second) << "two rows for " << names;
    }

    std::set<std::set<std::string>> options;
    for (const CLI::Option* option : command->get_options()) {
        if (!option->nonpositional()) continue;  // the inputs are described in prose
        const std::set<std::string> names = spellings_of(*option);
        options.insert(names);
        const auto row = rows.find(names);
        if (row == rows.end()) {
            ADD_FAILURE() << command_name << " option " << joined(names) << " has no README row";
            continue;
        }
        expect_row_matches(*option, row->second);
    }
    for (const auto& [names, row] : rows) {
        EXPECT_TRUE(options.contains(names)) << "README row names no " << command_name << " option: " << row.line;
    }
}

INSTANTIATE_TEST_SUITE_P(Subcommands, ReadmeOptions, testing::Values("discover", "gff-cache"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param == "discover" ? std::string("discover") : std::string("gff_cache");
                         });

}  // namespace
}  // namespace tessaly::cli
