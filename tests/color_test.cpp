// --color, --hyperlink and the profile's color end to end: names coloured as
// ls colours the same names, links on a terminal, and pipes unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "vek_env.h"

namespace {

// The names of the tree, each of a kind ls colours its own way.
const std::vector<std::string> names = {"dir", "plain.txt", "run",  "pack.tar", "PACK2.TAR",
                                        "lnk", "gone",      "fifo", "exe.tar"};

void make_tree(vek_env& env) {
    env.dir("e/dir");
    env.file("e/plain.txt", 1);
    env.file("e/run", 2, "1995-03-15 14:02:08", 0755);
    env.file("e/exe.tar", 2, "1995-03-15 14:02:08", 0755);
    env.file("e/pack.tar", 3);
    env.file("e/PACK2.TAR", 3);
    std::filesystem::create_symlink("plain.txt", env.path("e/lnk"));
    std::filesystem::create_symlink("nowhere", env.path("e/gone"));
    ASSERT_EQ(mkfifo(env.path("e/fifo").c_str(), 0644), 0);
    env.map_drive('E', "e");
}

std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// What dircolors gives when nothing is set: the value of LS_COLORS.
std::string dircolors_defaults() {
    std::string out = command_output("env -u LS_COLORS TERM=xterm dircolors -b");
    size_t start = out.find('\'');
    size_t end = out.find('\'', start + 1);
    return start == std::string::npos ? "" : out.substr(start + 1, end - start - 1);
}

// The sequence ls puts before each name under ls_colors, "" for a plain name.
std::map<std::string, std::string> ls_codes(const vek_env& env, const std::string& ls_colors) {
    std::string list;
    for (const std::string& n : names) list += " '" + n + "'";
    std::string out = command_output("cd '" + env.path("e") + "' && LS_COLORS='" + ls_colors +
                                     "' ls --color=always -d -U" + list);
    std::map<std::string, std::string> codes;
    for (std::string line : split_lines(out)) {
        if (line.rfind("\x1b[0m\x1b[", 0) == 0) line.erase(0, 4);  // ls's reset at its start
        std::string code;
        if (line.rfind("\x1b[", 0) == 0) {
            size_t m = line.find('m');
            code = line.substr(0, m + 1);
            line = line.substr(m + 1);
            line = line.substr(0, line.find('\x1b'));
        }
        codes[line] = code;
    }
    return codes;
}

std::string on_terminal(vek_env& env, const std::vector<std::string>& args) {
    pty_session s(env, args, 25, 200);
    EXPECT_EQ(s.finish(), 0);
    return s.output();
}

// Each name as vek shows it on the terminal for the fixed layout with /+D,
// against what ls shows.
void expect_as_ls(const std::string& shown, const std::map<std::string, std::string>& codes) {
    ASSERT_EQ(codes.size(), names.size());
    for (const auto& [name, code] : codes) {
        std::string tail = name == "dir" ? "\\\r\n" : "\r\n";
        std::string expected =
            code.empty() ? "E:\\" + name + tail : "E:\\" + code + name + "\x1b[0m" + tail;
        EXPECT_TRUE(contains(shown, expected)) << name << " as " << code << " in:\n" << shown;
    }
}

}  // namespace

TEST(color, names_on_a_terminal_are_coloured_as_ls_colours_them) {
    vek_env env;
    make_tree(env);
    std::string defaults = dircolors_defaults();
    ASSERT_FALSE(defaults.empty());
    std::map<std::string, std::string> codes = ls_codes(env, defaults);
    EXPECT_EQ(codes["dir"], "\x1b[01;34m");  // the fixture shows every kind it means to
    EXPECT_EQ(codes["pack.tar"], "\x1b[01;31m");
    EXPECT_EQ(codes["plain.txt"], "");
    // Unset: the dircolors defaults.
    expect_as_ls(on_terminal(env, {"--color", "/+D", "E:"}), codes);
    expect_as_ls(on_terminal(env, {"--color=auto", "/+D", "E:"}), codes);
    // A value of the user's own, over ls's colours for what it leaves out.
    const std::string own = "di=35:*.tar=4;33:*.TXT=7:ex=01;31:or=41:fi=0";
    env.env["LS_COLORS"] = own;
    expect_as_ls(on_terminal(env, {"--color=always", "/+D", "E:"}), ls_codes(env, own));
}

