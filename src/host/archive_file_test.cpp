// Opening archives: only regular files are read, and nothing blocks.
#include "host/archive_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Gives each test its own temporary directory and an open descriptor on it, which serves as the
// dir_fd that names are resolved against.
class archive_file_test : public ::testing::Test {
   protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the path is copied to dir only after the
        // call.
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/vek-archive-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd, 0);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT ended SetUp early, so the descriptor may still be -1.
        if (dir_fd >= 0) close(dir_fd);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // A failed ASSERT leaves only this helper, not the calling test. The call to ::write needs its
    // qualifier because this member hides the system function.
    void write(const std::string& name, const std::string& content) {
        int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        close(fd);
    }
    std::string dir;
    int dir_fd = -1;
};

TEST_F(archive_file_test, reads_a_regular_file_at_any_offset) {
    write("A.ZIP", "0123456789");
    archive_file file;
    ASSERT_EQ(archive_file_open(dir_fd, "A.ZIP", file), 0);
    EXPECT_EQ(file.size, 10u);
    archive_source source = archive_file_source(file);
    EXPECT_EQ(source.size, 10u);
    char buffer[8] = {};
    // Only 3 of the 10 bytes lie past offset 7, so an 8-byte request comes back short.
    EXPECT_EQ(source.read_at(source.context, 7, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(source.read_at(source.context, 10, buffer, sizeof buffer), 0);
    // This offset doesn't fit in off_t, so file_read_at answers 0, as at the end of the file,
    // without calling pread.
    EXPECT_EQ(source.read_at(source.context, ~0ull, buffer, sizeof buffer), 0);
    archive_file_close(file);
    EXPECT_EQ(file.fd, -1);

    // The same file by its host path.
    ASSERT_EQ(archive_file_open(-1, dir + "/A.ZIP", file), 0);
    EXPECT_EQ(file.size, 10u);
    archive_file_close(file);
}

// The type is taken from fstatat without following links, so LINK.ZIP is refused although its
// target is a regular file. MISSING.ZIP fails in fstatat itself.
TEST_F(archive_file_test, never_reads_what_is_not_a_regular_file) {
    write("REAL.ZIP", "PK");
    ASSERT_EQ(mkfifoat(dir_fd, "FIFO.ZIP", 0644), 0);
    ASSERT_EQ(symlinkat("REAL.ZIP", dir_fd, "LINK.ZIP"), 0);
    ASSERT_EQ(symlinkat("FIFO.ZIP", dir_fd, "FIFOLINK.ZIP"), 0);
    ASSERT_EQ(mkdirat(dir_fd, "DIR.ZIP", 0755), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = dir + "/SOCK.ZIP";
    // sun_path is a fixed array; the strict comparison leaves room for the terminating zero that
    // strcpy adds.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    // Binding is what creates the socket's entry in the directory.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // A FIFO without a writer would block an ordinary open for ever.
    for (const char* name :
         {"FIFO.ZIP", "LINK.ZIP", "FIFOLINK.ZIP", "DIR.ZIP", "SOCK.ZIP", "MISSING.ZIP"}) {
        archive_file file;
        EXPECT_EQ(archive_file_open(dir_fd, name, file), -1) << name;
        EXPECT_EQ(file.fd, -1);
    }
    archive_file file;
    EXPECT_EQ(archive_file_open(-1, "/dev/null", file), -1);
    EXPECT_EQ(archive_file_open(-1, "/dev/zero", file), -1);
    close(sock);
}

TEST_F(archive_file_test, never_lets_go_a_writer_waiting_at_a_fifo) {
    // A FIFO named like an archive, a program waiting to write into it (a
    // backup streamed to a reader yet to come): opening it would let the
    // writer go on, into a pipe that is closed at once.
    ASSERT_EQ(mkfifoat(dir_fd, "BACKUP.ZIP", 0644), 0);
    std::string path = dir + "/BACKUP.ZIP";
    std::atomic<bool> writer_opened{false};
    // Opening a FIFO for writing blocks until some reader opens it, so writer_opened turns true
    // only once that has happened.
    std::thread writer([&] {
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        writer_opened = true;
        if (fd >= 0) close(fd);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer waits in open
    archive_file file;
    // EXPECT is used while the thread runs: an ASSERT would return with the thread still joinable,
    // and its destructor would end the program.
    EXPECT_EQ(archive_file_open(dir_fd, "BACKUP.ZIP", file), -1);
    // Leaves a writer that had been let go the time to set its flag before it is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writer_opened);
    // The test now becomes the reader itself, since join would otherwise wait for ever. O_NONBLOCK
    // lets this open return whether or not a writer is there, and the descriptor stays open until
    // the writer has finished.
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) close(reader);
}

TEST_F(archive_file_test, opens_a_file_it_may_only_read) {
    write("RO.ZIP", "abc");
    // Mode 0444 removes write permission even for the owner, so an open that asked for more than
    // reading would be refused to an ordinary user.
    ASSERT_EQ(fchmodat(dir_fd, "RO.ZIP", 0444, 0), 0);
    archive_file file;
    ASSERT_EQ(archive_file_open(dir_fd, "RO.ZIP", file), 0);
    EXPECT_EQ(file.size, 3u);
    archive_file_close(file);
}

}  // namespace

TEST_F(archive_file_test, says_when_the_system_has_no_descriptor_left) {
    write("A.ZIP", "PK");
    std::vector<int> held;
    // Duplicates the directory descriptor until the process reaches its limit. The failing dup
    // ends the loop before push_back, so held contains only valid descriptors and errno still
    // tells why it stopped.
    for (int fd; (fd = dup(dir_fd)) >= 0;) held.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    archive_file file;
    // fstatat needs no new descriptor and still succeeds; openat is the call that fails with
    // EMFILE, which gives the separate result instead of -1.
    EXPECT_EQ(archive_file_open(dir_fd, "A.ZIP", file), archive_file_no_descriptors);
    EXPECT_EQ(file.fd, -1);
    for (int fd : held) close(fd);
    // With descriptors free again the same file opens, so the earlier failure left nothing behind.
    EXPECT_EQ(archive_file_open(dir_fd, "A.ZIP", file), 0);
    archive_file_close(file);
}
