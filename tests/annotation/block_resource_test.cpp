#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "annotation/block_resource.hpp"

namespace tessaly::annotation::detail {
namespace {

// Pieces taken at the same time by several threads never overlap, are
// aligned for any type, and what no longer fits in the block comes from the
// heap and goes back to it (the sanitizers see a wrong free).
TEST(BlockResource, PiecesFromManyThreadsDoNotOverlap) {
    constexpr std::size_t THREADS = 4;
    constexpr std::size_t PIECES = 100;
    constexpr std::size_t PIECE = 40;
    BlockResource memory;
    memory.reserve(THREADS * PIECES * 48 / 2);  // room for half of the pieces, rounded up to 48 bytes
    std::vector<std::vector<std::byte*>> taken(THREADS);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < PIECES; ++i) {
                auto* piece = static_cast<std::byte*>(memory.allocate(PIECE, 8));
                std::fill(piece, piece + PIECE, static_cast<std::byte>(t));
                taken[t].push_back(piece);
            }
        });
    for (auto& thread : threads) thread.join();

    std::vector<std::byte*> all;
    for (std::size_t t = 0; t < THREADS; ++t)
        for (std::byte* piece : taken[t]) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % alignof(std::max_align_t), 0U);
            EXPECT_TRUE(std::all_of(piece, piece + PIECE, [t](std::byte b) { return b == static_cast<std::byte>(t); }));
            all.push_back(piece);
        }
    std::sort(all.begin(), all.end());
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i] - all[i - 1], static_cast<std::ptrdiff_t>(PIECE));
    for (std::byte* piece : all) memory.deallocate(piece, PIECE, 8);
}

}  // namespace
}  // namespace tessaly::annotation::detail
