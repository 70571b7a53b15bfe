#include "bamstream/checksum_paths.hpp"

#include <limits.h>

#include <algorithm>
#include <climits>

#include "bamstream/url_text.hpp"

namespace tessaly::bamstream {

namespace {

using url_detail::is_digit;

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of `text` from `at`, as far as a C string there reaches.
std::string_view from(std::string_view text, std::size_t at) { return at < text.size() ? text.substr(at) : ""; }

// What strtol(text + at, &end, 10) gives: the number and where it ends (at
// `at` itself when there are no digits).
struct Count {
    long value = 0;
    std::size_t end = 0;
};

Count read_count(std::string_view text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && is_c_space(text[i])) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t digits = i;
    bool overflow = false;
    unsigned long magnitude = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const auto digit = static_cast<unsigned long>(text[i] - '0');
        if (magnitude > (static_cast<unsigned long>(LONG_MAX) - digit) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + digit;
    }
    if (i == digits) return {0, at};
    if (overflow) return {negative ? LONG_MIN : LONG_MAX, i};
    const auto value = static_cast<long>(magnitude);
    return {negative ? -value : value, i};
}

// A buffer of a fixed size that refuses every write past its end, as the
// name buffers htslib allocates should have. It holds only the bytes written
// so far: the cache's buffer is PATH_MAX bytes, for each of a header's lines.
class NameBuffer {
public:
    explicit NameBuffer(std::size_t size) : size_(size) {}

    // strncpy: exactly `count` bytes at `at`, `text` and then NULs.
    [[nodiscard]] bool copy_padded(std::size_t at, std::string_view text, std::size_t count) {
        if (count > size_ || at > size_ - count) return false;
        if (bytes_.size() < at + count) bytes_.resize(at + count, '\0');
        const std::size_t copied = std::min(text.size(), count);
        std::copy_n(text.begin(), copied, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at + copied), count - copied, '\0');
        return true;
    }
    // strcpy: `text` and its NUL at `at`.
    [[nodiscard]] bool copy_terminated(std::size_t at, std::string_view text) {
        return copy_padded(at, text, text.size() + 1);
    }
    // The byte before `at` (written before).
    [[nodiscard]] char before(std::size_t at) const { return bytes_[at - 1]; }
    // The C string at the start.
    [[nodiscard]] std::string text() const { return bytes_.substr(0, bytes_.find('\0')); }

private:
    std::size_t size_;
    std::string bytes_;
};

ChecksumPath faulty(TemplateFault fault) { return {std::nullopt, fault}; }

}  // namespace

bool is_remote_url(std::string_view entry) {
    return entry.starts_with("http:") || entry.starts_with("https:") || entry.starts_with("ftp:");
}

ChecksumPath expand_search_entry(std::string_view entry, std::string_view checksum, std::size_t max_digits) {
    // Room for the entry, a "/" and the checksum: what htslib allocates.
    NameBuffer path(entry.size() + checksum.size() + 2);
    // The count of the entry's bytes still to copy, kept as htslib keeps it:
    // a "%" that is no conversion is left in it.
    std::size_t left = entry.size();
    if (!entry.empty() && entry.back() == '/') --left;
    if (checksum.starts_with('/') || (left == 1 && entry.front() == '.')) return {std::string(checksum)};

    std::size_t at = 0;    // where the name goes on
    std::size_t next = 0;  // where the entry goes on
    while (true) {
        const std::size_t percent = entry.find('%', next);
        if (percent == std::string_view::npos) break;
        const Count count = read_count(entry, percent + 1);
        const std::size_t end = count.end;
        const bool conversion = end < entry.size() && entry[end] == 's' && end - percent - 1 <= max_digits;
        if (!conversion) {
            // Copied as it stands, up to the byte that ended the number: at
            // the entry's end, that is its NUL, and htslib reads on past it.
            if (end >= entry.size()) return faulty(TemplateFault::PastEnd);
            const std::size_t length = end + 1 - next;
            if (!path.copy_padded(at, from(entry, next), length)) return faulty(TemplateFault::PastBuffer);
            at += length;
            next = end + 1;
            continue;
        }
        if (!path.copy_padded(at, from(entry, next), percent - next)) return faulty(TemplateFault::PastBuffer);
        at += percent - next;
        if (count.value < 0) return faulty(TemplateFault::NegativeCount);
        if (count.value > 0) {
            const auto wanted = static_cast<unsigned long>(count.value);
            if (!path.copy_padded(at, checksum, wanted)) return faulty(TemplateFault::PastBuffer);
            const std::size_t taken = std::min<std::size_t>(checksum.size(), wanted);
            at += taken;
            checksum.remove_prefix(taken);
        } else {
            if (!path.copy_terminated(at, checksum)) return faulty(TemplateFault::PastBuffer);
            at += checksum.size();
            checksum = {};
        }
        // The count wraps below zero and the last copy runs on.
        if (end + 1 - next > left) return faulty(TemplateFault::PastBuffer);
        left -= end + 1 - next;
        next = end + 1;
    }
    const std::string_view rest = from(entry, next);
    if (!path.copy_padded(at, rest, left)) return faulty(TemplateFault::PastBuffer);
    at += std::min(rest.size(), left);
    if (!path.copy_padded(at, "", 1)) return faulty(TemplateFault::PastBuffer);
    if (!checksum.empty()) {
        if (!path.copy_padded(at, "/", 1) || !path.copy_terminated(at + 1, checksum)) {
            return faulty(TemplateFault::PastBuffer);
        }
    }
    return {path.text()};
}

