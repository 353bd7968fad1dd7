// Directories opened again by a thread with a table of descriptors of its
// own: only the directory that was read, never through a link.
#include "host/dir_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "host/thread_start.h"

namespace {

// Checks that a directory is opened again only while it has the device and inode recorded for it,
// and that links below the base are refused. The fixture gives each test a temporary tree with a/b
// and other/b, and a descriptor on its root from which relative paths start. Tests record an
// identity with stat, vary the path, identity or tree, then check the result. The last one opens a
// directory in a thread with its own descriptor table and looks up the number after the join.
struct open_again_fixture : ::testing::Test {
    std::string root;
    int base = -1;

    void SetUp() override {
        char tmpl[] = "/tmp/vek-dir-io-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root + "/a/b");
        std::filesystem::create_directories(root + "/other/b");
        base = open(root.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(base, 0);
    }
    void TearDown() override {
        close(base);
        std::filesystem::remove_all(root);
    }
    // An empty rel names the root itself. stat follows links, so the identity is that of the
    // target.
    dir_identity id_of(const std::string& rel) {
        struct stat st {};
        EXPECT_EQ(stat((root + "/" + rel).c_str(), &st), 0) << rel;
        return dir_identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
};

}  // namespace

TEST_F(open_again_fixture, only_the_directory_that_was_read_is_opened_again) {
    dir_identity b = id_of("a/b");
    dir_identity dev_only{b.dev, 0};
    // Same path and a nonzero device, but off by one: with inode 0, only the device comparison can
    // refuse it.
    dir_identity other_device{b.dev + 1, 0};
    // link/b reaches the same inode as a/b, so its identity matches and only the link itself can
    // cause the refusal.
    std::filesystem::create_directory_symlink(root + "/a", root + "/link");
    struct {
        const char* what;
        const char* path;
        dir_identity id;
        int error;  // 0: opened
    } cases[] = {
        {"the same directory", "a/b", b, 0},
        {"by device alone, its inode not read", "a/b", dev_only, 0},
        {"the base itself", "", id_of(""), 0},
        {"another directory there", "other/b", b, ESTALE},
        {"another device", "a/b", other_device, ESTALE},
        {"a link on the way", "link/b", b, ELOOP},
        {"gone", "a/none", b, ENOENT},
        {"above the base", "../x", b, EXDEV},
    };
    for (auto& c : cases) {
        // Two cases in a row expect ESTALE; clearing errno keeps the first from satisfying the
        // second.
        errno = 0;
        int fd = dir_open_again(base, c.path, c.id, true);
        if (c.error == 0) {
            EXPECT_GE(fd, 0) << c.what;
            if (fd >= 0) close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.what;
            EXPECT_EQ(errno, c.error) << c.what;
        }
    }
}

TEST_F(open_again_fixture, a_directory_replaced_by_a_link_is_not_followed) {
    dir_identity b = id_of("a/b");
    // A rename keeps the inode, so a/b through the new link still has identity b.
    std::filesystem::rename(root + "/a", root + "/a.away");
    std::filesystem::create_directory_symlink(root + "/a.away", root + "/a");
    EXPECT_EQ(dir_open_again(base, "a/b", b, false), -1);
    EXPECT_EQ(dir_open_again(base, "a/b", b, true), -1);
    // The start is opened as a walk starts: through links, but only while it
    // is the directory that was searched.
    int fd = dir_open_start_again((root + "/a/b").c_str(), b);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_EQ(dir_open_start_again((root + "/other/b").c_str(), b), -1);
    EXPECT_EQ(errno, ESTALE);
}

TEST_F(open_again_fixture, what_a_thread_opens_in_a_table_of_its_own_is_not_the_process_s) {
    int fd_in_thread = -1;
    bool own = false;
    dir_identity opened;
    std::thread reader([&] {
        own = host_own_descriptors();
        fd_in_thread = open((root + "/a/b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir_identity_of(fd_in_thread, opened);
        // Held open as the thread ends: its table closes it.
    });
    // The join makes the thread's writes visible here and must precede every check below.
    reader.join();
    ASSERT_TRUE(own) << "the system refused a table of the thread's own";
    ASSERT_GE(fd_in_thread, 0);
    EXPECT_EQ(opened.ino, id_of("a/b").ino);
    // The number names nothing here, or something else.
    dir_identity here;
    EXPECT_TRUE(dir_identity_of(fd_in_thread, here) != 0 || here.ino != opened.ino);
    // F_GETFD fails on a closed descriptor, so this shows that the thread's end left number 2
    // open.
    EXPECT_GE(fcntl(2, F_GETFD), 0) << "standard error stays the process's";
}
