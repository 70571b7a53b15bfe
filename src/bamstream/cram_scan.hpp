#pragma once
// Counting the records of a CRAM file from its container headers alone.
// htslib's threaded CRAM decoder can end a damaged file early as if it had
// reached its end; the count made beforehand shows that records are missing.

#include <cstdint>
#include <optional>

namespace tessaly::bamstream {

// The number of alignment records that the containers of the CRAM (version 3)
// file open as `fd` announce (read by offset: the descriptor's own offset
// stays where it was), found by reading each container's header and
// skipping its blocks. Nothing when the file cannot be read, is not CRAM 3,
// or its containers do not lie end to end up to the end-of-file container
// (a header that fails its checksum, a length past the end of the file).
[[nodiscard]] std::optional<std::int64_t> cram_record_count(int fd);

}  // namespace tessaly::bamstream
