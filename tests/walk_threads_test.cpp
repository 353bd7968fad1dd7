// The threaded walk against the single-threaded one where they used to part:
// few open files, the listing written into the tree being walked, and
// directories that can be read but not searched.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "archive_writer.h"
#include "libarchive_writer.h"
#include "vek_env.h"

namespace {

// "" leaves walk-threads to its default; more holds further [defaults] lines.
void set_threads(vek_env& env, const std::string& threads, const std::string& more = "") {
    std::string lines = (threads.empty() ? "" : "walk-threads=" + threads + "\n") + more;
    env.profile_text = lines.empty() ? "" : "[defaults]\n" + lines;
}

std::string zip_of(int members) {
    zip_spec zip;
    for (int i = 0; i < members; ++i)
        zip.members.push_back(zip_file("m" + std::to_string(i) + ".txt", std::string(i + 1, 'x')));
    return write_zip(zip);
}

// The sh command that runs the program after a shell step (a limit, a redirection).
std::vector<std::string> shell(const std::string& step) {
    return {"sh", "-c", step + " exec \"$0\" \"$@\""};
}

// The fixed-layout line of the entry whose full name ends the line.
std::string line_of(const std::string& out, const std::string& full_name) {
    for (const std::string& line : split_lines(out)) {
        if (line.size() > full_name.size() &&
            line.compare(line.size() - full_name.size(), full_name.size(), full_name) == 0)
            return line;
    }
    return "";
}

// Runs vek as an unprivileged user when the test runs as root, who could
// search every directory; false when no tool for it works.
bool run_unprivileged(vek_env& env) {
    if (geteuid() != 0) return true;
    chmod(env.root.c_str(), 0755);
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
        return false;
    env.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    return true;
}

// The processor time a process has used so far, user and system, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Bytes waiting in a pipe.
int bytes_in_pipe(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Starts vek with its standard output into a pipe that nobody reads, and
// returns once the pipe is full and the walk waits in its write.
pid_t start_until_the_pipe_is_full(vek_env& env, const std::vector<std::string>& args, int& out) {
    pid_t pid = env.start(args, out);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (bytes_in_pipe(out) < 60000 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return pid;
}

// Reads what is left of a descriptor and closes it: the number of lines.
size_t drain_lines(int fd) {
    size_t lines = 0;
    char buf[65536];
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        lines += static_cast<size_t>(std::count(buf, buf + got, '\n'));
    }
    close(fd);
    return lines;
}

// Directories opened since the last call, as inotify saw them: each watched
// directory reports its own opening as an event without a name.
int directories_opened(int inotify_fd) {
    int opened = 0;
    alignas(inotify_event) char buf[65536];
    for (ssize_t got; (got = read(inotify_fd, buf, sizeof buf)) > 0;) {
        for (char* at = buf; at < buf + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len == 0 && (event->mask & IN_OPEN)) ++opened;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return opened;
}

// Runs args at each open-file limit and thread count, rounds times each: the
// listing and the messages are one's.
void expect_as_one_thread(vek_env& env, const std::vector<std::string>& args, const run_result& one,
                          std::initializer_list<int> limits,
                          std::initializer_list<const char*> thread_counts, int rounds,
                          const std::string& more = "") {
    for (int limit : limits) {
        env.wrapper = shell("ulimit -n " + std::to_string(limit) + " &&");
        for (const char* threads : thread_counts) {
            set_threads(env, threads, more);
            for (int round = 0; round < rounds; ++round) {
                run_result r = env.run(args);
                EXPECT_EQ(r.status, 0);
                EXPECT_TRUE(r.out == one.out && r.err == one.err)
                    << "ulimit -n " << limit << ", walk-threads=" << threads << ", round " << round
                    << ": " << split_lines(r.out).size() << " lines of "
                    << split_lines(one.out).size() << "\n"
                    << r.err;
            }
        }
    }
}

}  // namespace

// A tree deeper than any of the limits, with a side directory and a file at
// each level and archives near the top and the bottom: every thread count
// lists what one thread lists, at every limit from 8 open files up. The loss
// this guards against came and went from run to run, so each run is repeated.
TEST(walk_threads, every_thread_count_is_complete_under_low_open_file_limits) {
    vek_env env;
    std::string deep = "t";
    for (int level = 1; level <= 60; ++level) {
        deep += "/L" + std::to_string(level);
        env.file(deep + "/side" + std::to_string(level) + "/s.txt", static_cast<uint64_t>(level));
        env.file(deep + "/f" + std::to_string(level) + ".c", static_cast<uint64_t>(level) * 10);
        if (level == 2 || level == 58)
            env.file_with(deep + "/PACK" + std::to_string(level) + ".ZIP",
                          zip_of(level == 2 ? 3 : 5));
    }
    env.map_drive('E', "t");
    const std::vector<std::string> args = {"/IC", "/TOTALS", "E:"};

    set_threads(env, "1");
    env.wrapper = shell("ulimit -n 8 &&");
    run_result one = env.run(args);
    ASSERT_EQ(one.status, 0) << one.err;
    // 120 files, 2 archives and their 8 members.
    EXPECT_EQ(split_lines(one.out).size(), 130u) << one.out;
    EXPECT_TRUE(contains(one.err, "Total Files Found = 130 ")) << one.err;

    expect_as_one_thread(env, args, one, {8, 10, 12, 16, 32}, {"1", "2", "4", "16", ""}, 3);
}

// Archives of several types, in small directories (read whole by the job
// that reads the directory) and large ones (their entries read in chunks by
// several threads), beside a chain deeper than every limit: the members the
// threads read ahead are listed as one thread lists them, at every limit.
TEST(walk_threads, archives_read_ahead_list_as_one_thread_at_every_limit) {
    vek_env env;
    std::vector<libarchive_entry_spec> tar_members;
    for (int i = 0; i < 4; ++i)
        tar_members.push_back({"src/t" + std::to_string(i) + ".h", AE_IFREG, std::string(i, 'h')});
    lzh_member_spec lzh;
    lzh.level = 2;
    lzh.name = "notes.txt";
    lzh.ext = {{1, "notes.txt"}};
    lzh.original_size = 9;
    lzh.unix_time = 1234567890;
    const std::string archives[] = {
        zip_of(6),
        write_lzh({lzh, lzh}),
        write_with_libarchive(archive_write_set_format_pax_restricted,
                              archive_write_add_filter_gzip, tar_members),
        write_with_libarchive(archive_write_set_format_7zip, nullptr, tar_members),
    };
    const char* suffixes[] = {".JAR", ".LZH", ".TAR.GZ", ".7Z"};
    int count = 0;
    auto put_archive = [&](const std::string& dir) {
        int type = count++ % 4;
        env.file_with(dir + "/a" + std::to_string(count) + suffixes[type], archives[type]);
    };
    for (int d = 0; d < 6; ++d) {
        std::string dir = "t/d" + std::to_string(d);
        int entries = d % 2 ? 70 : 6;  // past a chunk of entries, or within one
        for (int i = 0; i < entries; ++i) {
            if (i % 3 == 0) {
                put_archive(dir);
            } else {
                env.file(dir + "/f" + std::to_string(i) + ".c", static_cast<uint64_t>(i));
            }
        }
        put_archive(dir + "/small");
    }
    std::string deep = "t";
    for (int level = 1; level <= 24; ++level) {
        deep += "/L" + std::to_string(level);
        env.file(deep + "/side/s.txt", 1);
        if (level % 4 == 0) put_archive(deep);
    }
    env.map_drive('E', "t");
    const std::vector<std::string> args = {"/IC", "/TOTALS", "E:"};
    const std::string types = "archive-types=JAR LZH TAR.GZ 7Z\n";

    set_threads(env, "1", types);
    run_result one = env.run(args);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(contains(one.out, "NOTES.TXT")) << one.out;
    EXPECT_TRUE(contains(one.out, "t3.h")) << one.out;
    EXPECT_TRUE(contains(one.out, "m5.txt")) << one.out;

    expect_as_one_thread(env, args, one, {8, 10, 16, 64}, {"1", "2", "4", "16", ""}, 2, types);
}

// The directory searched is itself one flat directory of archives, each
// holding an archive, beside a few subdirectories, with names long enough
// that its entries take more than one batch: each batch is read as a
// subdirectory's, the threads reading its archives and their inner ones in
// chunks. Listed as one thread lists, at every limit.
TEST(walk_threads, a_flat_start_directory_of_archives_lists_as_one_thread) {
    vek_env env;
    zip_spec inner;
    for (int i = 0; i < 3; ++i)
        inner.members.push_back(zip_file("in" + std::to_string(i) + ".txt", std::string(i, 'i')));
    zip_spec outer;
    outer.members = {zip_file("readme.txt", "r"), zip_file("inner.zip", write_zip(inner))};
    const std::string archive = write_zip(outer);
    const std::string padding(160, 'n');
    for (int i = 0; i < 400; ++i) {
        env.file_with("t/p" + std::to_string(i) + padding + ".zip", archive);
        if (i % 50 == 0) env.file_with("t/sub" + std::to_string(i) + "/q.zip", archive);
        if (i % 7 == 0) env.file("t/f" + std::to_string(i) + ".c", static_cast<uint64_t>(i));
    }
    env.map_drive('E', "t");
    const std::vector<std::string> args = {"/IC", "/TOTALS", "E:"};
    const std::string nested = "archive-depth=2\n";

    set_threads(env, "1", nested);
    run_result one = env.run(args);
    ASSERT_EQ(one.status, 0) << one.err;
    // 408 archives, each with its two members and the inner one's three; 58 files.
    ASSERT_EQ(split_lines(one.out).size(), 408u * 6u + 58u) << one.err;
    EXPECT_TRUE(contains(one.out, "\\sub350\\q.zip\\\\inner.zip\\\\in2.txt")) << one.out;

    expect_as_one_thread(env, args, one, {8, 64, 80, 1024}, {"1", "4", ""}, 2, nested);
}

// Archives whose members together hold far more than the read-ahead may: the
// threads reach its bound again and again while others read on, and what
// they may take next is decided as they take it. Listed as one thread lists.
TEST(walk_threads, archives_past_the_read_ahead_bound_list_as_one_thread) {
    vek_env env;
    const std::string archive = zip_of(1000);
    for (int d = 0; d < 4; ++d) {
        for (int i = 0; i < 60; ++i) {
            env.file_with("t/d" + std::to_string(d) + "/a" + std::to_string(i) + ".zip", archive);
        }
    }
    env.map_drive('E', "t");
    const std::vector<std::string> args = {"/IC", "/TOTALS", "E:"};
    set_threads(env, "1");
    run_result one = env.run(args);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(split_lines(one.out).size(), 240u * 1001u) << one.err;  // archives and members
    expect_as_one_thread(env, args, one, {1024}, {"16", ""}, 3);
}

// The threads pick the members of the archives they read and lay out their
// lines when the run allows it; whatever the options, the listing, the
// totals and the messages are one thread's: name patterns and lists, an
// exclusion mask, sizes, dates, attributes, sounds-like names (picked by the
// walk), dot-names passed over, NUL-ended lines, a listing file, no listing.
TEST(walk_threads, members_the_threads_pick_list_as_one_thread_for_every_choice) {
    vek_env env;
    zip_spec zip;
    for (int i = 0; i < 40; ++i) {
        zip_member_spec member = zip_file(
            "src/p" + std::to_string(i % 3) + "/M" + std::to_string(i) + (i % 4 ? ".txt" : ".c"),
            std::string(static_cast<size_t>(i * 37), 'x'));
        member.date = packed_date_of(2000 + i % 20, 1 + i % 12, 1 + i % 28);
        zip.members.push_back(member);
    }
    zip.members.push_back(zip_file("src/"));
    zip.members.push_back(zip_file("src/.hidden", "dot"));
    zip.members.push_back(zip_file("MATHEWS.txt", "sounds"));
    const std::string archive = write_zip(zip);
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < 40; ++i) {
            std::string name = "t/d" + std::to_string(d) + "/a" + std::to_string(i);
            env.file_with(name + ".zip", archive);
            if (i % 8 == 0) env.file(name + ".txt", static_cast<uint64_t>(i));
        }
    }
    env.map_drive('E', "t");
    const std::string listing = env.path("list.out");
    // A run with a listing file tells its time, which is not compared.
    auto untimed = [](const std::string& err) {
        std::string kept;
        for (const std::string& line : split_lines(err)) {
            if (!contains(line, "Execution time") && !contains(line, "per second")) kept += line;
        }
        return kept;
    };
    const struct {
        std::vector<std::string> args;
        std::string profile;
        bool members_listed;
    } choices[] = {
        {{"/IC", "/TOTALS", "E:"}, "", true},
        {{"/IC", "/TOTALS", "E:M1*.TXT"}, "", true},
        {{"/IC", "/TOTALS", "E:[*.C,M2?.*]"}, "", true},
        {{"/IC", "/TOTALS", "/!M1*", "E:"}, "", true},
        {{"/IC", "/TOTALS", "/SG500", "/SL1000", "E:"}, "", true},
        {{"/IC", "/TOTALS", "/G01-01-10", "E:*.TXT"}, "", true},
        {{"/IC", "/TOTALS", "/ZR", "E:"}, "", false},
        {{"/IC", "/TOTALS", "E:~MATHEWS"}, "", true},
        {{"/IC", "/TOTALS", "/!~MATHEWS", "E:"}, "", true},
        {{"/IC", "/TOTALS", "E:"}, "dot-names=skip\n", true},
        {{"/IC", "/0", "E:*.C"}, "", true},
        {{"/IC", "/FILE" + listing, "E:"}, "", true},
        {{"/IC", "/NOLIST", "/TOTALS", "E:"}, "", false},
    };
    for (const auto& choice : choices) {
        std::string shown;
        for (const std::string& arg : choice.args) shown += arg + " ";
        SCOPED_TRACE(shown + choice.profile);
        std::string one_listing;
        run_result one;
        for (const char* threads : {"1", "4", ""}) {
            set_threads(env, threads, choice.profile);
            unlink(listing.c_str());
            run_result r = env.run(choice.args);
            ASSERT_EQ(r.status, 0) << r.err;
            std::string written = read_file(listing);
            if (std::string(threads) == "1") {
                one = r;
                one_listing = written;
                EXPECT_EQ(contains(r.out + written, ".zip\\\\M"), choice.members_listed) << r.out;
                continue;
            }
            EXPECT_EQ(r.out, one.out) << "walk-threads=" << threads;
            EXPECT_EQ(untimed(r.err), untimed(one.err)) << "walk-threads=" << threads;
            EXPECT_EQ(written, one_listing) << "walk-threads=" << threads;
        }
    }
}

