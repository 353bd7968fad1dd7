/*
 * Builds a temporary installation with fixture files, starts the program in it, and collects its
 * output through pipes or a pseudo-terminal. Fixtures and settings such as env, profile_text and
 * wrapper come first, because each start writes vek.ini anew (unless no_profile is set) and builds
 * the argument and environment lists from them. run and start share spawn, while pty_session forks
 * for itself and does not use wrapper. A pty_session gathers all terminal output in one growing
 * buffer, in which expect and the resize scan each keep a position of their own.
 */
#include "vek_env.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

// timegm takes the fields as UTC, so the result does not depend on the time zone of the test
// process: "1970-01-02 00:00:00" gives 86400. Text that does not fit the format throws.
int64_t utc_seconds(const std::string& when) {
    struct tm tm_utc {};
    if (!strptime(when.c_str(), "%Y-%m-%d %H:%M:%S", &tm_utc)) {
        throw std::runtime_error("bad time: " + when);
    }
    return static_cast<int64_t>(timegm(&tm_utc));
}

// Gives the access and modification times the same whole second. AT_SYMLINK_NOFOLLOW makes a
// symbolic link get the time itself, not its target. A failure throws, so no test goes on with a
// wrong time.
static void set_time_of(const std::string& p, const std::string& mtime) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(utc_seconds(mtime));
    times[0].tv_nsec = times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat " + p + ": " + strerror(errno));
    }
}

vek_env::vek_env() {
    // mkdtemp writes the chosen name over the six X, so this must be a writable array, and root
    // can be taken from it only after the call.
    char tmpl[] = "/tmp/vek-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    bin_dir = root + "/bin";
    fs::create_directories(bin_dir);
    fs::copy_file(VEK_BINARY, program());
    // These bits are 0755: after as_unprivileged_user another user must be able to execute the
    // copy.
    fs::permissions(program(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
}

vek_env::~vek_env() {
    // With an error_code the filesystem calls report failures instead of throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    // Make every directory writable again so that removal cannot fail on modes.
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator gives a directory before it descends into it, so the chmod comes in time
        // for the next increment. Links are left out because chmod follows them and would change a
        // directory outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            chmod(it->path().c_str(), 0755);
        }
    }
    // The iteration gives only what is below root, so root needs its own chmod.
    chmod(root.c_str(), 0755);
    fs::remove_all(root, ec);
}

// An empty mtime leaves the time alone. Creating an entry in the directory later changes its time
// again, so set the time once the contents are there. Calling this on an existing directory is
// allowed and then only sets the time.
void vek_env::dir(const std::string& rel, const std::string& mtime) {
    fs::create_directories(path(rel));
    if (!mtime.empty()) set_time_of(path(rel), mtime);
}

void vek_env::file(const std::string& rel, uint64_t size, const std::string& mtime, mode_t mode) {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    // Opened with 0600 whatever mode asks for, so the file can be sized even if the final mode
    // forbids writing.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("create " + p.string());
    // Growing an emptied file leaves a hole that reads as zeros, so on file systems with sparse
    // files a size of 5,000,000,000 bytes takes almost no space.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::runtime_error("ftruncate");
    close(fd);
    // chmod is not subject to the umask, so the mode comes out exactly as asked. The time is set
    // last because changing the size updates it.
    chmod(p.c_str(), mode);
    set_time_of(p, mtime);
}

