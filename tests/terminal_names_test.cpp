// Names that hold control characters: on a terminal each shows as "?", so
// that no name moves the cursor or rewrites the screen; into a pipe or a file
// every byte goes out as stored.
#include <gtest/gtest.h>

#include "vek_env.h"

namespace {

const std::string esc_name = "a\x1b[2Jb.txt";   // clears the screen
const std::string osc_dir = "dir\x1b]0;x\x07";  // sets the window title
const std::string csi_name =
    "c\xc2\x9b"
    "2J.txt";                                             // U+009B, the one-character CSI
const std::string accented = "R\xc3\xa9sum\xc3\xa9.pdf";  // printable, kept

void make_tree(vek_env& env) {
    env.file("t/" + esc_name, 1);
    env.file("t/" + osc_dir + "/in.txt", 2);
    env.file("t/" + csi_name, 3);
    env.file("t/" + accented, 4);
    env.map_drive('E', "t");
}

// What a terminal shows of a run: its output, line ends as the terminal sends them.
std::string on_terminal(vek_env& env, const std::vector<std::string>& args) {
    pty_session s(env, args, 25, 200);
    EXPECT_EQ(s.finish(), 0);
    return s.output();
}

}  // namespace

TEST(terminal_names, control_characters_show_as_question_marks_on_a_terminal) {
    vek_env env;
    make_tree(env);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> shown;  // on the terminal
    } cases[] = {
        {{"E:"},
         {"---- E:\\a?[2Jb.txt\r\n", "---- E:\\dir?]0;x?\\in.txt\r\n", "---- E:\\c?2J.txt\r\n",
          "---- E:\\" + accented + "\r\n"}},
        // Template fields, each made safe before its width applies.
        {{"/OF", "[$F|$N5|$P]", "E:"},
         {"[a?[2Jb.txt|a?[2J|E:\\]\r\n", "[in.txt|in   |E:\\dir?]0;x?\\]\r\n",
          "[c?2J.txt|c?2J |E:\\]\r\n"}},
        {{"/OF", "$H", "E:"}, {"/t/a?[2Jb.txt\r\n", "/t/dir?]0;x?/in.txt\r\n"}},  // host paths
        {{"/DO", "E:"}, {"E:\\dir?]0;x?\\ \r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::string out = on_terminal(env, c.args);
        for (const std::string& line : c.shown) {
            EXPECT_TRUE(contains(out, line)) << line << " in:\n" << out;
        }
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << out;
    }
}

TEST(terminal_names, pipes_and_files_get_the_bytes_as_stored) {
    vek_env env;
    make_tree(env);
    run_result r = env.run({"E:"});
    EXPECT_EQ(r.status, 0);
    for (const std::string& name : {esc_name, osc_dir + "\\in.txt", csi_name, accented}) {
        EXPECT_TRUE(contains(r.out, " E:\\" + name + "\n")) << name;
    }
    r = env.run({"/OF", "$F|$P", "E:"});
    EXPECT_TRUE(contains(r.out, esc_name + "|E:\\\n"));
    EXPECT_TRUE(contains(r.out, "in.txt|E:\\" + osc_dir + "\\\n"));

    // Standard output redirected into a file while the messages go to the
    // terminal, and a listing file named by /FILE: both hold the names as stored.
    std::string redirected = env.path("redirected.lst");
    {
        pty_session s(env, {"E:"}, 25, 80, redirected);
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
    }
    EXPECT_EQ(read_file(redirected), env.run({"E:"}).out);
    std::string named = env.path("named.lst");
    {
        pty_session s(env, {"E:", "/FILE" + named});
        EXPECT_EQ(s.finish(), 0);
        EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
    }
    EXPECT_TRUE(contains(read_file(named), " E:\\" + esc_name + "\n"));
}