// Every file the run writes shows the size it has when the walk reaches it, as
// with one thread, also after a large directory whose entries the threads read
// ahead: the listing by /FILE, standard output and standard error (which /PAUSE
// writes to at every screen) redirected into the tree.
TEST(walk_threads, files_the_run_writes_into_the_tree_show_what_one_thread_shows) {
    vek_env env;
    // Ten candidate directories among 3,000 files; the listing goes into the
    // one the walk enters last, after most of the files.
    for (int i = 0; i < 10; ++i) env.dir("t/A/B" + std::to_string(i));
    for (int i = 0; i < 3000; ++i)
        env.file(
            "t/A/a-name-long-enough-to-give-the-listing-some-bytes-" + std::to_string(i) + ".txt",
            static_cast<uint64_t>(i));
    std::string last;
    DIR* d = opendir(env.path("t/A").c_str());
    ASSERT_NE(d, nullptr);
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == 'B') last = e->d_name;
    }
    closedir(d);
    env.map_drive('E', "t");
    const std::string listing = env.path("t/A/" + last + "/list.out");
    const std::string shown = "E:\\A\\" + last + "\\list.out";
    const struct {
        const char* how;
        std::vector<std::string> args;
        std::vector<std::string> wrapper;
        bool listing_on_stdout;  // the file written is not the listing
    } ways[] = {
        {"/FILE", {"/FILE" + listing, "/TOTALS", "E:"}, {}, false},
        {"standard output", {"/TOTALS", "E:"}, shell("exec >'" + listing + "';"), false},
        {"standard error", {"/PAUSE", "E:"}, shell("exec 2>'" + listing + "';"), true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        env.wrapper = way.wrapper;
        std::string one_line, one_totals;
        for (const char* threads : {"1", "4", ""}) {
            set_threads(env, threads);
            unlink(listing.c_str());
            run_result r = env.run(way.args);
            ASSERT_EQ(r.status, 0) << r.err;
            std::string out = way.listing_on_stdout ? r.out : read_file(listing);
            std::string line = line_of(out, shown);
            std::string all = out + r.err;
            size_t at = all.find("Total Files Found = ");
            std::string totals =
                at == std::string::npos ? "" : all.substr(at, all.find('\r', at) - at);
            ASSERT_NE(line, "") << threads;
            if (one_line.empty()) {
                one_line = line;
                one_totals = totals;
                // Written after the 3,000 lines before it: not empty any more.
                EXPECT_EQ(line.find("       0 "), std::string::npos) << line;
                continue;
            }
            // The size column; the time is the moment of the run.
            EXPECT_EQ(line.substr(0, 8), one_line.substr(0, 8)) << "walk-threads=" << threads;
            EXPECT_EQ(totals, one_totals) << "walk-threads=" << threads;
        }
    }
}

