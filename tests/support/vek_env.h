// End-to-end test support: a temporary installation of vek (a copy of the
// program beside its own vek.ini), fixture trees built on disk with exact
// names, sizes, modes and times, and runs of the program as a user makes them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct run_result {
    int status = -1;  // exit status; 128 + signal when a signal ended it
    std::string out;  // standard output: the listing
    // Standard error, the messages, with each "\n" read back as "\r\n": into a
    // pipe the program writes Linux lines, and the messages' texts end in
    // "\r\n" as a terminal gets them.
    std::string err;
    std::string err_bytes;  // standard error exactly as written
    long max_rss_kb = 0;    // the largest resident set of the run (and its wrapper), KiB
};

// "1995-03-15 14:02:08" (UTC) as seconds since 1970.
int64_t utc_seconds(const std::string& when);

class vek_env {
   public:
    vek_env();
    ~vek_env();
    vek_env(const vek_env&) = delete;
    vek_env& operator=(const vek_env&) = delete;

    std::string root;     // the temporary directory holding everything
    std::string bin_dir;  // where the copy of vek and its vek.ini live

    // Fixture trees, paths relative to root; parent directories are made as needed.
    std::string path(const std::string& rel) const { return root + "/" + rel; }
    void dir(const std::string& rel, const std::string& mtime = "");
    void file(const std::string& rel, uint64_t size,
              const std::string& mtime = "1995-03-15 14:02:08", mode_t mode = 0644);
    void file_with(const std::string& rel, const std::string& content,
                   const std::string& mtime = "1995-03-15 14:02:08", mode_t mode = 0644);
    void set_mtime(const std::string& rel, const std::string& mtime);

    // Drive letter to a fixture directory (relative to root, or absolute) and the
    // file-system name it reports.
    void map_drive(char letter, const std::string& dir_rel, const std::string& fs_name = "HPFS");
    // Text put in vek.ini before the generated drives sections.
    std::string profile_text;
    // Writes vek.ini now (run() does it too); with no_profile nothing is written.
    void write_profile();
    bool no_profile = false;

    // Extra environment for runs (TZ=UTC, LC_ALL=C and HOME=root are always set).
    std::map<std::string, std::string> env;

    // Runs the copy of vek without a controlling terminal, standard input empty.
    run_result run(const std::vector<std::string>& args);

    // Starts the copy of vek as run() does and returns at once: its process,
    // with standard output into a pipe whose read end goes to stdout_fd (the
    // caller reads and closes it) and standard error discarded.
    pid_t start(const std::vector<std::string>& args, int& stdout_fd);
    // Waits for a process that start() started: its status, as run() gives it.
    static int wait_for(pid_t pid);

    // When not empty, run() starts this command (looked up on PATH) with the
    // program and its arguments behind it, as prlimit or unshare take them.
    std::vector<std::string> wrapper;

    std::string program() const { return bin_dir + "/vek"; }

    // Makes later runs those of an unprivileged user when the tests run as
    // root, who may read every file and search every directory; false when no
    // tool for it works. It sets the wrapper.
    bool as_unprivileged_user();

   private:
    // Starts the program with out_fd as standard output and err_fd (or
    // /dev/null when it is -1) as standard error.
    pid_t spawn(const std::vector<std::string>& args, int out_fd, int err_fd);
    std::vector<std::pair<char, std::pair<std::string, std::string>>> drives_;
    std::vector<std::string> child_env() const;
    friend class pty_session;
};

// A run of vek under a pseudo-terminal of the given size, for key waits and paging.
class pty_session {
   public:
    // stdout_file: when not empty, standard output goes to this file instead of
    // the terminal (the shell's redirection).
    pty_session(vek_env& env, const std::vector<std::string>& args, int rows = 25, int cols = 80,
                const std::string& stdout_file = "");
    ~pty_session();

    // Reads terminal output until text has appeared after what earlier expects
    // consumed; false on timeout or end of output.
    bool expect(const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Types bytes on the terminal.
    void send(const std::string& keys);
    // Waits for the program to end (killing it after the timeout); returns its status.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The terminal's current mode as the program sees it; 0, or -1 on failure.
    int terminal_mode(struct termios& mode) const;
    // Everything the terminal showed so far.
    const std::string& output() const { return output_; }
    // From now on the terminal takes the size of every resize request
    // (CSI 8;rows;columns t) as soon as it reads it, as terminal emulators that
    // honour the request do.
    void honour_resize_requests() { honour_resize_ = true; }

   private:
    bool read_some(std::chrono::milliseconds timeout);
    void apply_resize_requests();
    bool honour_resize_ = false;
    size_t resize_scanned_ = 0;  // output_ before this holds no request left to apply
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    size_t consumed_ = 0;
    int status_ = -1;
};

// Lines of a text, each without its "\n".
std::vector<std::string> split_lines(const std::string& text);

// The lines of a text in sorted order, for listings whose order is the
// directories' own.
std::vector<std::string> lines_sorted(const std::string& text);

// The whole content of a file, bytes unchanged; empty when it cannot be read.
std::string read_file(const std::string& path);

// Makes one directory named name inside the open directory fd, opens it and
// closes fd: the new directory's descriptor, or -1. Chains of these build
// trees deeper than any path the system takes whole.
int make_dir_below(int fd, const char* name);

// true when part occurs in text.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
