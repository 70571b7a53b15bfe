#pragma once
// What an alignment input name reads: standard input, a file of this machine,
// which the program opens itself, or a URL for htslib. A name that is a local
// file is read as that file, whatever URL it would also parse as
// ("C:data.bam", "run:1.bam"); a "file:" URL reads the file its path names,
// and a "preload:" prefix (htslib's, any letter case) reads what the rest
// names, spaces and controls at its end too.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::bamstream {

struct InputSource {
    enum class Kind {
        StandardInput,  // "-" or "/dev/stdin"
        File,           // a file of this machine, opened by the program: `file`
        Url,            // not a file of this machine: htslib opens `htslib_name`
        Missing,        // none of these
    };
    Kind kind = Kind::Missing;
    // What htslib is handed: "-", the URL's normalised text, or the name it
    // is told for a file the program opened (CRAM names unnamed reads after it).
    std::string htslib_name;
    // The name in messages: the name as given, or the normalised URL; after
    // "preload:", the rest's.
    std::string shown;
    std::filesystem::path file;  // for File
};

[[nodiscard]] InputSource classify_input(const std::filesystem::path& name);

// Whether the name itself is one of standard input's: "-" or "/dev/stdin".
[[nodiscard]] bool names_standard_input(const std::filesystem::path& name);

// The reader error for an input whose content cannot be opened, with the
// system's reason when there is one: "unable to open SAM/BAM/CRAM file at
// NAME: Permission denied".
[[nodiscard]] std::string unable_to_open(const InputSource& source, int error);

// The reader error for a Missing input: "file not found: NAME".
[[nodiscard]] std::string not_found(const InputSource& source);

namespace detail {
// The path of a "file:" URL of this machine in its normalised form
// ("file:///..."), percent escapes decoded; nothing for any other URL.
[[nodiscard]] std::optional<std::string> file_url_path(std::string_view url);
}  // namespace detail

}  // namespace tessaly::bamstream