// A directory that can be read but not searched is one that cannot be
// searched: counted, listed by /+D and /DO, nothing inside examined, with any
// thread count.
TEST(walk_threads, directory_readable_but_not_searchable_is_not_searched) {
    vek_env env;
    env.file("t/a.txt", 1);
    env.file("t/NAMES/f1", 2);
    env.file("t/NAMES/f2", 3);
    env.file("t/NAMES/sub/deep", 4);
    env.file("t/LOCKED/inside", 5);
    env.file("t/z.txt", 6);
    env.map_drive('E', "t");
    // Readable by everyone (the run may be another user than the owner), searchable by none.
    ASSERT_EQ(chmod(env.path("t/NAMES").c_str(), 0444), 0);
    ASSERT_EQ(chmod(env.path("t/LOCKED").c_str(), 0), 0);
    if (!run_unprivileged(env)) GTEST_SKIP() << "no way to run as an unprivileged user";

    std::string one_plain, one_dirs;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("walk-threads=") + threads);
        set_threads(env, threads);
        run_result plain = env.run({"/STATS", "/TOTALS", "E:"});
        ASSERT_EQ(plain.status, 0);
        EXPECT_TRUE(contains(plain.err, "Total Files Found = 2 Size=7\r\n")) << plain.err;
        EXPECT_TRUE(contains(plain.err, "2 Directories processed and 2 Files processed."))
            << plain.err;
        run_result dirs = env.run({"/+D", "/DO", "E:"});
        ASSERT_EQ(dirs.status, 0);
        EXPECT_TRUE(contains(dirs.out, " E:\\NAMES\\\n")) << dirs.out;
        EXPECT_TRUE(contains(dirs.out, "E:\\NAMES\\ \n")) << dirs.out;
        EXPECT_TRUE(contains(dirs.out, " E:\\LOCKED\\\n")) << dirs.out;
        EXPECT_FALSE(contains(dirs.out, "sub")) << dirs.out;
        if (one_plain.empty()) {
            one_plain = plain.out;
            one_dirs = dirs.out;
        } else {
            EXPECT_EQ(plain.out, one_plain);
            EXPECT_EQ(dirs.out, one_dirs);
        }
    }
}

