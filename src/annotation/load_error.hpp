#pragma once
// Errors of reading an annotation, carried as values up to the caller that
// decides (both callers stop the program with a message of their own).

#include <string>
#include <utility>
#include <variant>

namespace tessaly::annotation {

// The loader's own error (a cache path that does not exist).
struct AnnotationIOError {
    std::string msg;

    // "AnnotationIOError{msg: " msg "}"; also its debug form.
    [[nodiscard]] std::string format() const;
};

void debug_append(std::string& out, const AnnotationIOError& error);

// One error of reading an annotation: an operating-system error (opening a
// file, starting `xz`), a read that failed or ended early, a payload of a
// cache that does not decode, or an `AnnotationIOError`.
class LoadError {
public:
    enum class Kind { Os, Read, Decode, AnnotationIO };

    // From an errno value; `context` (for example the path) goes in front of the message.
    [[nodiscard]] static LoadError os(int errno_value, std::string context = {});
    // A read that failed or ended early, as described.
    [[nodiscard]] static LoadError read(std::string description);
    [[nodiscard]] static LoadError decode(std::string description);
    [[nodiscard]] static LoadError annotation_io(AnnotationIOError error);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] int os_code() const { return os_code_; }
    // Plain form, e.g. "No such file or directory (os error 2)".
    [[nodiscard]] std::string display() const;
    // Debug form, e.g. Os { code: 2, message: "No such file or directory" }.
    [[nodiscard]] std::string debug() const;

private:
    LoadError(Kind kind, int os_code, std::string text) : kind_(kind), os_code_(os_code), text_(std::move(text)) {}

    Kind kind_;
    int os_code_ = 0;
    std::string text_;
};

void debug_append(std::string& out, const LoadError& error);

// A value or a LoadError.
template <class T>
class Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(LoadError error) : state_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] T& value() & { return std::get<0>(state_); }
    [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
    [[nodiscard]] const LoadError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, LoadError> state_;
};

}  // namespace tessaly::annotation
