/*
 * Keeps, for each population and sample, the first row at which the sample had an allele, under a
 * single string key built from both names.
 */
#include "infections.h"

namespace allele_mle::sheets {

std::string infected_samples::key(std::string_view population, std::string_view sample)
{
    // The population's length first keeps every pair of names apart.
    std::string text = std::to_string(population.size());
    // Population "A1" with sample "B" gives "2:A1B", while population "A" with sample "1B" gives
    // "1:A1B", so the two keys stay apart.
    text += ':';
    text += population;
    text += sample;
    return text;
}

void infected_samples::note(std::string_view population, std::string_view sample,
                            std::string_view marker, const source& at)
{
    // try_emplace leaves an existing entry untouched, so a later allele row of the same sample
    // never replaces the first one.
    first_.try_emplace(key(population, sample), infection{std::string(marker), at});
}

const infected_samples::infection* infected_samples::find(std::string_view population,
                                                          std::string_view sample) const
{
    const auto found = first_.find(key(population, sample));
    return found == first_.end() ? nullptr : &found->second;
}

}  // namespace allele_mle::sheets
