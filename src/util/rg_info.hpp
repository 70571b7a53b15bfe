#pragma once
// `RGInfo`: the read-group values of the first input's header, printed in
// the events file's header (sample, read type).

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::util {

struct RGInfo {
    std::optional<std::string> rg;  // "RG" (not a standard read-group tag; normally absent)
    std::optional<std::string> sm;  // sample
    std::optional<std::string> pl;  // platform
    std::optional<std::string> ds;  // description
    std::optional<std::string> pm;  // platform model
    std::optional<std::string> pu;  // platform unit

    bool operator==(const RGInfo&) const = default;

    // The field of a tag name ("SM", ...); nothing for other names.
    [[nodiscard]] const std::optional<std::string>* by_tag(std::string_view tag) const;
};

// RGInfo { rg: None, sm: Some("x"), ... }
void debug_append(std::string& out, const RGInfo& info);

}  // namespace tessaly::util
