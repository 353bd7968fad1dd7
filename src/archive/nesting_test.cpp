/*
 * Checks the order and the paths in which read_archive_nested hands on members, using a ZIP built
 * in memory that holds a tar that holds a ZIP. The helper list runs one reading with record as the
 * sink, which turns each member into a line, and the tests compare those lines at several depths,
 * with short reads and with a stop flag raised from inside the sink.
 */
#include "archive/nesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/memory_source.h"
#include "archive_writer.h"
#include "libarchive_writer.h"

namespace {

struct seen {
    std::vector<std::string> lines;  // archive path, "|", stored path
    // If set, record raises it during the first member's call, before nest_sink decides whether to
    // open that member.
    bool* stop_after_first = nullptr;
};

void record(void* context, const std::string& archive_path, file_entry& member) {
    seen& s = *static_cast<seen*>(context);
    s.lines.push_back(archive_path + "|" + member.member_path);
    if (s.stop_after_first) *s.stop_after_first = true;
}

// OUT.ZIP holds a.tar (holding in.zip and b.txt) and z.txt, all stored.
std::string three_levels() {
    zip_spec inner;
    inner.members = {zip_file("d/deep.txt", "deep")};
    std::string tar =
        write_with_libarchive(archive_write_set_format_ustar, nullptr,
                              {{"in.zip", AE_IFREG, write_zip(inner)}, {"b.txt", AE_IFREG, "b"}});
    zip_spec outer;
    outer.members = {zip_file("x/a.tar", tar), zip_file("z.txt", "z")};
    return write_zip(outer);
}

std::vector<std::string> list(const std::string& bytes, int depth, size_t read_limit,
                              bool* stop = nullptr, bool stop_at_first = false) {
    // The source reads through memory and bytes, so both have to live until the reading returns.
    memory_archive memory{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          read_limit};
    seen s;
    if (stop_at_first) s.stop_after_first = stop;
    file_entry scratch;
    nest_setup setup{archive_types_all(), depth, stop};
    read_archive_nested(memory_archive_source(memory), archive_reader::zip, "E:\\OUT.ZIP", scratch,
                        record, &s, setup);
    return s.lines;
}

TEST(nesting, each_level_follows_its_member_under_its_path) {
    const std::string bytes = three_levels();
    const std::vector<std::string> all = {
        "E:\\OUT.ZIP|x/a.tar", "E:\\OUT.ZIP\\\\a.tar|x/a.tar//in.zip",
        "E:\\OUT.ZIP\\\\a.tar\\\\in.zip|x/a.tar//in.zip//d/deep.txt",
        "E:\\OUT.ZIP\\\\a.tar|x/a.tar//b.txt", "E:\\OUT.ZIP|z.txt"};
    // Short reads of the outer source change nothing.
    for (size_t read_limit : {size_t{0}, size_t{7}, size_t{4096}}) {
        // OUT.ZIP is level 1, a.tar 2 and in.zip 3, so depth 3 already reaches everything and 8
        // adds nothing.
        EXPECT_EQ(list(bytes, 3, read_limit), all) << read_limit;
        EXPECT_EQ(list(bytes, 8, read_limit), all) << read_limit;
        EXPECT_EQ(list(bytes, 1, read_limit),
                  (std::vector<std::string>{"E:\\OUT.ZIP|x/a.tar", "E:\\OUT.ZIP|z.txt"}));
        std::vector<std::string> two = all;
        // At depth 2 in.zip is still listed as a member of a.tar but not opened, so only
        // deep.txt's line, index 2, goes.
        two.erase(two.begin() + 2);
        EXPECT_EQ(list(bytes, 2, read_limit), two) << read_limit;
    }
}

TEST(nesting, a_stop_ends_the_inner_archives_and_begins_none) {
    bool stop = false;
    // Stopped at the first member: nothing inner is read, the outer list goes on.
    EXPECT_EQ(list(three_levels(), 8, 0, &stop, true),
              (std::vector<std::string>{"E:\\OUT.ZIP|x/a.tar", "E:\\OUT.ZIP|z.txt"}));
}

}  // namespace
