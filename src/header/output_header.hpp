#pragma once
// The header of the events file: "##" lines with the program version, the
// sample and read type of the first input's read group, the time it was
// made, the command line, the description of every INFO and EXTRA key of the
// event lines, and the line that names the columns.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "util/rg_info.hpp"

namespace tessaly::header {

// The header text for this run: the current UTC time and the process's own
// arguments. Its last line, the column line, has no line feed: the writer
// adds it. Writes no log records.
[[nodiscard]] std::string output_header(const util::RGInfo& rg_info);

// The same with the time and the arguments given (the program path first).
// Each argument that names an existing file or directory is printed as its
// absolute path with links, "." and ".." resolved; any other stays as it is.
[[nodiscard]] std::string output_header(const util::RGInfo& rg_info, std::chrono::system_clock::time_point now,
                                        const std::vector<std::string>& arguments);

namespace detail {

// The read type of a read-group description: with "READTYPE=" in it, the
// text between its first "=" and the next one (or its end, so "READTYPE="
// gives an empty type); without it, the whole description.
[[nodiscard]] std::string_view read_type(std::string_view description);

// 2025-01-02T03:04:05Z, with ".120", ".120500" or ".120500001" before the
// "Z" when the second has a fraction: as few digits of 3, 6 or 9 as hold it.
[[nodiscard]] std::string time_text(std::chrono::system_clock::time_point time);

// The arguments, each resolved as a path where it names one, joined by
// single spaces without quoting; a line end in them is written as "\n"
// (LF) or "\r" (CR), so that the text stays on one line. Every other
// byte, a backslash too, is written as it is.
[[nodiscard]] std::string command_text(const std::vector<std::string>& arguments);

}  // namespace detail

}  // namespace tessaly::header