TEST(color, never_with_no_color_nor_into_a_pipe_unless_always) {
    vek_env env;
    make_tree(env);
    const std::string plain = env.run({"/+D", "E:"}).out;
    ASSERT_FALSE(contains(plain, "\x1b"));

    env.env["NO_COLOR"] = "";  // set, even empty
    std::string shown = on_terminal(env, {"--color", "/+D", "E:"});
    EXPECT_FALSE(contains(shown, "\x1b")) << shown;
    EXPECT_TRUE(contains(on_terminal(env, {"--color=always", "E:"}), "\x1b[01;31mpack.tar\x1b[0m"));
    env.env.erase("NO_COLOR");
    EXPECT_FALSE(contains(on_terminal(env, {"--color", "--color=never", "E:"}), "\x1b"));

    // Into a pipe: auto and never change no byte; always colours there too.
    EXPECT_EQ(env.run({"--color", "/+D", "E:"}).out, plain);
    EXPECT_EQ(env.run({"--color=never", "/+D", "E:"}).out, plain);
    run_result always = env.run({"--color=always", "/+D", "E:"});
    EXPECT_TRUE(contains(always.out, "E:\\\x1b[01;32mrun\x1b[0m\n")) << always.out;
    EXPECT_TRUE(contains(always.out, "E:\\\x1b[01;34mdir\x1b[0m\\\n")) << always.out;
    run_result dirs = env.run({"--color=always", "/DO", "E:"});
    EXPECT_EQ(dirs.out, "E:\\\x1b[01;34mdir\x1b[0m\\ \n");

    // The profile's key does the same; the option wins over it.
    env.profile_text = "[defaults]\ncolor=Always\n";
    EXPECT_TRUE(contains(env.run({"E:"}).out, "\x1b[01;31mpack.tar\x1b[0m"));
    EXPECT_EQ(env.run({"--color=never", "/+D", "E:"}).out, plain);
    env.profile_text = "[defaults]\ncolor=sometimes\n";
    run_result odd = env.run({"/+D", "E:"});
    EXPECT_EQ(odd.out, plain);
    EXPECT_TRUE(contains(odd.err, "Unknown color SOMETIMES ignored\r\n")) << odd.err;

    run_result refused = env.run({"--color=yes", "E:"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "Not a valid value: --color=yes\r\n")) << refused.err;
}

TEST(color, template_widths_count_what_is_shown) {
    vek_env env;
    make_tree(env);
    run_result r = env.run({"--color=always", "/OF", "[$F12|$N2|$X]", "E:RUN"});
    EXPECT_EQ(r.out, "[\x1b[01;32mrun\x1b[0m         |\x1b[01;32mru\x1b[0m|]\n");
    // A negative width pads without cutting and stays in the line.
    r = env.run({"--color=always", "/OF", "[$F-9|$N]", "E:PACK.TAR"});
    EXPECT_EQ(r.out, "[\x1b[01;31mpack.tar\x1b[0m -9|\x1b[01;31mpack\x1b[0m]\n");
}

TEST(hyperlink, names_on_a_terminal_link_to_their_host_paths) {
    vek_env env;
    env.file("e/sub/a b%.txt", 1);
    env.file("e/z.txt", 1);
    env.map_drive('E', "e");
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string url = "file://" + std::string(host) + env.path("e/sub/a%20b%25.txt");
    std::string shown = on_terminal(env, {"--hyperlink", "E:*.TXT"});
    EXPECT_TRUE(contains(shown, "E:\\sub\\\x1b]8;;" + url + "\aa b%.txt\x1b]8;;\a\r\n")) << shown;
    // With colour, the colour goes around the link, as ls writes it.
    shown = on_terminal(env, {"--hyperlink", "--color=always", "/OF", "$F", "E:\\SUB\\*.TXT"});
    EXPECT_TRUE(contains(shown, "\x1b]8;;" + url + "\aa b%.txt\x1b]8;;\a\r\n")) << shown;

    // Into a pipe or a file: not a byte more.
    EXPECT_EQ(env.run({"--hyperlink", "E:*.TXT"}).out, env.run({"E:*.TXT"}).out);
    std::string lst = env.path("out.lst");
    {
        pty_session s(env, {"--hyperlink", "/FILE" + lst, "E:*.TXT"});
        EXPECT_EQ(s.finish(), 0);
    }
    EXPECT_FALSE(contains(read_file(lst), "\x1b"));
    EXPECT_EQ(env.run({"--hyperlink=yes", "E:"}).status, 2);
}