// While the listing's reader reads nothing, the walk waits in its write and the
// reading threads have nothing they may do, whether the descriptors or the
// window hold them back: they sleep, at the limits where they used to spin.
TEST(walk_threads, threads_that_cannot_work_sleep_while_the_listing_waits) {
    vek_env env;
    for (int d = 0; d < 40; ++d) {
        for (int f = 0; f < 100; ++f)
            env.file("t/D" + std::to_string(d) + "/a-file-name-that-makes-long-listing-lines-" +
                         std::to_string(f) + ".txt",
                     static_cast<uint64_t>(f));
    }
    env.map_drive('E', "t");
    set_threads(env, "16");
    for (int limit : {16, 32}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        env.wrapper = shell("ulimit -n " + std::to_string(limit) + " &&");
        int out = -1;
        pid_t pid = start_until_the_pipe_is_full(env, {"E:"}, out);
        double before = cpu_seconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double used = cpu_seconds(pid) - before;
        EXPECT_LT(used, 0.1) << "processor seconds in 2 s of waiting";
        EXPECT_EQ(drain_lines(out), 4000u);
        EXPECT_EQ(vek_env::wait_for(pid), 0);
    }
}

// A reader that leaves early ends the run at once: the read-ahead stops before
// anything else, so that hardly a directory is opened after the reader left,
// as with one thread. The reader leaves while the walk waits in a write to
// the full pipe, so that the walk itself opens nothing after it.
TEST(walk_threads, an_early_end_stops_the_read_ahead_first) {
    vek_env env;
    for (int d = 0; d < 2000; ++d) {
        for (int f = 0; f < 2; ++f)
            env.file("t/D" + std::to_string(d) + "/a-file-name-long-enough-" + std::to_string(f) +
                         ".txt",
                     1);
    }
    env.map_drive('E', "t");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    bool watched = inotify_add_watch(watch, env.path("t").c_str(), IN_OPEN) >= 0;
    for (int d = 0; d < 2000 && watched; ++d)
        watched =
            inotify_add_watch(watch, env.path("t/D" + std::to_string(d)).c_str(), IN_OPEN) >= 0;
    if (!watched) {
        close(watch);
        GTEST_SKIP() << "inotify cannot watch the tree";
    }
    int opened_late[2] = {};
    const char* counts[2] = {"1", "16"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(std::string("walk-threads=") + counts[i]);
        set_threads(env, counts[i]);
        directories_opened(watch);
        int out = -1;
        pid_t pid = start_until_the_pipe_is_full(env, {"E:"}, out);
        int opened_before = directories_opened(watch);
        close(out);
        EXPECT_EQ(vek_env::wait_for(pid), 0);
        opened_late[i] = directories_opened(watch);
        EXPECT_LT(opened_before, 2001);  // the walk had not ended
    }
    close(watch);
    // At most the directories the threads were opening as the reader left.
    EXPECT_LE(opened_late[1], opened_late[0] + 16);
}