ChecksumPath expand_cache_template(std::string_view cache_template, std::string_view checksum) {
    NameBuffer path(PATH_MAX);
    std::size_t at = 0;
    // The room htslib counts on; a "%" that is no conversion takes two bytes
    // it does not count.
    std::size_t room = PATH_MAX;
    std::size_t next = 0;
    while (true) {
        const std::size_t percent = cache_template.find('%', next);
        if (percent == std::string_view::npos) break;
        const std::size_t before = percent - next;
        if (before >= room) return {};
        if (!path.copy_padded(at, from(cache_template, next), before)) return faulty(TemplateFault::PastBuffer);
        at += before;
        room -= before;
        std::size_t cp = percent + 1;
        const char after = cp < cache_template.size() ? cache_template[cp] : '\0';
        const Count count = is_digit(after) ? read_count(cache_template, cp) : Count{};
        if (after == 's') {
            if (checksum.size() >= room) return {};
            if (!path.copy_terminated(at, checksum)) return faulty(TemplateFault::PastBuffer);
            at += checksum.size();
            room -= checksum.size();
            checksum = {};
            ++cp;
        } else if (is_digit(after) && count.end < cache_template.size() && cache_template[count.end] == 's') {
            const std::size_t taken = std::min<std::size_t>(static_cast<unsigned long>(count.value), checksum.size());
            if (taken >= room) return {};
            if (!path.copy_padded(at, checksum, taken) || !path.copy_padded(at + taken, "", 1)) {
                return faulty(TemplateFault::PastBuffer);
            }
            at += taken;
            room -= taken;
            checksum.remove_prefix(taken);
            cp = count.end + 1;
        } else {
            // "%" and the byte after it, as they stand: after a "%" at the
            // end, that is its NUL, and htslib reads on past it.
            if (room < 3) return {};
            if (after == '\0') return faulty(TemplateFault::PastEnd);
            if (!path.copy_padded(at, std::string{'%', after}, 2)) return faulty(TemplateFault::PastBuffer);
            at += 2;
            ++cp;
        }
        next = cp;
    }
    const std::string_view rest = from(cache_template, next);
    if (rest.size() >= room) return {};
    if (!path.copy_terminated(at, rest)) return faulty(TemplateFault::PastBuffer);
    at += rest.size();
    room -= rest.size();
    const bool slash = !checksum.empty() && at > 0 && path.before(at) != '/';
    if (checksum.size() + (slash ? 1 : 0) >= room) return {};
    if (slash && !path.copy_padded(at++, "/", 1)) return faulty(TemplateFault::PastBuffer);
    if (!path.copy_terminated(at, checksum)) return faulty(TemplateFault::PastBuffer);
    return {path.text()};
}

std::optional<std::vector<std::string>> split_search_path(std::string_view ref_path) {
    const std::size_t length = ref_path.size();
    // What htslib allocates for the entries, their NULs and the "./" it adds.
    const std::size_t room = length + 5;
    std::string split;
    bool overrun = false;
    const auto read = [&](std::size_t i) {
        if (i > length) overrun = true;
        return i < length ? ref_path[i] : '\0';
    };
    const auto write = [&](char c) {
        if (split.size() >= room) overrun = true;
        split += c;
    };
    const auto url_at = [&](std::size_t i) {
        std::string_view text = ref_path.substr(i);
        if (text.starts_with('|')) {
            text.remove_prefix(1);
        } else if (text.starts_with(URL_PREFIX)) {
            text.remove_prefix(URL_PREFIX.size());
        }
        return is_remote_url(text);
    };
    for (std::size_t i = 0; i < length && !overrun; ++i) {
        if (i + 1 < length && ref_path[i] == ':' && ref_path[i + 1] == ':') {
            write(':');
            ++i;
            continue;
        }
        if ((i == 0 || ref_path[i - 1] == ':') && url_at(i)) {
            // The scheme and its ":", up to two "/", the host (and port) and
            // the byte after it, taken whole; htslib does not look for the
            // end of the text on the way.
            while (true) {
                write(read(i));
                if (i >= length) break;
                if (read(i++) == ':') break;
            }
            if (read(i) == ':') ++i;
            if (read(i) == '/') write(read(i++));
            if (read(i) == '/') write(read(i++));
            do {
                write(read(i++));
            } while (i < length && read(i) != ':' && read(i) != '/');
            write(read(i++));
            if (read(i) == ':') ++i;
        }
        if (const char c = read(i); c == ':') {
            if (!split.empty() && split.back() != '\0') write('\0');
        } else {
            write(c);
        }
    }
    if (!split.empty()) write('\0');
    for (const char c : {'.', '/', '\0', '\0'}) write(c);
    if (overrun) return std::nullopt;
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < split.size() && split[at] != '\0';) {
        const std::size_t end = split.find('\0', at);
        entries.emplace_back(split.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

}  // namespace tessaly::bamstream
