/*
 * Turns one auxiliary field (its type byte, then the value) into a debug string such as I32(5).
 * Scalar types are read through htslib's bam_aux2i and bam_aux2f, Z and H text through
 * util::debug_string, and B arrays through array_debug, which names the element type and lists
 * each element. A type byte it does not know gives "Unknown".
 */
#include "bamstream/aux_debug.hpp"

#include <htslib/sam.h>

#include "util/debug_form.hpp"

namespace tessaly::bamstream {
namespace {

std::string array_debug(const std::uint8_t* tag) {
    // For a B field, tag[0] is 'B' and tag[1] is the element subtype; the elements follow the
    // 4-byte count that bam_auxB_len reads.
    const char sub = static_cast<char>(tag[1]);
    const std::uint32_t count = bam_auxB_len(tag);
    std::string out = "Array";
    switch (sub) {
        case 'c':
            out += "I8";
            break;
        case 'C':
            out += "U8";
            break;
        case 's':
            out += "I16";
            break;
        case 'S':
            out += "U16";
            break;
        case 'i':
            out += "I32";
            break;
        case 'I':
            out += "U32";
            break;
        default:
            out += "Float";
            break;
    }
    out += "([";
    // An empty array still prints its brackets, e.g. ArrayU8([]).
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        if (sub == 'f')
            out += util::debug_float(static_cast<float>(bam_auxB2f(tag, i)));
        else
            out += std::to_string(bam_auxB2i(tag, i));
    }
    return out + "])";
}

}  // namespace

std::string aux_debug(const std::uint8_t* tag) {
    // A lambda, so the nul-terminated text after the type byte is only read for Z and H.
    const auto text = [&] { return util::debug_string(reinterpret_cast<const char*>(tag + 1)); };
    switch (tag[0]) {
        case 'A':
            // Prints the byte's number, not the character: a value of 'A' gives Char(65).
            return "Char(" + std::to_string(tag[1]) + ")";
        case 'c':
            return "I8(" + std::to_string(bam_aux2i(tag)) + ")";
        case 'C':
            return "U8(" + std::to_string(bam_aux2i(tag)) + ")";
        case 's':
            return "I16(" + std::to_string(bam_aux2i(tag)) + ")";
        case 'S':
            return "U16(" + std::to_string(bam_aux2i(tag)) + ")";
        case 'i':
            return "I32(" + std::to_string(bam_aux2i(tag)) + ")";
        case 'I':
            return "U32(" + std::to_string(bam_aux2i(tag)) + ")";
        case 'f':
            // The value is narrowed to float so that it prints as a float, while 'd' keeps double
            // precision.
            return "Float(" + util::debug_float(static_cast<float>(bam_aux2f(tag))) + ")";
        case 'd':
            return "Double(" + util::debug_float(bam_aux2f(tag)) + ")";
        case 'Z':
            return "String(" + text() + ")";
        case 'H':
            return "HexByteArray(" + text() + ")";
        case 'B':
            return array_debug(tag);
        default:
            return "Unknown";
    }
}

}  // namespace tessaly::bamstream
