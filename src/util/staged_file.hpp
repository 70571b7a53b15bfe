#pragma once
// An output file that appears under its name only once it is complete: it is
// written under a temporary name in the same folder ("NAME.tmp-PID") and
// renamed when done. A run that ends before (a stop, a signal) leaves
// neither the temporary file nor a cut-short file at the name.

#include <filesystem>
#include <optional>
#include <vector>

#include "util/buffered_file.hpp"
#include "util/resolved_name.hpp"
#include "util/unfinished_files.hpp"

namespace tessaly::util {

class StagedFile {
public:
    // What `publish` does when a file has appeared at the name meanwhile.
    enum class AtName { Replace, Keep };

    // A new file under a temporary name beside `target`; nullopt and the
    // errno value when it cannot be created.
    [[nodiscard]] static std::optional<StagedFile> create(std::filesystem::path target, int& error);
    // Like `create` when nothing is at `target`. Anything that is there (a
    // symbolic link, a device, a file with other names...) is opened as it is
    // and written in place: `publish` then has nothing to do.
    [[nodiscard]] static std::optional<StagedFile> create_or_open(std::filesystem::path target, int& error);

    // The temporary name a file for `target` first tries.
    [[nodiscard]] static std::filesystem::path temporary_name(const std::filesystem::path& target);
    // The target that `name` is a temporary name of, by the rule below:
    // "dir/out" for "dir/out.tmp-12" or "dir/out.tmp-12-3"; nothing for a
    // name of any other form.
    [[nodiscard]] static std::optional<std::filesystem::path> target_of_temporary(const std::filesystem::path& name);
    // Removes the temporary files for `target` that other processes left:
    // regular files named as this program names them ("NAME.tmp-PID" with a
    // process id as printed, or "NAME.tmp-PID-N"), except any that is one of
    // `keep`. Only for a caller that holds the name's lock
    // (util/name_locks.hpp): no live run writes them then, so they are what
    // killed runs left.
    static void remove_stale_temporaries(const ResolvedName& target, const std::vector<FileIdentity>& keep);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    // Removes the temporary file unless it was published.
    ~StagedFile();

    // The file to write (it may be moved out to the thread that writes it).
    [[nodiscard]] BufferedFile& file() { return *file_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }

    // Once the file is written and closed: renames it to the target. With
    // AtName::Keep a file at the target stays and the result is EEXIST.
    // 0, or the errno value (the temporary file is then still there, and
    // goes with this object).
    [[nodiscard]] int publish(AtName at_name);

private:
    StagedFile(std::filesystem::path target, std::filesystem::path temporary, BufferedFile file,
               std::optional<UnfinishedFile> listed);

    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty when the target is written in place or published
    std::optional<BufferedFile> file_;
    std::optional<UnfinishedFile> listed_;  // the temporary file, while it exists
};

}  // namespace tessaly::util
