/*
 * Turns a byte source into GTF records in two layers. Reader::State buffers the bytes and cuts
 * them into physical lines, and Records splits each non-comment line into fields, checks them,
 * then matches the ninth field with a compiled PCRE2 pattern to collect attributes. Records holds
 * a raw pointer into the reader's state, so the reader must outlive it. parse_attributes works on
 * the fields the last read_row left behind, so it must follow read_row; next runs both.
 */
#include "gff/reader.hpp"

// This must come before pcre2.h so that the 8-bit names such as pcre2_compile are the ones
// declared.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "gff/row_fields.hpp"
#include "util/debug_form.hpp"

namespace tessaly::gff {

// The byte stream with its read buffer and the line splitting.
struct Reader::State {
    // Large enough that reading a file takes few system calls, which are
    // costly on virtual machines (an annotation is hundreds of megabytes).
    static constexpr std::size_t BUFFER_SIZE = std::size_t{256} << 10;

    std::unique_ptr<ByteSource> source;
    std::string name;
    std::array<char, BUFFER_SIZE> buffer{};
    // The next unread byte of buffer; pos equal to len means nothing is left to read.
    std::size_t pos = 0;
    std::size_t len = 0;
    bool at_end = false;
    std::string error;            // the stream's read error, once it happened
    std::uint64_t lines = 0;      // physical lines read
    std::string_view terminator;  // the line end of the last line read: "\n", "\r\n", "\r" or ""

    // Makes at least one byte available; false at the end or after an error.
    bool fill() {
        if (pos < len) return true;
        if (at_end) return false;
        const ReadResult r = source->read(buffer);
        pos = 0;
        len = r.count;
        // A failed read leaves len at 0, so it also sets at_end, and the error text is kept for
        // Records to report.
        if (r.failed()) error = r.error;
        if (len == 0) at_end = true;
        return len > 0;
    }

    // Appends the next physical line (without its end) to `out`; false when
    // nothing is left.
    bool read_line(std::string& out) {
        if (!fill()) return false;
        // Counted once, before scanning, so a line that spans several buffer refills is still one
        // line.
        ++lines;
        for (;;) {
            const char* start = buffer.data() + pos;
            const std::size_t avail = len - pos;
            const void* lf = std::memchr(start, '\n', avail);
            const std::size_t scan = lf ? static_cast<const char*>(lf) - start : avail;
            // A carriage return is searched for only before the first line feed, so "a\r\nb" ends
            // the line at the \r and the \n is consumed below instead of ending a second, empty
            // line.
            const void* cr = std::memchr(start, '\r', scan);
            if (cr != nullptr) {
                const std::size_t n = static_cast<const char*>(cr) - start;
                out.append(start, n);
                pos += n + 1;
                terminator = "\r";
                // The \n of a CRLF may be the first byte of the next buffer, hence fill() before
                // the peek; a \r that is the last byte of the input keeps the "\r" terminator.
                if (fill() && buffer[pos] == '\n') {
                    ++pos;
                    terminator = "\r\n";
                }
                return true;
            }
            out.append(start, scan);
            pos += scan;
            if (lf != nullptr) {
                ++pos;
                terminator = "\n";
                return true;
            }
            // No line end in this buffer: refill and keep appending. At the end of the input the
            // partial line is still returned, with an empty terminator.
            if (!fill()) {
                terminator = {};
                return true;
            }
        }
    }
};

struct Records::Pattern {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    bool jit = false;

