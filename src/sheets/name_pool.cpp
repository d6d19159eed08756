/*
 * Interns names in an open-addressing table that holds each id plus one. The text is copied into
 * blocks that are never moved, so every string_view handed out stays valid for as long as the pool
 * lives.
 */
#include "name_pool.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace allele_mle::sheets {
namespace {

// Each block is 65536 bytes; a name longer than a quarter of that (16384 bytes) gets an allocation
// of its own.
constexpr std::size_t BLOCK = std::size_t{1} << 16U;

}  // namespace

void name_pool::grow()
{
    // The table starts at 64 slots and then doubles, so its size is always a power of two and
    // masking with size - 1 wraps the probe.
    std::vector<name_id> wider(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = wider.size() - 1;
    for (const name_id held : slots_) {
        if (held == 0) {
            continue;
        }
        std::size_t at = std::hash<std::string_view>{}(names_[held - 1]) & mask;
        while (wider[at] != 0) {
            at = (at + 1) & mask;
        }
        wider[at] = held;
    }
    slots_ = std::move(wider);
}

name_id name_pool::intern(std::string_view name)
{
    // Growing before the probe keeps at least half the slots free, so a probe always reaches a
    // free slot. The first call grows an empty table to 64 slots, and the 33rd name moves it from
    // 64 to 128.
    if (2 * (names_.size() + 1) > slots_.size()) {  // at most half full
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = std::hash<std::string_view>{}(name)&mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        if (names_[slots_[at] - 1] == name) {
            return slots_[at] - 1;
        }
    }
    // The id plus one must fit in a slot, so the pool stops before name_id's range runs out.
    if (names_.size() >= std::numeric_limits<name_id>::max() - 1) {
        throw std::length_error("more than 4 billion different names");
    }
    // Long names get a block of their own; short ones share the last one.
    char* text = nullptr;
    // An empty name is kept as a null pointer with length 0.
    if (name.empty()) {
        // No text to keep.
    } else if (name.size() > BLOCK / 4) {
        text = long_names_.emplace_back(std::make_unique<char[]>(name.size())).get();
    } else {
        // A short name that does not fit in what is left of the last block starts a new block; the
        // rest of the old block stays unused.
        if (left_ < name.size()) {
            blocks_.push_back(std::make_unique<char[]>(BLOCK));
            left_ = BLOCK;
        }
        // Text fills the block from its front: after 100 bytes, left_ is 65436 and the next name
        // starts at offset 100.
        text = blocks_.back().get() + (BLOCK - left_);
        left_ -= name.size();
    }
    if (text != nullptr) {
        std::memcpy(text, name.data(), name.size());
    }
    const auto id = static_cast<name_id>(names_.size());
    names_.emplace_back(text, name.size());
    slots_[at] = id + 1;
    return id;
}

}  // namespace allele_mle::sheets
