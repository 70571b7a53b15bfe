#pragma once
// GTF rows: nine tab-separated columns, the ninth parsed into attributes.
// Comment lines start with '#'; a field starting with a double quote is quoted
// (tabs and line ends inside it are data, "" stands for one quote); every row
// must have the field count of the first row read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gff/byte_source.hpp"
#include "gff/row_fields.hpp"

namespace tessaly::gff {

// One attribute of a row's ninth column: a name and one of its values.
struct Attribute {
    std::string key;
    std::string value;
};

// One parsed row. Reused from row to row by `Records`, so its texts keep their storage.
struct Record {
    std::string seqname;
    std::string source;
    std::string feature;
    std::uint64_t start = 0;  // 1-based
    std::uint64_t end = 0;    // 1-based, inclusive
    std::string score;
    std::string strand;
    std::string frame;
    // Every (name, value) of column 9 in row order; a name that occurs several
    // times (as "tag" does) has one entry per value. Filled by `Records::parse_attributes`.
    std::vector<Attribute> attributes;
    std::size_t attribute_count = 0;  // entries of `attributes` in use

    // The first value of `name`, or nothing.
    [[nodiscard]] std::optional<std::string_view> first_value(std::string_view name) const;
    // All values of `name`, in row order.
    [[nodiscard]] std::vector<std::string_view> values(std::string_view name) const;
};

// What advancing the row iterator gave.
enum class RowStatus {
    Row,          // a record
    RowError,     // a row that cannot be read (field count, UTF-8, numbers, < 9 fields)
    StreamError,  // the byte stream failed; the iterator has ended
    End,
};

class Records;

// Owns a byte stream and reads GTF text from it.
class Reader {
public:
    // `name` names the input in messages (for example the file's path).
    explicit Reader(std::unique_ptr<ByteSource> source, std::string name = "GTF input");
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;

    // The row iterator; it borrows this reader.
    [[nodiscard]] Records records();
    [[nodiscard]] const std::string& name() const;

private:
    friend class Records;
    struct State;
    std::unique_ptr<State> state_;
};

class Records {
public:
    ~Records();
    Records(Records&&) noexcept;
    Records& operator=(Records&&) noexcept;

    // Reads the next row's columns 1 to 8 into `record`, with no attributes yet.
    [[nodiscard]] RowStatus read_row(Record& record);
    // Parses column 9 of the row just read into the attributes of `record`.
    // With `wanted` names, only attributes of those names are kept.
    void parse_attributes(Record& record, std::span<const std::string_view> wanted = {});
    // Both steps: the next complete record.
    [[nodiscard]] RowStatus next(Record& record);

    // The text of the last stream error (names the file).
    [[nodiscard]] const std::string& stream_error() const;
    // 1-based number of the line where the last row returned started.
    [[nodiscard]] std::uint64_t line_number() const;

private:
    friend class Reader;
    explicit Records(Reader::State& state);
    struct Pattern;
    Reader::State* state_;
    std::unique_ptr<Pattern> pattern_;  // compiled once per iterator
    std::string line_;                  // reused row buffer
    detail::RowFields fields_;
    std::optional<std::size_t> expected_fields_;  // the first row's field count
    std::uint64_t row_line_ = 0;
    bool ended_ = false;
};

}  // namespace tessaly::gff
