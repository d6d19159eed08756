/*
 * Groups names by their folded form, so that a new name at once finds the earlier names it differs
 * from only by letter case or by white space at either end. Only ASCII white space and ASCII
 * letters are folded.
 */
#include "similar_names.h"

#include <algorithm>

namespace allele_mle::sheets {
namespace {

bool is_space(char c)
{
    // Only these six ASCII characters count as white space, whatever the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char lower(char c)
{
    // Only A to Z are lowered; every other byte, those of UTF-8 included, stays as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string folded(std::string_view text)
{
    std::string out(trimmed(text));
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string_view how_they_differ(std::string_view a, std::string_view b)
{
    // "Kisumu " against "Kisumu" differ by white space, and "kisumu" against "Kisumu" (same size)
    // differ by letter case. "kisumu " against "Kisumu" fails both tests and so differs by both.
    if (trimmed(a) == trimmed(b)) {
        return "white space at either end";
    }
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                           [](char x, char y) { return lower(x) == lower(y); })) {
        return "letter case";
    }
    return "letter case and white space at either end";
}

similar_names::alike similar_names::meet(std::string_view name, const source& at)
{
    group& names = by_folded_[folded(name)];
    const std::size_t before = names.names.size();
    // A name met before gives an empty result.
    if (!names.names.emplace(name).second) {
        return {};
    }
    // The names kept before this one: a view that stays valid while the
    // caller uses it, as the vector only grows after it is taken.
    const std::size_t kept = names.kept.size();
    // Past MAX_KEPT, a name still counts in `before` but is not kept with its place.
    if (kept < MAX_KEPT) {
        names.kept.reserve(MAX_KEPT);
        names.kept.push_back({std::string(name), at});
    }
    // The total is every name met before in the group, including any that were not kept.
    return {std::span<const met>(names.kept.data(), kept), before};
}

}  // namespace allele_mle::sheets
