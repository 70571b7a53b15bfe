#pragma once
// What an alignment input name reads: standard input, a local file, or a URL
// for htslib. A name that is a local file is read as that file, whatever URL
// it would also parse as ("C:data.bam", "run:1.bam").

#include <filesystem>
#include <optional>
#include <string>

namespace tessaly::bamstream {

struct InputSource {
    enum class Kind {
        StandardInput,  // "-" or "/dev/stdin"
        LocalFile,      // a file of this machine by exactly that name
        Url,            // no such file, but the name parses as a URL
        Missing,        // neither
    };
    Kind kind = Kind::Missing;
    // What htslib is handed: "-", the file in a form htslib takes for no URL,
    // or the URL's normalised text.
    std::string htslib_name;
    // The name in messages: the name as given, or the normalised URL.
    std::string shown;
    // The local file read: the file itself, or the file a "file:" URL names
    // (htslib reads "file:///x" as the file "/x").
    std::optional<std::filesystem::path> local_file;
};

[[nodiscard]] InputSource classify_input(const std::filesystem::path& name);

// The reader error for an input whose content cannot be opened, with the
// system's reason when there is one: "unable to open SAM/BAM/CRAM file at
// NAME: Permission denied".
[[nodiscard]] std::string unable_to_open(const InputSource& source, int error);

// The reader error for an input that is not there or that this process may
// not read, found without opening it (a FIFO would wait for a writer);
// nothing when it may be read or is not a local file.
[[nodiscard]] std::optional<std::string> unreadable_input(const InputSource& source);

}  // namespace tessaly::bamstream
