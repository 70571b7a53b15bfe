#include "util/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/debug_form.hpp"

namespace tessaly::util {

namespace {

struct ErrorKind {
    int error_number;
    std::string_view kind;
};

// The errors that opening, reading and writing files can give, by kind.
constexpr ErrorKind ERROR_KINDS[] = {
    {ENOENT, "NotFound"},
    {EACCES, "PermissionDenied"},
    {EPERM, "PermissionDenied"},
    {EISDIR, "IsADirectory"},
    {ENOTDIR, "NotADirectory"},
    {ELOOP, "FilesystemLoop"},
    {ENAMETOOLONG, "InvalidFilename"},
    {EROFS, "ReadOnlyFilesystem"},
    {EINTR, "Interrupted"},
    {ENOMEM, "OutOfMemory"},
    {EMFILE, "Uncategorized"},
    {ENFILE, "Uncategorized"},
    {EINVAL, "InvalidInput"},
    {EEXIST, "AlreadyExists"},
    {EBUSY, "ResourceBusy"},
    {ETXTBSY, "ExecutableFileBusy"},
    {ENOSPC, "StorageFull"},
    {EFBIG, "FileTooLarge"},
};

}  // namespace

std::string os_error_text(int error_number) {
    // std::strerror may share one buffer between threads; the GNU strerror_r
    // returns the text, in `buffer` or in a constant of its own.
    char buffer[256];
    return strerror_r(error_number, buffer, sizeof buffer);
}

std::string_view os_error_kind(int error_number) {
    for (const auto& entry : ERROR_KINDS) {
        if (entry.error_number == error_number) return entry.kind;
    }
    return "Uncategorized";
}

std::string os_error_debug(int error_number) {
    std::string out = fmt::format("Os {{ code: {}, kind: {}, message: ", error_number, os_error_kind(error_number));
    debug_append(out, os_error_text(error_number));
    out += " }";
    return out;
}

std::string os_error_display(int error_number) {
    return fmt::format("{} (os error {})", os_error_text(error_number), error_number);
}

}  // namespace tessaly::util
