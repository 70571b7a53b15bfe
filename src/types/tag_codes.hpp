#pragma once
// The tag codes of one annotation record, shared between the records that
// carry the same list.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/shared_text.hpp"

namespace tessaly::types {

using util::SharedText;

// The tag codes of an annotation record, shared like texts: most records
// carry one of a few dozen tag lists. Held as one shared text of a marker
// byte and the codes, so that an empty list is a value too; a default-made
// TagCodes holds no list at all (`is_null`), the absent state of an optional
// list (NullableOptional).
class TagCodes {
public:
    TagCodes() = default;
    TagCodes(std::span<const std::uint8_t> codes);  // NOLINT: a list of codes converts implicitly
    TagCodes(const std::vector<std::uint8_t>& codes) : TagCodes(std::span<const std::uint8_t>(codes)) {}
    TagCodes(std::initializer_list<std::uint8_t> codes)
        : TagCodes(std::span<const std::uint8_t>(codes.begin(), codes.size())) {}

    // The held form of `codes`, written into `scratch`: to be shared through a
    // RecentText and taken by `from_encoded`.
    [[nodiscard]] static std::string_view encode(std::span<const std::uint8_t> codes, std::string& scratch);
    [[nodiscard]] static TagCodes from_encoded(SharedText encoded) {
        TagCodes codes;
        codes.encoded_ = std::move(encoded);
        return codes;
    }

    [[nodiscard]] bool is_null() const noexcept { return encoded_.empty(); }
    [[nodiscard]] std::span<const std::uint8_t> codes() const noexcept {
        if (is_null()) return {};
        return {reinterpret_cast<const std::uint8_t*>(encoded_.data()) + 1, encoded_.size() - 1};
    }
    [[nodiscard]] std::size_t size() const noexcept { return codes().size(); }
    [[nodiscard]] bool empty() const noexcept { return codes().empty(); }
    [[nodiscard]] std::uint8_t front() const noexcept { return codes().front(); }
    [[nodiscard]] const std::uint8_t* begin() const noexcept { return codes().data(); }
    [[nodiscard]] const std::uint8_t* end() const noexcept { return codes().data() + size(); }

    friend bool operator==(const TagCodes& a, const TagCodes& b) noexcept { return a.encoded_ == b.encoded_; }

private:
    SharedText encoded_;
};

// [1, 2]: the form of a list of numbers.
void debug_append(std::string& out, const TagCodes& tags);

}  // namespace tessaly::types
