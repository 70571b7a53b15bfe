/*
 * Splits paths into components and rebuilds them with a new last component, so that output names
 * are derived from other names. append_suffix_to_last and prepend_suffix_to_extension read the
 * last component through a helper that stops the run on an empty path or a name that is not valid
 * UTF-8. They build the new name and hand it to replace_last_component, which keeps the caller's
 * own text for everything before that component. events_path_for tries the extension route first
 * and falls back to appending.
 */
#include "util/paths.hpp"

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::util {

namespace detail {

// Offsets index the bytes of `path`: "/a//./b/" gives "/" at 0, "a" at 1 and "b" at 6, the "."
// dropped and the doubled and trailing separators skipped.
std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> components;
    std::size_t i = 0;
    if (path.starts_with('/')) {
        components.push_back({path.substr(0, 1), 0});
        i = 1;
    }
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(path.find('/', i), path.size());
        const std::string_view piece = path.substr(i, end - i);
        // "." says nothing about the name, except as the start of a relative path.
        if (piece != "." || (i == 0 && components.empty())) components.push_back({piece, i});
        i = end;
    }
    return components;
}

std::string replace_last_component(std::string_view path, std::string_view name) {
    const std::vector<PathComponent> components = path_components(path);
    // The path must have a component; the public callers reach this only after last_component_text
    // has checked that.
    const PathComponent& last = components.back();
    std::string base;
    if (last.text == "/") {
        base = path;  // a lone root has no parent
    } else {
        // "out/sample/" has its last component "sample" at offset 4; the parent "out/" is stripped
        // to "out", so the result becomes "out/sample.breakpoints.bed".
        std::string_view parent = path.substr(0, last.offset);
        while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
        // Separators that remain after stripping belong to the root itself.
        base = parent.empty() && last.offset > 0 && path.front() == '/' ? "/" : std::string(parent);
    }
    // An absolute name replaces the whole path, and an empty base leaves the name alone.
    if (name.starts_with('/') || base.empty()) return std::string(name);
    if (!base.ends_with('/')) base += '/';
    base += name;
    return base;
}

}  // namespace detail

namespace {

// The text of the last component, or a stop naming why there is none.
std::string_view last_component_text(const std::string& path) {
    const auto components = detail::path_components(path);
    if (components.empty()) stop("Cannot derive an output name from an empty path");
    const std::string_view text = components.back().text;
    if (!is_valid_utf8(text)) {
        stop(fmt::format("Cannot derive an output name from {}: its name is not valid UTF-8",
                         debug_string(std::filesystem::path(path))));
    }
    return text;
}

}  // namespace

std::filesystem::path append_suffix_to_last(const std::filesystem::path& path, std::string_view suffix) {
    const std::string& text = path.native();
    std::string name(last_component_text(text));
    name += suffix;
    return detail::replace_last_component(text, name);
}

std::filesystem::path prepend_suffix_to_extension(const std::filesystem::path& path, std::string_view extension,
                                                  std::string_view suffix) {
    const std::string& text = path.native();
    const std::string_view name = last_component_text(text);
    if (!name.ends_with(extension)) return path;
    // A byte below 0x80 is a whole character in UTF-8, so replacing it by "." never splits a
    // character. "x.breakpoints.bed" gives "x.breakpoints.groups.bed", and "xbed" gives
    // "x.groups.bed".
    const bool single_byte_before =
        name.size() > extension.size() && static_cast<unsigned char>(name[name.size() - extension.size() - 1]) < 0x80;
    if (!single_byte_before) {
        stop(
            fmt::format("Cannot derive the \"{}\" file name from {}: its name needs one single-byte "
                        "character before the ending \"{}\" (for example \"x.{}\")",
                        suffix, debug_string(path), extension, extension));
    }
    const std::string_view stem = name.substr(0, name.size() - extension.size() - 1);
    return detail::replace_last_component(text, fmt::format("{}.{}.{}", stem, suffix, extension));
}

std::filesystem::path events_path_for(const std::filesystem::path& breakpoint_bed) {
    std::filesystem::path events = prepend_suffix_to_extension(breakpoint_bed, "bed", "groups");
    // Text that came back unchanged means the name does not end in "bed": "x.txt" gives
    // "x.txt.groups.bed".
    if (events.native() == breakpoint_bed.native()) return append_suffix_to_last(breakpoint_bed, ".groups.bed");
    return events;
}

bool ends_as_folder(const std::filesystem::path& path) {
    const std::string_view text = path.native();
    if (text.ends_with('/')) return true;
    // With no '/', rfind gives npos, and npos + 1 wraps to 0.
    const std::string_view last = text.substr(text.rfind('/') + 1);  // the whole text when it has no "/"
    return last == "." || last == "..";
}

}  // namespace tessaly::util