void vek_env::file_with(const std::string& rel, const std::string& content,
                        const std::string& mtime, mode_t mode) {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    {
        // The inner block closes the stream, which flushes it, before the time is set; a later
        // flush would overwrite that time.
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    chmod(p.c_str(), mode);
    set_time_of(p, mtime);
}

void vek_env::set_mtime(const std::string& rel, const std::string& mtime) {
    set_time_of(path(rel), mtime);
}

// A path starting with "/" is kept, and anything else is placed below root: "e" becomes root +
// "/e". The mapping reaches the program with the next write_profile.
void vek_env::map_drive(char letter, const std::string& dir_rel, const std::string& fs_name) {
    std::string dir = dir_rel.empty() || dir_rel[0] != '/' ? path(dir_rel) : dir_rel;
    drives_.push_back({letter, {dir, fs_name}});
}

void vek_env::write_profile() {
    if (no_profile) return;
    std::ofstream f(bin_dir + "/vek.ini", std::ios::trunc);
    f << profile_text;
    // Without this line end, "[drives]" would be glued to the last line of profile_text.
    if (!profile_text.empty() && profile_text.back() != '\n') f << "\n";
    if (!drives_.empty()) {
        f << "[drives]\n";
        for (auto& d : drives_) f << d.first << "=" << d.second.first << "\n";
        f << "[file-systems]\n";
        for (auto& d : drives_) {
            // A drive mapped with an empty file-system name appears under [drives] only.
            if (!d.second.second.empty()) f << d.first << "=" << d.second.second << "\n";
        }
    }
}

// When the tests do not run as root there is nothing to do, and wrapper stays as it was. Otherwise
// each tool is tried with the command true, and becomes the wrapper only if that exits with 0.
bool vek_env::as_unprivileged_user() {
    if (geteuid() != 0) return true;
    // mkdtemp creates root with mode 0700, which would keep the other user from reaching the
    // program and the fixtures.
    chmod(root.c_str(), 0755);
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0) {
        wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        return true;
    }
    if (std::system("runuser -u nobody -- true 2>/dev/null") == 0) {
        wrapper = {"runuser", "-u", "nobody", "--"};
        return true;
    }
    return false;
}

// Starts from an empty map, so of the tester's own environment only PATH gets through. The entries
// of env are laid over the defaults and can replace them.
std::vector<std::string> vek_env::child_env() const {
    std::map<std::string, std::string> e;
    if (const char* p = getenv("PATH")) e["PATH"] = p;
    e["TZ"] = "UTC";
    e["LC_ALL"] = "C";
    e["HOME"] = root;
    for (auto& kv : env) e[kv.first] = kv.second;
    std::vector<std::string> out;
    for (auto& kv : e) {
        // This marker value removes a variable: env["TZ"] = "\x01unset" gives a run without TZ.
        if (kv.second == "\x01unset") continue;
        out.push_back(kv.first + "=" + kv.second);
    }
    return out;
}

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged while
// it is in use. The closing nullptr ends the list as exec requires.
static std::vector<char*> c_strings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t vek_env::spawn(const std::vector<std::string>& args, int out_fd, int err_fd) {
    write_profile();
    std::vector<std::string> argv_s = wrapper;
    argv_s.push_back(program());
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = child_env();
    auto argv_c = c_strings(argv_s);
    auto env_c = c_strings(env_s);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 gives the child a descriptor 1 that survives exec, while the pipe ends themselves are
    // closed there by O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (err_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Relative names in the arguments, such as the one in /FILEout.lst, therefore land in root.
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session has no controlling terminal: the run must never wait for a key.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The child would otherwise inherit signals that the test runner blocks or ignores; it starts
    // with none blocked and all at their default action.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    // The p variant finds a wrapper such as setpriv on PATH. Without a wrapper the name is the
    // path of the copy, which holds slashes and is used as it is.
    int rc = posix_spawnp(&pid, argv_c[0], &actions, &attr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");
    return pid;
}

pid_t vek_env::start(const std::vector<std::string>& args, int& stdout_fd) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = spawn(args, out_pipe[1], -1);
    // As long as this process held the write end open, a reader of stdout_fd would never see the
    // end of the output.
    close(out_pipe[1]);
    stdout_fd = out_pipe[0];
    return pid;
}

int vek_env::wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A process ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Both pipes are read in turn as poll reports them. Reading one to its end first could hang, with
// the program blocked on the other, full pipe. Only when both are closed, or the time is up, is
// the process reaped.
run_result vek_env::run(const std::vector<std::string>& args) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_t pid = spawn(args, out_pipe[1], err_pipe[1]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    run_result result;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err_bytes};
    int open_count = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buf[65536];
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            result.err_bytes += "\n[test harness: vek killed after 120 s]\n";
            break;
        }
        int n = poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll skips. POLLHUP counts as readable, because
            // data may still be waiting and the read that returns 0 is what closes the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Only a run stopped at the deadline still has descriptors open here.
    for (auto& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the resource usage of this one child; getrusage would mix in the other
    // children reaped so far.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.max_rss_kb = usage.ru_maxrss;
    result.err.reserve(result.err_bytes.size() + result.err_bytes.size() / 16);
    for (char c : result.err_bytes) {
        if (c == '\n') result.err += '\r';
        result.err += c;
    }
    return result;
}

