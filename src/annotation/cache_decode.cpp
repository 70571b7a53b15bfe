// Decoding one cache payload. Every count is checked against the bytes left
// before anything is taken or reserved, so a damaged count cannot make the
// decoder read past the payload or reserve memory it does not hold.

#include <cstring>

#include <fmt/format.h>

#include "annotation/cache_format.hpp"
#include "util/debug_form.hpp"

namespace tessaly::annotation {

using types::GeneTypeValue;
using types::IntervalMeta;
using types::RecentText;
using types::RecentTexts;
using types::SharedText;
using types::TagCodes;
using types::TaggedIntervalMeta;

namespace {

// Reads payload fields front to back. The first failure is kept, and every later read then returns
// zero or empty without moving, so callers can read a whole record and check `failed()` once.
class PayloadCursor {
public:
    explicit PayloadCursor(std::span<const char> bytes) : bytes_(bytes) {}

    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] bool failed() const { return !error_.empty(); }

    template <class Int>
    Int integer(std::string_view field) {
        // Assembles the value little-endian, byte by byte from the bytes just taken, whatever the
        // host's byte order: the bytes 01 02 read as `uint16_t` give 0x0201 = 513.
        if (!take(sizeof(Int), field)) return 0;
        using U = std::make_unsigned_t<Int>;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(Int); ++i)
            bits |=
                static_cast<U>(static_cast<U>(static_cast<unsigned char>(bytes_[pos_ - sizeof(Int) + i])) << (8 * i));
        // Converting back to a signed type keeps the bits: the bytes FF FF FF FF read as `int32_t`
        // give -1.
        return static_cast<Int>(bits);
    }

    // The bytes of a text (empty when it fails).
    std::string_view text_bytes(std::string_view field) {
        const auto count = integer<std::uint64_t>(field);
        if (failed()) return {};
        // The 64-bit count is checked against the bytes left before any pointer is formed, so a
        // damaged length fails instead of reading past the end.
        if (count > left()) {
            fail(fmt::format("length {} of {} runs past the end of the payload ({} bytes left)", count, field, left()));
            return {};
        }
        const std::string_view value(bytes_.data() + pos_, count);
        // The position moves even when the UTF-8 check fails; that is harmless because the failure
        // then stops every later read.
        pos_ += count;
        if (!util::is_valid_utf8(value)) {
            fail(fmt::format("{} is not valid UTF-8", field));
            return {};
        }
        return value;
    }

    // A text, shared with the previous record's when they are the same.
    SharedText text(std::string_view field, RecentText& recent) {
        const std::string_view value = text_bytes(field);
        if (failed()) return {};
        return recent.get(value);
    }

    // A one-byte 0/1 flag (a bool or the marker of an optional value).
    bool flag(std::string_view field) {
        const auto byte = integer<std::uint8_t>(field);
        // After a bad byte such as 2, the call still returns false, but the record is rejected
        // through the recorded error.
        if (!failed() && byte > 1) fail(fmt::format("invalid value {} for {}, expected 0 or 1", byte, field));
        return byte == 1;
    }

    // `count` raw bytes (empty when they run past the end).
    std::span<const std::uint8_t> bytes(std::uint64_t count, std::string_view field) {
        if (count > left()) {
            fail(fmt::format("count {} of {} runs past the end of the payload ({} bytes left)", count, field, left()));
            return {};
        }
        const auto* value = reinterpret_cast<const std::uint8_t*>(bytes_.data() + pos_);
        pos_ += count;
        return {value, count};
    }

    void fail(std::string message) {
        // Only the first message is kept, since it names the field where decoding went wrong.
        if (error_.empty()) error_ = std::move(message);
    }

private:
    [[nodiscard]] std::size_t left() const { return bytes_.size() - pos_; }

    bool take(std::size_t n, std::string_view field) {
        if (failed()) return false;
        if (n > left()) {
            fail(fmt::format("unexpected end of payload in {}: {} bytes needed, {} left", field, n, left()));
            return false;
        }
        pos_ += n;
        return true;
    }

    std::span<const char> bytes_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The gene type, shared with the previous record's when they are the same;
// a null value when absent.
GeneTypeValue decode_gene_type(PayloadCursor& in, RecentText& recent, std::string& scratch) {
    // A marker of 0 means no gene type and yields the null value.
    if (!in.flag("gene_type marker")) return {};
    const auto variant = in.integer<std::uint32_t>("gene_type variant");
    if (in.failed()) return {};
    if (variant == 0) {
        const auto code = in.integer<std::uint32_t>("gene_type code");
        if (in.failed()) return {};
        // The code is bounded before it is cast to `tags::GeneType`, so only listed enum values
        // are made.
        if (code >= tags::GENE_TYPE_COUNT) {
            in.fail(fmt::format("invalid value {}, expected variant index 0 <= i < {}", code, tags::GENE_TYPE_COUNT));
            return {};
        }
        return GeneTypeValue::from_encoded(
            recent.get(GeneTypeValue::encode_known(static_cast<tags::GeneType>(code), scratch)));
    }
    if (variant == 1) {
        const std::string_view text = in.text_bytes("gene_type text");
        if (in.failed()) return {};
        return GeneTypeValue::from_encoded(recent.get(GeneTypeValue::encode_other(text, scratch)));
    }
    in.fail(fmt::format("invalid value {}, expected variant index 0 <= i < 2", variant));
    return {};
}

}  // namespace

std::variant<TaggedIntervalMeta, DecodeError> decode_payload(std::span<const char> payload) {
    // Uses fresh recent texts, so nothing is shared with texts from other calls.
    RecentTexts texts;
    return decode_payload(payload, texts);
}

std::variant<TaggedIntervalMeta, DecodeError> decode_payload(std::span<const char> payload, RecentTexts& texts) {
    PayloadCursor in(payload);
    TaggedIntervalMeta record;
    // Fields are read in the order the format lays them out. Because a failure makes later reads
    // return defaults, one check at the end is enough.
    record.first = in.integer<std::int32_t>("first");
    record.last = in.integer<std::int32_t>("last");
    IntervalMeta& m = record.meta;
    m.rname = in.text("rname", texts.rname);
    m.id = in.text("id", texts.id);
    m.feature = in.text("feature", texts.feature);
    m.strand = in.flag("strand");
    m.gene_type = decode_gene_type(in, texts.gene_type, texts.encoded_scratch);
    if (in.flag("tags marker")) {
        const auto count = in.integer<std::uint64_t>("tags count");
        // Like `text_bytes`, this checks the count against the bytes left, so no memory is
        // reserved for an impossible tag count.
        const auto codes = in.bytes(count, "tags");
        if (!in.failed())
            m.tags = TagCodes::from_encoded(texts.tags.get(TagCodes::encode(codes, texts.encoded_scratch)));
    }
    // A failure anywhere in the record yields only its first message; bytes left after the tags
    // are not inspected.
    if (in.failed()) return DecodeError{in.error()};
    return record;
}

}  // namespace tessaly::annotation
