// The names met in typing sheets (populations, markers, alleles, samples),
// each held once however many rows and data sets name it; a name_id stands
// for it everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace allele_mle::sheets {

using name_id = std::uint32_t;

class name_pool {
public:
    // The id of `name`, the same for every equal name: new names get 0, 1, 2,
    // ... in the order first met.
    name_id intern(std::string_view name);

    // The name, valid as long as the pool is (a pool never moves its text).
    std::string_view operator[](name_id id) const
    {
        return names_[id];
    }

    std::size_t size() const
    {
        return names_.size();
    }

private:
    void grow();

    std::vector<std::string_view> names_;              // by id, into blocks_
    std::vector<std::unique_ptr<char[]>> blocks_;      // short names' text, never moved
    std::size_t left_ = 0;                             // bytes free in the last block
    std::vector<std::unique_ptr<char[]>> long_names_;  // a block each
    std::vector<name_id> slots_;                       // open addressing: id + 1, 0 if free
};

}  // namespace allele_mle::sheets
