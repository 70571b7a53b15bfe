#include "bamstream/fofn_open.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bamstream {

namespace {

struct ErrorKind {
    int error_number;
    std::string_view kind;
};

// The errors that opening a file can give, by kind.
constexpr ErrorKind ERROR_KINDS[] = {
    {ENOENT, "NotFound"},           {EACCES, "PermissionDenied"},   {EPERM, "PermissionDenied"},
    {EISDIR, "IsADirectory"},       {ENOTDIR, "NotADirectory"},     {ELOOP, "FilesystemLoop"},
    {ENAMETOOLONG, "InvalidFilename"}, {EROFS, "ReadOnlyFilesystem"}, {EINTR, "Interrupted"},
    {ENOMEM, "OutOfMemory"},        {EMFILE, "Uncategorized"},      {ENFILE, "Uncategorized"},
    {EINVAL, "InvalidInput"},       {EEXIST, "AlreadyExists"},      {EBUSY, "ResourceBusy"},
    {ETXTBSY, "ExecutableFileBusy"}, {ENOSPC, "StorageFull"},       {EFBIG, "FileTooLarge"},
};

// strerror is not thread-safe; the GNU strerror_r returns the text.
std::string error_text(int error_number) {
    char buffer[256];
    return strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace

std::string_view os_error_kind(int error_number) {
    for (const auto& entry : ERROR_KINDS) {
        if (entry.error_number == error_number) return entry.kind;
    }
    return "Uncategorized";
}

std::string os_error_debug(int error_number) {
    std::string out = fmt::format("Os {{ code: {}, kind: {}, message: ", error_number, os_error_kind(error_number));
    util::debug_append(out, error_text(error_number));
    out += " }";
    return out;
}

std::string os_error_display(int error_number) {
    return fmt::format("{} (os error {})", error_text(error_number), error_number);
}

std::string fofn_open_failure_message(int error_number) {
    return "File not found for fofn input: " + os_error_debug(error_number);
}

void stop_fofn_open_failure(int error_number) { util::stop(fofn_open_failure_message(error_number)); }

}  // namespace tessaly::bamstream
