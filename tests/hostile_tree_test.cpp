// Trees that fight back: directories that cannot be read, entries that vanish
// while they are listed, names made of every awkward byte, FIFOs, sockets and
// devices posing as archives, a directory of a million entries, and archives
// that are cut short or shrink while they are read. The walk goes on, lists
// only what it could read, and never blocks or crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "archive_writer.h"
#include "vek_env.h"

namespace {

const char* const stamp = "1995-03-15 14:02:08";

std::string fixed_line(uint64_t size, const std::string& full_name) {
    char head[64];
    snprintf(head, sizeof head, "%8llu 03/15/95 14:02:08 ---- ",
             static_cast<unsigned long long>(size));
    return head + full_name + "\n";
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The full names at the end of the fixed-layout lines.
std::vector<std::string> listed_names(const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : split_lines(out)) {
        if (line.size() > 32) names.push_back(line.substr(32));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string one_member_zip(const std::string& name) {
    zip_spec zip;
    zip.members.push_back(zip_file(name, "x"));
    return write_zip(zip);
}

// Ends a run that blocks: the harness's own limit is far longer.
void with_time_limit(vek_env& env, int seconds) {
    env.wrapper.insert(env.wrapper.begin(), {"timeout", "-s", "KILL", std::to_string(seconds)});
}

}  // namespace

TEST(hostile_tree, unreadable_directories_and_files_are_passed_over_silently) {
    vek_env env;
    env.file("t/a/locked/inside", 1, stamp);
    env.file("t/a/names_only/f1", 1, stamp);  // readable, not searchable: no metadata
    env.file("t/a/names_only/sub/deep", 1, stamp);
    env.file("t/a/search_only/hidden", 1, stamp);  // searchable, not readable
    env.file_with("t/a/sealed.zip", one_member_zip("member.txt"), stamp, 0);
    env.file("t/b/seen", 2, stamp);
    env.file("t/z/last", 3, stamp);
    env.map_drive('E', "t");
    ASSERT_EQ(chmod(env.path("t/a/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod(env.path("t/a/names_only").c_str(), 0444), 0);
    ASSERT_EQ(chmod(env.path("t/a/search_only").c_str(), 0111), 0);
    if (!env.as_unprivileged_user()) GTEST_SKIP() << "no way to run as an unprivileged user";

    run_result r = env.run({"E:", "/IC", "/TOTALS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(listed_names(r.out),
              (std::vector<std::string>{"E:\\a\\sealed.zip", "E:\\b\\seen", "E:\\z\\last"}))
        << r.out;
    struct stat sealed {};
    ASSERT_EQ(stat(env.path("t/a/sealed.zip").c_str(), &sealed), 0);
    std::string total = std::to_string(sealed.st_size + 5);
    EXPECT_TRUE(has(r.err, "Total Files Found = 3 Size=" + total + "\r\n")) << r.err;
    // Nothing about the failures is said outside the diagnostics.
    EXPECT_FALSE(has(r.err, "rror")) << r.err;
    EXPECT_FALSE(has(r.err, "ermission")) << r.err;

    // Typed start points inside the unreadable parts: nothing listed, the
    // reason said once, and the run ends with 1.
    const struct {
        const char* item;
        const char* shown;
    } typed[] = {
        {"E:\\A\\LOCKED\\", "E:\\A\\LOCKED"},
        {"E:\\A\\NAMES_ONLY\\", "E:\\A\\NAMES_ONLY"},
        {"E:\\A\\SEARCH_ONLY\\HIDDEN", "E:\\A\\SEARCH_ONLY"},
        {"E:\\A\\LOCKED\\INSIDE\\X", "E:\\A\\LOCKED\\INSIDE"},
    };
    for (const auto& t : typed) {
        r = env.run({t.item});
        EXPECT_EQ(r.status, 1) << t.item;
        EXPECT_EQ(r.out, "") << t.item;
        EXPECT_TRUE(has(r.err, std::string("Searching drive E:\r\nCannot search ") + t.shown +
                                   " (Permission denied)\r\n"))
            << t.item << r.err;
    }
}

TEST(hostile_tree, entries_vanishing_during_the_walk_never_give_a_wrong_line) {
    // Every file's size is the number in its name, so a line showing one entry's
    // name with another entry's metadata is seen at once.
    const int dirs = 40, files = 500;
    for (int round = 0; round < 4; ++round) {
        vek_env env;
        for (int d = 0; d < dirs; ++d) {
            std::string dir = env.path("t/d" + std::to_string(d));
            env.dir("t/d" + std::to_string(d));
            for (int f = 0; f < files; ++f) {
                int size = d * files + f;
                std::string name = dir + "/f" + std::to_string(size);
                int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
                ASSERT_GE(fd, 0);
                if (size) {
                    ASSERT_EQ(ftruncate(fd, size), 0);
                }
                close(fd);
            }
        }
        env.map_drive('E', "t");
        std::atomic<bool> started{false};
        std::thread remover([&] {
            std::mt19937 random(static_cast<unsigned>(round));
            started = true;
            // Files at random first, then whole directories.
            for (int i = 0; i < dirs * files / 2; ++i) {
                int size = static_cast<int>(random() % (dirs * files));
                std::string name =
                    env.path("t/d" + std::to_string(size / files) + "/f" + std::to_string(size));
                unlink(name.c_str());
            }
            for (int d = round % 2; d < dirs; d += 2) {
                std::error_code ec;
                std::filesystem::remove_all(env.path("t/d" + std::to_string(d)), ec);
            }
        });
        while (!started) std::this_thread::yield();
        run_result r = env.run({"E:", "/OF$S $P$F", "/TOTALS"});
        remover.join();
        EXPECT_EQ(r.status, 0) << r.err;
        size_t lines = 0;
        for (const std::string& line : split_lines(r.out)) {
            ++lines;
            // "    size E:\dN\fSIZE"
            size_t f = line.rfind("\\f");
            ASSERT_NE(f, std::string::npos) << line;
            uint64_t shown = std::stoull(line.substr(0, 8));
            uint64_t named = std::stoull(line.substr(f + 2));
            EXPECT_EQ(shown, named) << line;
            EXPECT_EQ(line.substr(9, 3), "E:\\") << line;
        }
        EXPECT_TRUE(has(r.err, "Total Files Found = " + std::to_string(lines) + " ")) << r.err;
    }
}

TEST(hostile_tree, names_of_awkward_bytes_are_listed_as_stored) {
    vek_env env;
    const std::vector<std::string> names = {
        "new\nline",
        "cr\rreturn",
        std::string("ctl\x01\x1b[31m"),
        "bad\xff\xfe.txt",
        "\xc3\x28.utf",
        "  leading",
        "trailing  ",
        "back\\slash",
        "$F$P.TXT",
        "$S$D$T$A",
        "%n%s%s%d.c",
        "\t",
        "-",
        "[a,b]",
    };
    for (const std::string& n : names) env.file("t/" + n, n.size(), stamp);
    env.map_drive('E', "t");

    run_result r = env.run({"E:"});
    EXPECT_EQ(r.status, 0);
    size_t expected_size = 0;
    for (const std::string& n : names) {
        std::string line = fixed_line(n.size(), "E:\\" + n);
        EXPECT_TRUE(has(r.out, line)) << n;
        expected_size += line.size();
    }
    EXPECT_EQ(r.out.size(), expected_size);

    // Through a template: the names' own codes are no codes, the template's are.
    r = env.run({"E:", "/OF<$F>"});
    EXPECT_EQ(r.status, 0);
    expected_size = 0;
    for (const std::string& n : names) {
        EXPECT_TRUE(has(r.out, "<" + n + ">\n")) << n;
        expected_size += n.size() + 3;
    }
    EXPECT_EQ(r.out.size(), expected_size);

    // Patterns meet the same bytes: "?" and "*" take a line feed like any byte.
    r = env.run({"E:NEW?LINE"});
    EXPECT_EQ(r.out, fixed_line(8, "E:\\new\nline"));
    r = env.run({"E:*%S*"});
    EXPECT_EQ(r.out, fixed_line(10, "E:\\%n%s%s%d.c"));
    r = env.run({"E:*\xFF*"});
    EXPECT_EQ(r.out, fixed_line(9, "E:\\bad\xff\xfe.txt"));

    // The diagnostics print every name and pattern through a format of their own.
    env.env["VEK_DEBUG"] = "";
    r = env.run({"E:[~%N%S,*$P*]", "/OF$N$X$P$F"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.err, "In do_dir Search-path=E:\r\n")) << r.err.substr(0, 400);
}

TEST(hostile_tree, fifos_sockets_devices_and_links_named_like_archives_are_never_opened) {
    vek_env env;
    env.dir("t");
    env.file_with("t/real.zip", one_member_zip("inside.txt"), stamp);
    std::string t = env.path("t");
    ASSERT_EQ(mkfifo((t + "/pipe.zip").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((t + "/pipe.lzh").c_str(), 0644), 0);
    std::vector<std::string> specials = {"pipe.zip", "pipe.lzh"};

    // A socket, when its path fits an address.
    std::string sock = t + "/sock.lzh";
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (s >= 0 && sock.size() < sizeof address.sun_path) {
        memcpy(address.sun_path, sock.c_str(), sock.size() + 1);
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            specials.push_back("sock.lzh");
        }
    }
    // Devices that would block or never end if they were read: only root makes them.
    if (mknod((t + "/zero.zip").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) {
        specials.push_back("zero.zip");
    }
    if (mknod((t + "/tty.lzh").c_str(), S_IFCHR | 0644, makedev(5, 0)) == 0) {
        specials.push_back("tty.lzh");
    }
    // Links named like archives, pointing at each of them, at nothing and at themselves.
    std::vector<std::string> links;
    for (const std::string& target : std::vector<std::string>(specials)) {
        std::string link = "link-" + target + ".zip";
        ASSERT_EQ(symlink(target.c_str(), (t + "/" + link).c_str()), 0);
        links.push_back(link);
    }
    ASSERT_EQ(symlink("nowhere.zip", (t + "/dangling.zip").c_str()), 0);
    ASSERT_EQ(symlink("self.lzh", (t + "/self.lzh").c_str()), 0);
    ASSERT_EQ(symlink("real.zip", (t + "/link-real.zip").c_str()), 0);
    links.insert(links.end(), {"dangling.zip", "self.lzh", "link-real.zip"});

    // Every open of a file in the tree is seen.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, t.c_str(), IN_OPEN), 0);

    env.map_drive('E', "t");
    with_time_limit(env, 30);
    run_result r = env.run({"E:", "/IC"});
    EXPECT_EQ(r.status, 0) << r.err;

    std::set<std::string> opened;
    alignas(struct inotify_event) char buf[65536];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            auto* event = reinterpret_cast<struct inotify_event*>(p);
            if (event->len) opened.insert(event->name);
            p += sizeof(struct inotify_event) + event->len;
        }
    }
    close(watch);
    if (s >= 0) close(s);
    for (const std::string& name : specials) EXPECT_EQ(opened.count(name), 0u) << name;
    EXPECT_EQ(opened.count("real.zip"), 1u);

    // Each is listed as the file it is; only the real archive shows a member,
    // and a link is never followed into it.
    std::vector<std::string> expected = {"E:\\real.zip", "E:\\real.zip\\\\inside.txt"};
    for (const std::string& name : specials) expected.push_back("E:\\" + name);
    for (const std::string& name : links) expected.push_back("E:\\" + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed_names(r.out), expected) << r.out;
}

TEST(hostile_tree, directory_of_200000_entries_is_walked_whole_in_flat_memory) {
    vek_env env;
    env.dir("small");
    env.dir("big");
    // Creating and removing a million files takes over a minute on an ordinary
    // disk; 200,000 show the same, and the walk holds nothing per entry either way.
    const int entries = 200000;
    auto fill = [&](const std::string& rel, int count) {
        int dir = open(env.path(rel).c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        char name[16];
        for (int i = 0; i < count; ++i) {
            snprintf(name, sizeof name, "%07d", i);
            int fd = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << i;
            close(fd);
        }
        close(dir);
    };
    fill("small", 1000);
    fill("big", entries);
    env.map_drive('S', "small");
    env.map_drive('E', "big");

    run_result small = env.run({"S:", "/TOTALS"});
    run_result big = env.run({"E:", "/OF$F", "/TOTALS"});
    EXPECT_EQ(big.status, 0);
    EXPECT_TRUE(has(big.err, "Total Files Found = " + std::to_string(entries) + " Size=0\r\n"))
        << big.err;
    // Every name once: the listing is the seven-digit names.
    ASSERT_EQ(big.out.size(), static_cast<size_t>(entries) * 8);
    std::vector<bool> seen(entries);
    for (size_t at = 0; at < big.out.size(); at += 8) {
        int n = std::atoi(big.out.substr(at, 7).c_str());
        ASSERT_FALSE(seen[n]) << n;
        seen[n] = true;
    }
    // Nothing is collected per entry: 200 times the entries, about the
    // same memory (the sanitizer build's allocator keeps some quarantine).
    EXPECT_LT(big.max_rss_kb, small.max_rss_kb + 64 * 1024)
        << small.max_rss_kb << " KiB for 1,000 entries";
}

TEST(hostile_tree, archives_cut_at_every_offset_list_only_their_own_members) {
    vek_env env;
    env.dir("t");
    std::set<std::string> members = {"ONE.TXT", "TWO.DOC", "THREE"};
    zip_spec zip;
    for (const std::string& m : members) zip.members.push_back(zip_file(m, m + m));
    zip.comment = "comment";
    std::vector<size_t> header_ends;
    std::string zip_bytes = write_zip(zip, &header_ends);
    std::vector<lzh_member_spec> lzh;
    int level = 0;
    for (const std::string& m : members) {
        lzh_member_spec spec;
        spec.level = level++;
        if (spec.level == 2) {
            spec.ext = {lzh_name_ext(m)};
        } else {
            spec.name = m;
        }
        spec.data = m;
        spec.original_size = static_cast<uint32_t>(m.size());
        lzh.push_back(spec);
    }
    std::string lzh_bytes = write_lzh(lzh);
    char name[32];
    for (size_t cut = 0; cut <= zip_bytes.size(); ++cut) {
        snprintf(name, sizeof name, "t/Z%04zu.ZIP", cut);
        write_bytes(env.path(name), zip_bytes.substr(0, cut));
    }
    for (size_t cut = 0; cut <= lzh_bytes.size(); ++cut) {
        snprintf(name, sizeof name, "t/L%04zu.LZH", cut);
        write_bytes(env.path(name), lzh_bytes.substr(0, cut));
    }
    env.map_drive('E', "t");
    run_result r = env.run({"E:", "/IC", "/OF$P$F"});
    EXPECT_EQ(r.status, 0);
    std::map<std::string, std::set<std::string>> listed;  // archive: its members
    for (const std::string& line : split_lines(r.out)) {
        size_t sep = line.find("\\\\");
        if (sep == std::string::npos) continue;
        std::string member = line.substr(sep + 2);
        EXPECT_EQ(members.count(member), 1u) << line;
        listed[line.substr(0, sep)].insert(member);
    }
    // The whole archives list every member; a ZIP cut anywhere lists the
    // members whose local headers stand whole before the cut, an LZH cut
    // short lists a prefix.
    snprintf(name, sizeof name, "E:\\Z%04zu.ZIP", zip_bytes.size());
    EXPECT_EQ(listed[name], members);
    snprintf(name, sizeof name, "E:\\L%04zu.LZH", lzh_bytes.size());
    EXPECT_EQ(listed[name], members);
    for (size_t cut = 0; cut < zip_bytes.size(); ++cut) {
        std::set<std::string> before;
        for (size_t i = 0; i < zip.members.size(); ++i) {
            if (header_ends[i] <= cut) before.insert(zip.members[i].name);
        }
        snprintf(name, sizeof name, "E:\\Z%04zu.ZIP", cut);
        EXPECT_EQ(listed[name], before) << name;
    }
}

TEST(hostile_tree, archive_shrinking_or_vanishing_while_it_is_read) {
    // 20,000 members of known sizes, as a ZIP (read from its central directory at
    // the end) and as an LZH (read header by header from the start).
    zip_spec zip;
    std::vector<lzh_member_spec> lzh;
    std::set<std::string> members;
    for (int i = 0; i < 20000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "M%05d.TXT", i);
        std::string data(static_cast<size_t>(i % 50), 'x');
        zip.members.push_back(zip_file(name, data));
        lzh_member_spec spec;
        spec.name = name;
        spec.data = data;
        spec.original_size = static_cast<uint32_t>(data.size());
        lzh.push_back(spec);
        members.insert(name);
    }
    const std::string archives[2] = {write_zip(zip), write_lzh(lzh)};
    for (int round = 0; round < 12; ++round) {
        vek_env env;
        env.dir("t");
        const std::string& bytes = archives[round % 2];
        std::string path = env.path(round % 2 ? "t/BIG.LZH" : "t/BIG.ZIP");
        write_bytes(path, bytes);
        env.map_drive('E', "t");
        std::atomic<bool> started{false};
        std::thread shrink([&] {
            std::mt19937 random(static_cast<unsigned>(round));
            started = true;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            int how = round / 2 % 3;
            if (how == 2) {
                unlink(path.c_str());
            } else {
                // Back to nothing, or cut somewhere in its second half.
                off_t cut =
                    how ? static_cast<off_t>(bytes.size() / 2 + random() % (bytes.size() / 2)) : 0;
                EXPECT_EQ(truncate(path.c_str(), cut), 0);
            }
        });
        while (!started) std::this_thread::yield();
        run_result r = env.run({"E:", "/IC", "/OF$S|$P$F"});
        shrink.join();
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& line : split_lines(r.out)) {
            size_t sep = line.find("\\\\");
            if (sep == std::string::npos) continue;
            std::string member = line.substr(sep + 2);
            ASSERT_EQ(members.count(member), 1u) << line;
            // The size shown is the member's own.
            int index = std::atoi(member.c_str() + 1);
            EXPECT_EQ(std::stoi(line.substr(0, 8)), index % 50) << line;
        }
    }
}

TEST(hostile_tree, archives_at_the_bottom_of_a_tree_3000_levels_deep) {
    vek_env env;
    env.dir("t");
    zip_spec zip;
    zip.members = {zip_file("one.txt", "1"), zip_file("two.txt", "22")};
    const std::string zip_bytes = write_zip(zip);
    lzh_member_spec member;
    member.level = 2;
    member.ext = {lzh_name_ext("DEEP.TXT")};
    member.data = "3";
    member.original_size = 1;
    const std::string lzh_bytes = write_lzh({member});
    std::vector<std::string> expected;
    // Archives every 1,000 levels; the deepest path is over 6,000 bytes long,
    // and only 64 files may be open at once.
    int fd = open(env.path("t").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string shown = "E:";
    for (int level = 1; level <= 3000; ++level) {
        fd = make_dir_below(fd, "d");
        ASSERT_GE(fd, 0);
        shown += "\\d";
        if (level % 1000) continue;
        for (const auto& [name, bytes] : {std::pair{"A.ZIP", zip_bytes}, {"B.LZH", lzh_bytes}}) {
            int file = openat(fd, name, O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            close(file);
        }
        expected.push_back(shown + "\\A.ZIP\\\\one.txt");
        expected.push_back(shown + "\\A.ZIP\\\\two.txt");
        expected.push_back(shown + "\\B.LZH\\\\DEEP.TXT");
    }
    close(fd);
    env.map_drive('E', "t");
    env.wrapper = {"sh", "-c", "ulimit -n 64 && exec \"$0\" \"$@\""};
    run_result r = env.run({"E:", "/IC", "/+D", "/OF$P$F", "/TOTALS", "/STATS"});
    EXPECT_EQ(std::system(("rm -rf '" + env.path("t") + "'").c_str()), 0);  // any depth
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> members;
    size_t lines = 0;
    for (const std::string& line : split_lines(r.out)) {
        ++lines;
        if (has(line, "\\\\")) members.push_back(line);
    }
    std::sort(members.begin(), members.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(members == expected) << members.size() << " members listed";
    // Every level is listed as a directory, each archive as a file.
    EXPECT_EQ(lines, 3000u + 6u + expected.size());
    EXPECT_TRUE(has(r.err, "3000 Directories processed")) << r.err.substr(r.err.size() - 300);
}