pty_session::pty_session(vek_env& env, const std::vector<std::string>& args, int rows, int cols,
                         const std::string& stdout_file) {
    env.write_profile();
    // The lists are complete before the fork, so the child only has to redirect, change directory
    // and exec.
    std::vector<std::string> argv_s{env.program()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s = env.child_env();
    env_s.push_back("TERM=xterm");
    auto argv_c = c_strings(argv_s);
    auto env_c = c_strings(env_s);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (!stdout_file.empty()) {
            int fd = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Only standard output moves to the file; input and messages stay on the terminal.
            if (fd >= 0) dup2(fd, 1);
        }
        if (chdir(env.root.c_str()) != 0) _exit(126);
        execve(argv_c[0], argv_c.data(), env_c.data());
        // _exit skips the exit handlers and stream buffers copied from the test process. finish
        // reports 127 for a failed exec and 126 for a failed chdir.
        _exit(127);
    }
}

pty_session::~pty_session() {
    // status_ stays negative until finish has reaped the process. Without that test a kill could
    // hit an unrelated process that got the same pid.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

// False means either that nothing came in time or that the output has ended; expect tells the two
// apart by the clock.
bool pty_session::read_some(std::chrono::milliseconds timeout) {
    struct pollfd p = {master_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(timeout.count()));
    if (n <= 0) return false;
    char buf[4096];
    ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0) return false;  // EIO once the child has closed the terminal
    output_.append(buf, static_cast<size_t>(got));
    if (honour_resize_) apply_resize_requests();
    return true;
}

void pty_session::apply_resize_requests() {
    const std::string start = "\x1b[8;";
    for (;;) {
        size_t at = output_.find(start, resize_scanned_);
        if (at == std::string::npos) {
            // Keep a start that may be cut at the end of what arrived.
            size_t keep = output_.size() < start.size() ? output_.size() : start.size() - 1;
            // The start is 4 bytes long, so the last 3 bytes are searched again: with 100 bytes
            // and no match the scan resumes at 97. max keeps it from going back into a request
            // already applied.
            resize_scanned_ = std::max(resize_scanned_, output_.size() - keep);
            return;
        }
        size_t end = output_.find('t', at);
        if (end == std::string::npos) {
            resize_scanned_ = at;  // the rest is still to come
            return;
        }
        int rows = 0, cols = 0;
        std::string request = output_.substr(at, end - at + 1);
        // ESC [8;43;80t sets 43 rows and 80 columns. A sequence without two positive numbers is
        // passed over and changes nothing.
        if (std::sscanf(request.c_str(), "\x1b[8;%d;%dt", &rows, &cols) == 2 && rows > 0 &&
            cols > 0) {
            struct winsize ws {};
            ws.ws_row = static_cast<unsigned short>(rows);
            ws.ws_col = static_cast<unsigned short>(cols);
            ioctl(master_, TIOCSWINSZ, &ws);
        }
        resize_scanned_ = end + 1;
    }
}

bool pty_session::expect(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        size_t at = output_.find(text, consumed_);
        if (at != std::string::npos) {
            // The next search starts behind this match, so one appearance of a text cannot satisfy
            // two calls. A failed call consumes nothing.
            consumed_ = at + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!read_some(left)) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // End of output: check once more, then give up.
            at = output_.find(text, consumed_);
            if (at != std::string::npos) {
                consumed_ = at + text.size();
                return true;
            }
            return false;
        }
    }
}

int pty_session::terminal_mode(struct termios& mode) const {
    // On a pseudo-terminal's master side the mode calls reach the terminal itself.
    return tcgetattr(master_, &mode);
}

void pty_session::send(const std::string& keys) {
    ssize_t w = write(master_, keys.data(), keys.size());
    (void)w;
}

// Reads while it waits, since a program blocked on a full terminal buffer would never end. After
// the timeout the process is killed and the result is 137.
int pty_session::finish(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        read_some(std::chrono::milliseconds(20));
    }
    // Output written just before the end may still be in the terminal; this collects it until 50
    // ms pass without any or the output ends.
    while (read_some(std::chrono::milliseconds(50))) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

// An empty line in the middle is kept, but a final "\n" starts no further line: "a\n\nb\n" gives
// "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<std::string> lines_sorted(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// fd is closed on failure too, so a chain holds one descriptor at a time, and a -1 handed on makes
// the following calls return -1 as well.
int make_dir_below(int fd, const char* name) {
    int next = mkdirat(fd, name, 0755) == 0 ? openat(fd, name, O_RDONLY | O_DIRECTORY) : -1;
    close(fd);
    return next;
}
