/*
 * Builds `LoadError` values of four kinds and renders each in two forms: `display` for plain
 * messages and `debug` for a structured form. Each factory stores a kind, an errno code (always 0
 * except for `Os`) and one text. An `AnnotationIO` error keeps only its message and rebuilds an
 * `AnnotationIOError` whenever it is rendered.
 */
#include "annotation/load_error.hpp"

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/os_error.hpp"

namespace tessaly::annotation {

std::string AnnotationIOError::format() const { return "AnnotationIOError{msg: " + msg + "}"; }

void debug_append(std::string& out, const AnnotationIOError& error) { out += error.format(); }

LoadError LoadError::os(int errno_value, std::string context) {
    std::string text = util::os_error_text(errno_value);
    // The context goes in front only when it is non-empty: context "a.gtf" and errno text T give
    // "a.gtf: T", while no context leaves T alone.
    if (!context.empty()) text = context + ": " + text;
    return {Kind::Os, errno_value, std::move(text)};
}

LoadError LoadError::read(std::string description) { return {Kind::Read, 0, std::move(description)}; }
LoadError LoadError::decode(std::string description) { return {Kind::Decode, 0, std::move(description)}; }

LoadError LoadError::annotation_io(AnnotationIOError error) { return {Kind::AnnotationIO, 0, std::move(error.msg)}; }

std::string LoadError::display() const {
    switch (kind_) {
        case Kind::Os:
            // The stored code follows the text, e.g. "a.gtf: T (os error 2)".
            return fmt::format("{} (os error {})", text_, os_code_);
        case Kind::Read:
        case Kind::Decode:
            return text_;
        case Kind::AnnotationIO:
            // Rebuilt from the stored message, so this kind prints the same in `display` and
            // `debug`.
            return AnnotationIOError{text_}.format();
    }
    // Reached only by a kind value outside the four enumerators: the bare text.
    return text_;
}

std::string LoadError::debug() const {
    switch (kind_) {
        case Kind::Os: {
            // The doubled braces are fmt escapes for literal braces, giving "Os { code: 2,
            // message: ".
            std::string out = fmt::format("Os {{ code: {}, message: ", os_code_);
            util::debug_append(out, text_);
            return out + " }";
        }
        case Kind::Read:
        case Kind::Decode: {
            // `Read` and `Decode` share one case and differ only in the wrapper's name.
            std::string out = kind_ == Kind::Read ? "Read(" : "Decode(";
            util::debug_append(out, text_);
            return out + ")";
        }
        case Kind::AnnotationIO:
            return AnnotationIOError{text_}.format();
    }
    return text_;
}

void debug_append(std::string& out, const LoadError& error) { out += error.debug(); }

}  // namespace tessaly::annotation
