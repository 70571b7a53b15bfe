#pragma once
// Small files for the annotation tests: temporary paths, gzip and xz
// compression, and catching the program's stop with its message.

#include <zlib.h>

#include "support/run_process.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "util/stop.hpp"

namespace tessaly::test_files {

// A fresh directory for the running test, removed with the object.
class TempDir {
public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(::testing::TempDir()) / (std::string("tessaly_") + info->test_suite_name() + "_" +
                                                               info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] std::filesystem::path file(std::string_view name) const { return path_ / name; }

    // Writes `bytes` to a file of this directory and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        const auto path = file(name);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::filesystem::path path_;
};

// One gzip member holding `bytes`.
inline std::string gzip_member(std::string_view bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Compresses `path` with the xz program into `path` + ".xz" (keeping the input).
inline std::filesystem::path xz_compress(const std::filesystem::path& path) {
    if (test::run_process({"xz", "-z", "-k", "-f", "-q", path.string()}).status != 0) {
        throw std::runtime_error("xz failed");
    }
    return path.string() + ".xz";
}

// The message of the stop that `body` ends with, or "" when it returns.
template <class Body>
std::string stop_message(Body&& body) {
    try {
        body();
    } catch (const util::StopError& e) {
        return e.what();
    }
    return {};
}

}  // namespace tessaly::test_files
