/*
 * Reads CSV texts through the sheet reader and checks the data sets and messages that come out.
 * read_inputs sends each text through fmemopen to read_table, with a data_set_builder that
 * registers each input, interns names and gathers rows. The builder's finish yields data sets
 * holding name ids, which the builder's name_pool turns back into text. A diagnostics object
 * writes every error and warning to a string stream, and the summary of unshown messages appears
 * only after its finish. Other tests drive table_rows as a front end without CSV, and exercise the
 * name_pool and the quoting and limits of diagnostics on their own.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "csv_records.h"
#include "data_sets.h"
#include "diagnostics.h"
#include "table_reader.h"
#include "table_rows.h"

namespace allele_mle::sheets {
namespace {

// A data set with its names written out.
struct named_set {
    std::string population;
    std::string marker;
    sample_model model = sample_model::complete;
    // In the samples form, the number of distinct samples typed at the marker; in the counts form,
    // the hosts or infected column.
    std::int64_t n = 0;
    std::vector<std::string> alleles;
    // Parallel to alleles, in the order the alleles were first met.
    std::vector<std::int64_t> counts;
    source first;
};

// Reads CSV texts, each as one input, into data sets.
struct read_result {
    std::vector<named_set> sets;
    // All diagnostic text, including any closing "... and N more" line; empty when nothing was
    // reported.
    std::string errors;
};

// Inputs are named in1.csv, in2.csv and so on, and messages show these names. The none word goes
// both to the rules and to the builder, so both read it the same way.
read_result read_inputs(std::vector<std::string> texts,
                        std::string none_word = std::string(DEFAULT_NONE_WORD))
{
    std::ostringstream messages;
    diagnostics errors(messages);
    reading_rules rules;
    rules.none_word = std::move(none_word);
    data_set_builder builder(errors, rules.none_word);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // fmemopen serves the string as a FILE*, so read_table reads it as it would a file on
        // disk.
        std::FILE* in = fmemopen(texts[i].data(), texts[i].size(), "r");
        read_table(in, builder.add_file("in" + std::to_string(i + 1) + ".csv"), builder, errors,
                   rules);
        std::fclose(in);
    }
    read_result out;
    const name_pool& names = builder.names();
    // finish returns the data sets in the order they were first met, across all inputs.
    for (const data_set& set : builder.finish()) {
        named_set& named = out.sets.emplace_back();
        named.population = names[set.population];
        named.marker = names[set.marker];
        named.model = set.model;
        named.n = set.n;
        for (const name_id allele : set.alleles) {
            named.alleles.emplace_back(names[allele]);
        }
        named.counts = set.counts;
        named.first = set.first;
    }
    // finish comes after all reading, so the count of suppressed messages is written before the
    // text is taken.
    errors.finish();
    out.errors = messages.str();
    return out;
}

TEST(SamplesForm, CountsDistinctSamplesPerAlleleAndMarker)
{
    const read_result read = read_inputs({
        "marker,sample,allele\n"
        "m1,s1,b\n"
        "m1,s1,a\n"
        "m1,s1,b\n"  // a repeated row counts once
        "m1,s2,a\n"
        "m2,s1,x\n"   // s2 is missing at m2 and counts nowhere there
        "m2,s3,NA\n"  // so are s3 and s4, not typed there
        "m2,s4, \n"
        "m1,s3,none\n",  // typed at m1, nothing found: m1 is a complete sample
    });
    EXPECT_EQ(read.errors, "");
    ASSERT_EQ(read.sets.size(), 2U);
    EXPECT_EQ(read.sets[0].marker, "m1");
    EXPECT_EQ(read.sets[0].model, sample_model::complete);
    // s1, s2 and s3 are counted. s3, typed with the none word, is a host that carries nothing, and
    // it makes m1 a complete sample.
    EXPECT_EQ(read.sets[0].n, 3);
    EXPECT_EQ(read.sets[0].alleles, (std::vector<std::string>{"b", "a"}));
    // b comes from s1 alone, since its repeated row counts once. a comes from s1 and s2.
    EXPECT_EQ(read.sets[0].counts, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(read.sets[1].model, sample_model::partial);
    // At m2 only s1 carries a named allele, and with no sample typed as none, m2 stays partial
    // with n = 1.
    EXPECT_EQ(read.sets[1].n, 1);
    EXPECT_EQ(read.sets[1].counts, (std::vector<std::int64_t>{1}));
}

TEST(SamplesForm, BlankOrNaAllelesCountNowhereAndTheNoneWordCanChange)
{
    // Without a sample typed with nothing found, m1 stays a partial sample;
    // "none" is an allele once "neg" is the word, and a marker of missing
    // alleles alone is no data set.
    const read_result read = read_inputs(
        {
            "sample,marker,allele\n"
            "s1,m1,a\n"
            "s2,m1,\n"
            "s3,m1,NA\n"
            "s4,m1,none\n"
            "s1,m2,NA\n",
            "sample,marker,allele\n"
            "s5,m1,neg\n",
        },
        "neg");
    EXPECT_EQ(read.errors, "");
    ASSERT_EQ(read.sets.size(), 1U);
    EXPECT_EQ(read.sets[0].model, sample_model::complete);
    // s1 (a), s4 ("none", now an allele) and s5 (neg, nothing found) make 3. The blank s2 and the
    // NA s3 count nowhere, and m2, holding only NA, yields no set.
    EXPECT_EQ(read.sets[0].n, 3);
    EXPECT_EQ(read.sets[0].alleles, (std::vector<std::string>{"a", "none"}));
    EXPECT_EQ(read.sets[0].counts, (std::vector<std::int64_t>{1, 1}));
}

TEST(SamplesForm, WarnsOfEachPairOfNamesThatDifferOnlyByCaseOrSpacesAndGoesOn)
{
    const read_result read = read_inputs({
        "population,sample,marker,allele\n"
        "P,s1,m,K1\n"
        "P,s2,m,k1\n"    // an allele like K1, in the same data set
        "Q,s1,m,K1 \n"   // like both, in another population of m
        "P,s3,m2,k1\n",  // another marker: no pair
    });
    // Each new allele name is checked against every earlier spelling at the same marker, across
    // populations. Each warning points to the earlier line, and names at m2 are never paired with
    // names at m.
    EXPECT_EQ(
        read.errors,
        "in1.csv:3: warning: marker \"m\": allele \"k1\" and \"K1\" at in1.csv:2 differ only "
        "by letter case; they are taken as two alleles\n"
        "in1.csv:4: warning: marker \"m\": allele \"K1 \" and \"K1\" at in1.csv:2 differ only "
        "by white space at either end; they are taken as two alleles\n"
        "in1.csv:4: warning: marker \"m\": allele \"K1 \" and \"k1\" at in1.csv:3 differ only "
        "by letter case and white space at either end; they are taken as two alleles\n");
    ASSERT_EQ(read.sets.size(), 3U);
    EXPECT_EQ(read.sets[0].alleles, (std::vector<std::string>{"K1", "k1"}));
}

TEST(SamplesForm, NameWarningsCostLinearTimeAndOnlyTheShownAreBuilt)
{
    // 2^12 case variants of one sample name: 8386560 pairs, of which 100 are
    // shown. Each pair once built and each earlier name once scanned took
    // seconds; the guard is generous against a loaded machine.
    const std::string name = "abcdefghijkl";
    std::string text = "sample,marker,allele\n";
    for (unsigned bits = 0; bits < (1U << name.size()); ++bits) {
        std::string variant = name;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if ((bits >> i & 1U) != 0) {
                // Uppercases by offset, which is valid here because every letter of the name lies
                // in a to l.
                variant[i] = static_cast<char>(variant[i] - 'a' + 'A');
            }
        }
        text += variant + ",m,a\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const read_result read = read_inputs({text});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Ten seconds is a generous bound, since a quadratic pass over the pairs took seconds.
    EXPECT_LT(took.count(), 10.0);
    // 4096 names give 4096 × 4095 / 2 = 8386560 case pairs. Of these, 100 are shown, which leaves
    // 8386460.
    EXPECT_TRUE(read.errors.ends_with("\n... and 8386460 more warnings\n")) << read.errors;
    ASSERT_EQ(read.sets.size(), 1U);
    EXPECT_EQ(read.sets[0].n, 4096);
}

TEST(SamplesForm, ACellOfSeveralAllelesIsAnErrorUnlessItsSeparatorIsTheDelimiter)
{
    const read_result read = read_inputs({
        "sample,marker,allele\n"
        "s1,m,K1;MAD20\n"  // ';' is no delimiter here
        "s2,m,/K1\n"       // no name before the separator: one allele
        "s3,m,K1 + \n",    // nor after it
        "sample;marker;allele\n"
        "s1;m2;\"K1;MAD20\"\n",  // the delimiter, quoted: one allele
    });
    // Only row 2 is refused. "/K1" and "K1 + " each have a name on one side of the separator only,
    // so each is read as one allele.
    EXPECT_EQ(read.errors,
              "in1.csv:2: allele \"K1;MAD20\" holds several names, split by \";\"; each allele "
              "goes on its own row (or give --split-alleles \";\" for a sheet kept this way)\n");
    ASSERT_EQ(read.sets.size(), 1U);
    // Only m2 from the second input comes out. Marker m, which holds the refused row, yields no
    // data set.
    EXPECT_EQ(read.sets[0].alleles, (std::vector<std::string>{"K1;MAD20"}));
}

TEST(TableRows, AFrontEndWithoutCsvGetsEachFindingWithItsOwnPlace)
{
    // As the R package feeds a data frame: the header at line 0, row r at
    // line r, each finding handed over rather than written.
    std::vector<finding> found;
    // The first callback takes each finding as a value. The second builds its place from the file
    // and line, so lines come out as "row N".
    diagnostics errors(
        [&](const finding& f) { found.push_back(f); },
        [](std::string_view, std::int64_t line) { return "row " + std::to_string(line); });
    reading_rules rules;
    // This text is what the hint in the first finding quotes, after "or give".
    rules.population_column_option = "population_column =";
    data_set_builder sets(errors, rules.none_word);
    table_rows rows(sets.add_file("data"), sets, errors, rules);
    const std::vector<std::vector<std::string>> records = {
        {"village", "sample", "marker", "allele"},
        {"V1", "h1", "m", "K1"},
        {"V1", "H1", "m", "K1"},
        {"V1", "h2", "m", "-"},
    };
    for (std::size_t r = 0; r < records.size(); ++r) {
        rows.record(records[r], static_cast<std::int64_t>(r));
    }
    rows.finish(true);
    EXPECT_EQ(sets.finish().size(), 1U);
    errors.finish();
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0].place, "row 0");
    // The unknown population column "village" draws a message at the header that suggests naming
    // it.
    EXPECT_TRUE(found[0].message.ends_with("or give population_column = \"village\""))
        << found[0].message;
    EXPECT_EQ(found[1].place, "row 2");
    EXPECT_EQ(found[1].message,
              "sample \"H1\" and \"h1\" at row 1 differ only by letter case; "
              "they are taken as two samples");
    // The summary of alleles read as missing, such as "-", names the input alone, with no line.
    EXPECT_TRUE(found[2].warning);
    EXPECT_EQ(found[2].place, "data");
    EXPECT_TRUE(found[2].message.starts_with("1 row has an allele read as missing"))
        << found[2].message;
}

TEST(SamplesForm, SamplesOfOneNameInTwoPopulationsAreTwoSamples)
{
    const read_result read = read_inputs({
        "population,sample,marker,allele\n"
        "P,s1,m,a\n"
        "Q,s1,m,a\n"
        "P,s2,m,a\n",
    });
    ASSERT_EQ(read.sets.size(), 2U);
    EXPECT_EQ(read.sets[0].population, "P");
    // s1 under P and s1 under Q are two hosts, so P's allele a is carried by s1 and s2.
    EXPECT_EQ(read.sets[0].counts, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(read.sets[1].counts, (std::vector<std::int64_t>{1}));
}

TEST(CountsForm, MergesADataSetAcrossInputsInTheOrderFirstMet)
{
    const read_result read = read_inputs({
        "population,marker,allele,count,hosts\nA,m1,a,4,10\nB,m1,a,1,5\n",
        "count,allele,marker,hosts,population\n3,b,m1,10,A\n2,c,m2,10,A\n",
    });
    EXPECT_EQ(read.errors, "");
    ASSERT_EQ(read.sets.size(), 3U);
    // A/m1 takes a from in1 and b from in2. The second input gives its columns in another order.
    EXPECT_EQ(read.sets[0].alleles, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read.sets[0].counts, (std::vector<std::int64_t>{4, 3}));
    EXPECT_EQ(read.sets[0].first.line, 2);
    EXPECT_EQ(read.sets[1].population, "B");
    EXPECT_EQ(read.sets[2].marker, "m2");
    // m2 was first met in the second input, whose index is 1.
    EXPECT_EQ(read.sets[2].first.file, 1U);
}

TEST(CountsForm, PopulationAndMarkerPairsNeverRunTogether)
{
    // "ab" + "c" and "a" + "bc" are two data sets.
    const read_result read = read_inputs(
        {"population,marker,allele,count,hosts\nab,c,x,1,10\na,bc,x,2,10\nab,c,y,3,10\n"});
    ASSERT_EQ(read.sets.size(), 2U);
    // The population and marker are kept apart in the key, so ab/c and a/bc do not merge.
    EXPECT_EQ(read.sets[0].counts, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(read.sets[1].counts, (std::vector<std::int64_t>{2}));
}

TEST(CountsForm, ARepeatedAlleleIsFoundAmongManyWhereverItStands)
{
    // Past a few alleles a data set finds them through an index, rebuilt as
    // it grows; the rows of another data set come between.
    std::string text = "marker,allele,count,hosts\n";
    for (int j = 1; j <= 300; ++j) {
        text += "m1,a" + std::to_string(j) + ",1,10\n";
        if (j % 100 == 0) {
            text += "m2,a" + std::to_string(j) + ",1,10\n";
        }
    }
    text += "m2,a300,2,10\nm1,a17,1,10\nm1,a299,1,10\n";
    const read_result read = read_inputs({text});
    EXPECT_EQ(read.errors,
              "in1.csv:305: marker \"m2\": allele \"a300\" is repeated; it is first given at "
              "in1.csv:304\n"
              "in1.csv:306: marker \"m1\": allele \"a17\" is repeated; it is first given at "
              "in1.csv:18\n"
              "in1.csv:307: marker \"m1\": allele \"a299\" is repeated; it is first given at "
              "in1.csv:302\n");
}

TEST(NamePool, GivesEachNameOneIdAndKeepsItsText)
{
    name_pool names;
    std::vector<name_id> ids;
    ids.reserve(5000);
    const std::string long_name(100000, 'x');
    for (int i = 0; i < 5000; ++i) {
        ids.push_back(names.intern("name" + std::to_string(i)));
    }
    const name_id empty = names.intern("");
    const name_id long_id = names.intern(long_name);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(names.intern("name" + std::to_string(i)), ids[static_cast<std::size_t>(i)]);
        ASSERT_EQ(names[ids[static_cast<std::size_t>(i)]], "name" + std::to_string(i));
    }
    // Ids are handed out from 0 in the order names are first interned.
    EXPECT_EQ(ids[4999], 4999U);
    EXPECT_EQ(names.intern(""), empty);
    EXPECT_EQ(names[empty], "");
    EXPECT_EQ(names.intern(long_name), long_id);
    EXPECT_EQ(names[long_id], long_name);
    // 5000 numbered names, plus the empty name and the long one.
    EXPECT_EQ(names.size(), 5002U);
}

TEST(CountsForm, ChecksEachDataSetAsAWholeAtItsFirstRow)
{
    const read_result read =
        read_inputs({"marker,allele,count,infected\nm1,a,3,10\nm2,a,5,5\nm1,b,4,10\n"});
    // m1's counts, 3 + 4 = 7, are summed over all its rows but reported at its first row, and m1
    // is dropped. m2's count of 5 against N = 5 passes.
    EXPECT_EQ(read.errors,
              "in1.csv:2: marker \"m1\": the counts add up to 7, less than N = 10: every infected "
              "host carries at least one allele\n");
    ASSERT_EQ(read.sets.size(), 1U);
    EXPECT_EQ(read.sets[0].marker, "m2");
}

TEST(CountsForm, ARefusedRowKeepsItsDataSetFromTheWholeCheck)
{
    // Without row 3, m1's counts add up to less than N; only the bad count is
    // reported.
    const read_result read =
        read_inputs({"marker,allele,count,infected\nm1,a,3,10\nm1,b,x,10\nm1,c,7,10\n"});
    // The refused row keeps m1 out of the sum check, so no counts message follows the count error.
    EXPECT_EQ(read.errors, "in1.csv:3: count \"x\" is not a whole number (digits 0-9 only)\n");
}

TEST(CountsForm, ARowOfTheWrongWidthStopsEveryWholeCheck)
{
    const read_result read =
        read_inputs({"marker,allele,count,infected\nm1,a,3,10\nm2,a,1\nm3,a,2,10\n"});
    // m1 (3 < 10) and m3 (2 < 10) would each fail the sum check, but the width error suppresses
    // every such check.
    EXPECT_EQ(read.errors, "in1.csv:3: the row has 3 fields but the header has 4\n");
}

TEST(Diagnostics, ShowsTheFirstHundredProblemsThenHowManyMore)
{
    std::ostringstream messages;
    diagnostics errors(messages);
    for (int i = 1; i <= 102; ++i) {
        errors.report("f.csv", i, "bad");
    }
    errors.finish();
    const std::string text = messages.str();
    // count covers all 102 errors, though only 100 are printed and the other 2 are summarised.
    EXPECT_EQ(errors.count(), 102U);
    EXPECT_NE(text.find("f.csv:100: bad\n... and 2 more errors\n"), std::string::npos);
    EXPECT_EQ(text.find("f.csv:101"), std::string::npos);
}

TEST(Diagnostics, QuotesNamesOnOneLine)
{
    // Quote, backslash, newline and tab become backslash escapes, and other control bytes become
    // \xNN in lowercase hex.
    EXPECT_EQ(quoted("a\"b\\c\nd\te\x01\x1b[1m"), "\"a\\\"b\\\\c\\nd\\te\\x01\\x1b[1m\"");
}

TEST(Diagnostics, EscapesBytesThatAreNotUtf8AndC1ControlsButKeepsUtf8)
{
    // A raw 0x9b, or U+009B, is a terminal's CSI to some terminals.
    EXPECT_EQ(quoted("S\xC3\xA8te \xE2\x82\xAC \xF0\x9F\x98\x80"),
              "\"S\xC3\xA8te \xE2\x82\xAC \xF0\x9F\x98\x80\"");
    // Both the raw 0x9b and the UTF-8 encoding C2 9B of U+009B are escaped. The no-break space C2
    // A0 is kept, while a lone 0xFF and a truncated C3 are escaped.
    EXPECT_EQ(quoted("a\x9b"
                     "1m\xC2\x9B"
                     "2m\xC2\xA0\xFF\xC3"),
              "\"a\\x9b1m\\xc2\\x9b2m\xC2\xA0\\xff\\xc3\"");
}

TEST(Diagnostics, CutsQuotedNamesAfterFortyCharactersNotBytes)
{
    std::string forty;
    for (std::size_t i = 0; i < MAX_QUOTED; ++i) {
        forty += "\xC3\xA9";  // one character, two bytes
    }
    EXPECT_EQ(sheets::quoted(forty), "\"" + forty + "\"");
    EXPECT_EQ(sheets::quoted(forty + "x"), "\"" + forty + "\"...");
    // A huge field shows no more than its first characters.
    EXPECT_EQ(sheets::quoted(std::string(std::size_t{1} << 24U, '\n')).size(), 2 * MAX_QUOTED + 5);
}

TEST(Diagnostics, EscapesFileNamesWithoutQuotes)
{
    std::ostringstream messages;
    diagnostics errors(messages);
    errors.report("a b\nfake.csv\x1b", 3, "bad");
    errors.report("c\\d.csv", "cannot open");
    // File names are escaped but not quoted, and a report without a line leaves out the ":line"
    // part.
    EXPECT_EQ(messages.str(), "a b\\nfake.csv\\x1b:3: bad\nc\\\\d.csv: cannot open\n");
}

TEST(Diagnostics, CountsWarningsApartFromProblems)
{
    std::ostringstream messages;
    diagnostics errors(messages);
    for (int i = 1; i <= 101; ++i) {
        errors.warn("f.csv", i, "odd");
    }
    errors.warn("g.csv", "odd");
    errors.finish();
    // Warnings do not count toward count(). Of the 102 warnings, 100 are shown and 2 are
    // summarised.
    EXPECT_EQ(errors.count(), 0U);
    const std::string text = messages.str();
    EXPECT_TRUE(text.starts_with("f.csv:1: warning: odd\n")) << text;
    EXPECT_TRUE(text.ends_with("f.csv:100: warning: odd\n... and 2 more warnings\n")) << text;
}

}  // namespace
}  // namespace allele_mle::sheets
