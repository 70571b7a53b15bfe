#pragma once
// Splitting one GTF line into its tab-separated fields, with the quoting rule
// of delimited text: a field that starts with a double quote runs to the
// closing quote (tabs and line ends inside are data, "" is one quote).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::gff::detail {

// The fields of one row, stored run together in one reused buffer.
class RowFields {
public:
    void clear() {
        text_.clear();
        ends_.clear();
    }
    [[nodiscard]] std::size_t count() const { return ends_.size(); }
    [[nodiscard]] std::string_view field(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    [[nodiscard]] bool valid_utf8() const;

    std::string& text() { return text_; }
    void end_field() { ends_.push_back(text_.size()); }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// Splits `line` into `fields`. A quoted field still open at the end of the
// line continues on the next one: `more` appends the line end and the next
// line to `line` and returns false when the input has ended.
template <class More>
void split_fields(std::string& line, RowFields& fields, More&& more) {
    fields.clear();
    std::string& out = fields.text();
    std::size_t pos = 0;
    for (;;) {
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            for (;;) {
                const std::size_t quote = line.find('"', pos);
                if (quote == std::string::npos) {
                    out.append(line, pos);
                    pos = line.size();
                    if (!more(line)) break;  // input ended inside the quotes
                    continue;
                }
                out.append(line, pos, quote - pos);
                pos = quote + 1;
                if (pos < line.size() && line[pos] == '"') {
                    out += '"';
                    ++pos;
                    continue;
                }
                break;
            }
        }
        // Unquoted text (or what follows a closing quote) up to the next tab.
        const std::size_t tab = line.find('\t', pos);
        const std::size_t stop = tab == std::string::npos ? line.size() : tab;
        out.append(line, pos, stop - pos);
        fields.end_field();
        if (tab == std::string::npos) return;
        pos = tab + 1;
    }
}

// A position column: an unsigned 64-bit decimal, or hexadecimal after "0x".
[[nodiscard]] std::optional<std::uint64_t> parse_position(std::string_view text);

}  // namespace tessaly::gff::detail
