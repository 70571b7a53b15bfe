/*
 * Tests the annotation row reader by feeding it text from MemorySource, an in-memory ByteSource
 * that can hand out small pieces and end with a read error. read_all asks the reader's Records for
 * rows until End or StreamError and copies each one into a Row, so a whole input can be compared
 * with one expected table. The tables cover how the attribute column splits into keys and values,
 * which lines are skipped, which are row errors and which rows are read, with every input also fed
 * one and three bytes at a time. Other tests cover reading only the wanted attributes and the line
 * number of each row.
 */
#include "gff/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace tessaly::gff {
namespace {

// Serves `text` in pieces of at most `chunk` bytes, then optionally a read error.
class MemorySource final : public ByteSource {
public:
    // An empty error means a clean end once the text is used up; a non-empty one turns that end
    // into a read failure.
    MemorySource(std::string text, std::size_t chunk, std::string error = {})
        : text_(std::move(text)), chunk_(chunk), error_(std::move(error)) {}
    ReadResult read(std::span<char> into) override {
        // Once all the text has been served, every later call returns count 0 together with
        // error_.
        if (pos_ == text_.size()) return {0, error_};
        // n is the least of the caller's space, the chunk size and what is left. For example, 10
        // bytes with chunk 3 are served as 3, 3, 3 and 1, then 0.
        const std::size_t n = std::min({into.size(), chunk_, text_.size() - pos_});
        std::memcpy(into.data(), text_.data() + pos_, n);
        pos_ += n;
        return {n, {}};
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::string error_;
    std::size_t pos_ = 0;
};

// What one row read as: a row error, or its columns and attributes.
struct Row {
    // A row error keeps its columns and attributes empty, so any two row errors compare equal.
    bool error = false;
    std::vector<std::string> columns;  // seqname .. frame, with start and end in decimal
    // The map sorts keys, and a repeated key collects its values in the order they appear.
    std::map<std::string, std::vector<std::string>> attributes;
    bool operator==(const Row&) const = default;
};

// Lets gtest print a Row when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& row) {
    if (row.error) return os << "<row error>";
    for (const auto& c : row.columns) os << c << '|';
    for (const auto& [k, vs] : row.attributes) {
        os << k << '=';
        for (const auto& v : vs) os << '[' << v << ']';
        os << ' ';
    }
    return os;
}

std::vector<Row> read_all(const std::string& text, std::size_t chunk = 8192, std::string error = {},
                          bool* stream_failed = nullptr) {
    Reader reader(std::make_unique<MemorySource>(text, chunk, std::move(error)));
    Records records = reader.records();
    Record record;
    std::vector<Row> rows;
    for (;;) {
        const RowStatus status = records.next(record);
        if (status == RowStatus::End) break;
        if (status == RowStatus::StreamError) {
            if (stream_failed) *stream_failed = true;
            // After a StreamError, every further call to next must keep returning StreamError.
            EXPECT_EQ(records.next(record), RowStatus::StreamError);  // and it stays ended
            break;
        }
        Row row;
        row.error = status == RowStatus::RowError;
        if (!row.error) {
            row.columns = {
                record.seqname, record.source, record.feature, std::to_string(record.start), std::to_string(record.end),
                record.score,   record.strand, record.frame};
            // Only the first attribute_count entries of record.attributes belong to this row.
            for (std::size_t i = 0; i < record.attribute_count; ++i)
                row.attributes[record.attributes[i].key].push_back(record.attributes[i].value);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Row row_with(std::map<std::string, std::vector<std::string>> attributes, std::string start = "1",
             std::string end = "2") {
    // The same eight leading columns that PREFIX writes, with start "1" and end "2" unless given.
    return Row{false, {"c", "s", "exon", start, end, ".", "+", "."}, std::move(attributes)};
}

// Eight tab-ended columns, so whatever is appended becomes the ninth column, the attributes.
const std::string PREFIX = "c\ts\texon\t1\t2\t.\t+\t.\t";

// By example: a space inside quotes still splits, so "A B" gives gene_name=A and a key B" with no
// value. Single quotes around a value are removed, a NUL byte separates values, and a last pair
// without ';' is still read.
TEST(GffReader, AttributeColumn) {
    const struct {
        std::string column;
        std::map<std::string, std::vector<std::string>> attributes;
    } cases[] = {
        {R"(gene_id "G1"; gene_type "lncRNA"; gene_name "ABC"; level 2; tag "basic"; tag "CCDS";)",
         {{"gene_id", {"G1"}},
          {"gene_type", {"lncRNA"}},
          {"gene_name", {"ABC"}},
          {"level", {"2"}},
          {"tag", {"basic", "CCDS"}}}},
        {R"(gene_name "A B";)", {{"gene_name", {"A"}}, {"B\"", {}}}},
        {R"(note "a b c";)", {{"note", {"a"}}, {"b", {"c"}}}},
        {R"(key "";)", {{"key", {""}}}},
        {R"(a 'x'; b "x"; c "'x'";)", {{"a", {"x"}}, {"b", {"x"}}, {"c", {"'x'"}}}},
        {R"(a "1";b "2";c 3)", {{"a", {"1"}}, {"b", {"2"}}, {"c", {"3"}}}},
        {std::string("multi \"x\0y\";", 12), {{"multi", {"x", "y"}}}},
        {"no_value_here", {}},
    };
    for (const auto& c : cases) {
        auto expected = c.attributes;
        // Keys listed with no values stand for keys the reader keeps no entry for, so they are
        // removed before comparing.
        std::erase_if(expected, [](const auto& kv) { return kv.second.empty(); });
        const auto rows = read_all(PREFIX + c.column + "\n");
        ASSERT_EQ(rows.size(), 1U) << c.column;
        EXPECT_EQ(rows[0], row_with(expected)) << c.column;
    }
}

// Lines starting with '#' and blank lines are skipped, but " #x" is data. The field count of the
// first data row becomes the count that later rows must match: 8 fields first makes the 9-field
// row an error too. Positions accept hex (0x10 reads as 16) but not an exponent, a sign or an
// empty field.
TEST(GffReader, RowsAndRowErrors) {
    const std::string good = PREFIX + "a 1;\n";
    const Row good_row = row_with({{"a", {"1"}}});
    const Row bad{true, {}, {}};
    const struct {
        std::string name;
        std::string text;
        std::vector<Row> rows;
    } cases[] = {
        {"comments and blank lines", "##gff-version 2\n#c\n\n" + good + "#\tx\n", {good_row}},
        {"a blank then # is data", " #x\n" + good, {bad, bad}},
        {"first row fixes the count", "a\tb\tc\td\te\tf\tg\th\n" + good, {bad, bad}},
        {"ten fields among nine", good + PREFIX + "a 1;\textra\n" + good, {good_row, bad, good_row}},
        {"tenth field ignored when all have ten", PREFIX + "a 1;\tx\n", {good_row}},
        {"hex position", "c\ts\texon\t0x10\t0x20\t.\t+\t.\ta 1;\n", {row_with({{"a", {"1"}}}, "16", "32")}},
        {"bad positions",
         "c\ts\texon\t1e3\t2\t.\t+\t.\ta 1;\nc\ts\texon\t-5\t2\t.\t+\t.\ta 1;\n"
         "c\ts\texon\t\t2\t.\t+\t.\ta 1;\nc\ts\texon\t+5\t2\t.\t+\t.\ta 1;\n",
         {bad, bad, bad, bad}},
        {"invalid UTF-8", "c\ts\texon\t1\t2\t.\t+\t.\ta \xff;\n" + good, {bad, good_row}},
        {"windows and old mac line ends",
         PREFIX + "a 1;\r\n" + PREFIX + "a 1;\r" + PREFIX + "a 1;",
         {good_row, good_row, good_row}},
        {"fewer than nine fields everywhere", "a\tb\nc\td\n", {bad, bad}},
        {"quoted field holds tab and line end",
         "c\t\"s\tx\ny\"\texon\t1\t2\t.\t+\t.\ta 1;\n" + good,
         {Row{false, {"c", "s\tx\ny", "exon", "1", "2", ".", "+", "."}, {{"a", {"1"}}}}, good_row}},
        {"doubled quote inside quotes",
         "c\t\"s\"\"q\"\texon\t1\t2\t.\t+\t.\ta 1;\n",
         {Row{false, {"c", "s\"q", "exon", "1", "2", ".", "+", "."}, {{"a", {"1"}}}}}},
        {"quote inside an unquoted field",
         "c\ts\"q\texon\t1\t2\t.\t+\t.\ta 1;\n",
         {Row{false, {"c", "s\"q", "exon", "1", "2", ".", "+", "."}, {{"a", {"1"}}}}}},
    };
    for (const auto& c : cases) {
        // Each text is read with chunks of 8192, 1 and 3 bytes, so quotes, tabs and "\r\n" pairs
        // also arrive split across reads, and the rows must not change.
        for (std::size_t chunk : {std::size_t{8192}, std::size_t{1}, std::size_t{3}}) {
            EXPECT_EQ(read_all(c.text, chunk), c.rows) << c.name << " (chunk " << chunk << ")";
        }
    }
}

TEST(GffReader, StreamErrorEndsTheRows) {
    bool failed = false;
    // The source serves 5 bytes at a time and fails after the last one. The second row has no line
    // end, and unlike a clean end of input it is dropped rather than returned.
    const auto rows = read_all(PREFIX + "a 1;\n" + PREFIX + "a 2", 5, "invalid gzip data", &failed);
    EXPECT_TRUE(failed);
    // The complete first row was read; the cut-short second is not a row.
    ASSERT_EQ(rows.size(), 1U);
}

TEST(GffReader, OnlyWantedAttributesAreKept) {
    // read_row leaves attributes unparsed (count 0). parse_attributes then keeps only the wanted
    // keys, so the quoted key "b" matches b with values 2 and 4 in order, while a is absent.
    Reader reader(std::make_unique<MemorySource>(PREFIX + R"(a "1"; "b" 2; c 3; b 4;)" + "\n", 8192));
    Records records = reader.records();
    Record record;
    ASSERT_EQ(records.read_row(record), RowStatus::Row);
    EXPECT_EQ(record.attribute_count, 0U);
    const std::string_view wanted[] = {"b"};
    records.parse_attributes(record, wanted);
    EXPECT_EQ(record.values("b"), (std::vector<std::string_view>{"2", "4"}));
    EXPECT_EQ(record.first_value("a"), std::nullopt);
}

TEST(GffReader, LineNumbersOfRows) {
    Reader reader(std::make_unique<MemorySource>("#h\n" + PREFIX + "a 1;\n\n" + PREFIX + "a 1;\n", 8192));
    Records records = reader.records();
    Record record;
    ASSERT_EQ(records.next(record), RowStatus::Row);
    EXPECT_EQ(records.line_number(), 2U);
    ASSERT_EQ(records.next(record), RowStatus::Row);
    EXPECT_EQ(records.line_number(), 4U);
    EXPECT_EQ(record.first_value("a"), "1");
    EXPECT_EQ(record.first_value("b"), std::nullopt);
    EXPECT_EQ(records.next(record), RowStatus::End);
}

}  // namespace
}  // namespace tessaly::gff
