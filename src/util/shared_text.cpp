/*
 * Builds and frees the single heap block behind a SharedText: reference count and length, then the
 * characters with no trailing NUL.
 */
#include "util/shared_text.hpp"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "util/debug_form.hpp"

namespace tessaly::util {

SharedText::SharedText(std::string_view text) {
    // Empty text keeps entry_ null, so it never allocates.
    if (text.empty()) return;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long to share");
    void* memory = ::operator new(sizeof(Entry) + text.size());
    // The count starts at 1 for this owner.
    entry_ = new (memory) Entry{{1}, static_cast<std::uint32_t>(text.size())};
    std::memcpy(static_cast<void*>(entry_ + 1), text.data(), text.size());
}

void SharedText::release_entry() noexcept {
    // The last owner frees; acquire so that it sees every other owner's use done.
    if (entry_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        entry_->~Entry();
        ::operator delete(entry_);
    }
    // Cleared even when others still own it.
    entry_ = nullptr;
}

void debug_append(std::string& out, const SharedText& text) { debug_append(out, text.view()); }

}  // namespace tessaly::util