    Pattern() {
        // A run of blanks, key, blank, value, optional terminator.
        static constexpr std::string_view TEXT = " *(?P<key>[^ ;\\t]+) (?P<value>[^ ;\\t]+);?";
        int error_code = 0;
        PCRE2_SIZE error_offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(TEXT.data()), TEXT.size(), 0, &error_code, &error_offset,
                             nullptr);
        // JIT is optional; when it cannot be compiled, find uses the interpreter instead.
        jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
        match = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pattern() {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Finds the next match at or after `start`; false when there is none.
    bool find(std::string_view subject, std::size_t start) {
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        const int rc = jit ? pcre2_jit_match(code, text, subject.size(), start, 0, match, nullptr)
                           : pcre2_match(code, text, subject.size(), start, 0, match, nullptr);
        // A negative code means no match or an error, and either one ends the attribute loop.
        return rc > 0;
    }
    [[nodiscard]] const PCRE2_SIZE* offsets() const { return pcre2_get_ovector_pointer(match); }
};

Reader::Reader(std::unique_ptr<ByteSource> source, std::string name) : state_(std::make_unique<State>()) {
    state_->source = std::move(source);
    state_->name = std::move(name);
}
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

Records Reader::records() { return Records(*state_); }
const std::string& Reader::name() const { return state_->name; }

Records::Records(Reader::State& state) : state_(&state), pattern_(std::make_unique<Pattern>()) {}
Records::~Records() = default;
Records::Records(Records&&) noexcept = default;
Records& Records::operator=(Records&&) noexcept = default;

RowStatus Records::read_row(Record& record) {
    // Once ended, every later call returns the same status.
    if (ended_) return state_->error.empty() ? RowStatus::End : RowStatus::StreamError;
    Reader::State& s = *state_;
    for (;;) {
        line_.clear();
        if (!s.read_line(line_)) {
            ended_ = true;
            return s.error.empty() ? RowStatus::End : RowStatus::StreamError;
        }
        // Set right after the first line is read, so it is the row's first line even when a quoted
        // field pulls in further lines.
        row_line_ = s.lines;
        // Blank lines are no rows; comment lines start with '#'.
        if (!line_.empty() && line_[0] != '#') break;
    }
    // The continuation puts back the line end that read_line stripped, so a quoted field that
    // spans lines keeps its real "\n" or "\r\n" as data.
    detail::split_fields(line_, fields_, [&s](std::string& line) {
        line.append(s.terminator);
        return s.read_line(line);
    });
    // A stream error during a quoted continuation ends the iterator, even though fields were
    // split.
    if (!s.error.empty()) {
        ended_ = true;
        return RowStatus::StreamError;
    }
    // The first row that reaches this point fixes the count, even if it then fails the checks
    // below; a first row of 10 fields makes every 9-field row a RowError.
    if (!expected_fields_) expected_fields_ = fields_.count();
    if (fields_.count() != *expected_fields_ || !fields_.valid_utf8() || fields_.count() < 9)
        return RowStatus::RowError;
    const auto start = detail::parse_position(fields_.field(3));
    const auto end = detail::parse_position(fields_.field(4));
    if (!start || !end) return RowStatus::RowError;
    record.seqname.assign(fields_.field(0));
    record.source.assign(fields_.field(1));
    record.feature.assign(fields_.field(2));
    record.start = *start;
    record.end = *end;
    record.score.assign(fields_.field(5));
    record.strand.assign(fields_.field(6));
    record.frame.assign(fields_.field(7));
    record.attribute_count = 0;
    return RowStatus::Row;
}

namespace {

// `text` without leading and trailing `c`.
std::string_view trim_char(std::string_view text, char c) {
    const auto first = text.find_first_not_of(c);
    if (first == std::string_view::npos) return {};
    // For "''x''" with c = '\'' this gives "x"; text made only of c gives an empty view.
    return text.substr(first, text.find_last_not_of(c) - first + 1);
}

// Apostrophes first, then double quotes: "'a'" keeps its apostrophes.
std::string_view unquote(std::string_view text) { return trim_char(trim_char(text, '\''), '"'); }

void add_attribute(Record& record, std::string_view key, std::string_view value) {
    // attribute_count, not the vector size, marks the entries in use, so earlier rows' strings are
    // overwritten in place and the vector only grows.
    if (record.attribute_count == record.attributes.size()) record.attributes.emplace_back();
    Attribute& slot = record.attributes[record.attribute_count++];
    slot.key.assign(key);
    slot.value.assign(value);
}

}  // namespace

void Records::parse_attributes(Record& record, std::span<const std::string_view> wanted) {
    record.attribute_count = 0;
    if (fields_.count() < 9) return;
    const std::string_view text = fields_.field(8);
    std::size_t start = 0;
    // The pattern is not anchored, so text it cannot match is skipped. For `gene_id "A"; tag "b";`
    // it yields gene_id with value A and tag with value b.
    while (start < text.size() && pattern_->find(text, start)) {
        const PCRE2_SIZE* ov = pattern_->offsets();
        // Keys are unquoted before the filter, so `wanted` is compared with unquoted names.
        const std::string_view key = unquote(text.substr(ov[2], ov[3] - ov[2]));
        // start moves past the match before the filter, so an attribute that is not wanted is not
        // matched again.
        start = ov[1];
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), key) == wanted.end()) continue;
        std::string_view value = text.substr(ov[4], ov[5] - ov[4]);
        // A value may hold several values separated by NUL.
        for (;;) {
            // A value "a\0b" gives two entries, a and b, under the same key; a value with no NUL
            // gives one.
            const auto nul = value.find('\0');
            add_attribute(record, key, unquote(value.substr(0, nul)));
            if (nul == std::string_view::npos) break;
            value.remove_prefix(nul + 1);
        }
    }
}

RowStatus Records::next(Record& record) {
    const RowStatus status = read_row(record);
    // Attributes are parsed only for a good row; on any other status `record` keeps the attributes
    // of the previous row.
    if (status == RowStatus::Row) parse_attributes(record);
    return status;
}

const std::string& Records::stream_error() const { return state_->error; }
// This is 0 until the first row is returned.
std::uint64_t Records::line_number() const { return row_line_; }

std::optional<std::string_view> Record::first_value(std::string_view name) const {
    // Only the first attribute_count entries are searched, so slots left over from longer earlier
    // rows are never matched.
    for (std::size_t i = 0; i < attribute_count; ++i)
        if (attributes[i].key == name) return attributes[i].value;
    return std::nullopt;
}

std::vector<std::string_view> Record::values(std::string_view name) const {
    std::vector<std::string_view> found;
    for (std::size_t i = 0; i < attribute_count; ++i)
        if (attributes[i].key == name) found.push_back(attributes[i].value);
    return found;
}

}  // namespace tessaly::gff
