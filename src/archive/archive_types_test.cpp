// Which reader a file's name picks, among the types of a set.
#include "archive/archive_types.h"

#include <gtest/gtest.h>

#include "base/run_state.h"

namespace {

// Sets are built with the parser itself, so the tests do not depend on bit numbers. The check on
// unknown makes a misspelt suffix fail visibly instead of quietly giving a smaller set.
uint64_t types_of(std::initializer_list<const char*> suffixes) {
    std::vector<std::string> unknown;
    std::string list;
    for (const char* s : suffixes) list += std::string(s) + " ";
    uint64_t set = archive_types_parse(list, unknown);
    EXPECT_TRUE(unknown.empty());
    return set;
}

TEST(archive_types, the_name_picks_a_reader_of_the_set) {
    const uint64_t all = archive_types_all();
    const struct {
        const char* name;
        uint64_t set;
        int found;
        // Compared only in rows where found is 1; in the others it is a filler.
        archive_reader reader;
    } cases[] = {
        {"a.zip", all, 1, archive_reader::zip},
        {"A.Jar", all, 1, archive_reader::zip},
        {"book.EPUB", all, 1, archive_reader::zip},
        {"x.lha", all, 1, archive_reader::lzh},
        {"src.tar.gz", all, 1, archive_reader::tar},
        {"SRC.TAR.ZST", all, 1, archive_reader::tar},
        {"src.tgz", all, 1, archive_reader::tar},
        {"a.7z", all, 1, archive_reader::seven_zip},
        {"pkg.deb", all, 1, archive_reader::ar},
        {"libc_nonshared.a", all, 1, archive_reader::ar},
        {"src.tar.Z", all, 1, archive_reader::tar},
        {"src.tar.lz", all, 1, archive_reader::tar},
        {"src.tar.lzma", all, 1, archive_reader::tar},
        {"src.tlz", all, 1, archive_reader::tar},
        {"src.tbz", all, 1, archive_reader::tar},
        {"src.tar.lzo", all, 1, archive_reader::tar},
        {"lib.a", types_of({"AR"}), 0, archive_reader::zip},  // "AR" is not "A"
        {"x.gz", all, 0, archive_reader::zip},  // a lone compressed file is no archive
        {"xtar", all, 0, archive_reader::zip},  // the period belongs to the suffix
        {".zip", all, 1, archive_reader::zip},  // as *.ZIP matches it
        {"zip", all, 0, archive_reader::zip},
        {"map.\u212aMZ", all, 1, archive_reader::zip},  // the Kelvin sign folds to k
        {"x.\u00e9.zip", all, 1, archive_reader::zip},
        {"x\xc3.zip", all, 1, archive_reader::zip},  // a stray byte before the period
        {"src.tar.gz", types_of({"TAR"}), 0, archive_reader::zip},
        {"src.tar", types_of({"TAR.GZ"}), 0, archive_reader::zip},
        {"a.zip", types_of({"JAR"}), 0, archive_reader::zip},
        {"a.jar", 0, 0, archive_reader::zip},
    };
    for (const auto& c : cases) {
        // A fresh value for each row keeps the reader found for one name from passing as the
        // answer for the next.
        archive_type type{};
        EXPECT_EQ(archive_type_of(c.name, c.set, type), c.found) << c.name;
        // This tests the expected result, not the returned one, so a lookup that wrongly fails is
        // checked against the blank type as well.
        if (c.found) {
            EXPECT_EQ(type.reader, c.reader) << c.name;
        }
    }
}

TEST(archive_types, a_list_names_each_type_once_and_each_unknown_word_once) {
    std::vector<std::string> unknown;
    // The outer blanks and the tab yield no words, the three spellings of zip set one bit, and bz2
    // and Bz2 both become BZ2. That is unknown because the table has only TBZ2 and TAR.BZ2.
    uint64_t set = archive_types_parse(" zip\tzip ZIP bz2 Bz2 cab  ", unknown);
    EXPECT_EQ(set, types_of({"ZIP", "CAB"}));
    EXPECT_EQ(unknown, std::vector<std::string>{"BZ2"});
    // ZIP is already part of ALL, so naming it again changes nothing.
    EXPECT_EQ(archive_types_parse("ALL zip", unknown), archive_types_all());
    // Ties the default in run_settings to the table's order: ZIP is bit 0 and LZH bit 1, which
    // makes 3. Moving either row, or putting another before them, breaks this. LHA has a bit of
    // its own, so the default leaves it out although it shares LZH's reader.
    EXPECT_EQ(run_settings{}.archive_types, types_of({"ZIP", "LZH"}));  // no profile key
}

}  // namespace
