// Names that hold control characters: on a terminal each shows as "?", so
// that no name moves the cursor or rewrites the screen; into a pipe or a file
// every byte goes out as stored.
#include <gtest/gtest.h>

#include "archive_writer.h"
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

namespace {

// Every text a run can show that comes from the disk, an archive, the command
// line or the profile, each holding ESC, BEL, an 8-bit C1 control or a stray
// byte. Names, members, arguments and the profile value are printed back.
class terminal_texts : public ::testing::Test {
   protected:
    void SetUp() override {
        make_tree(env);
        env.file("t/s\x9b\xff.txt", 5);  // 0x9B alone: the 8-bit CSI
        zip_spec zip;
        zip.members.push_back(zip_file("IN\x1b]0;t\x07/m\x1b[2Jm.txt", "x"));
        env.file_with("t/a.zip", write_zip(zip));
        env.profile_text =
            "[defaults]\narchive-types=ZIP X\x1b[2J\ncolor=\x1b]0;c\x07\nskip-dirs=a/\x9b\n";
    }
    vek_env env;
};

const std::vector<std::vector<std::string>> hostile_runs = {
    {"E:"},
    {"/IC", "/OF", "$M|$F|$H|$P", "E:"},
    {"/DO", "E:"},
    {"/+D", "E:"},
    {"/X\x1b[2J", "/G\x07\x9b", "E:"},  // refused: said with the argument
    {"/Z\x1b]0;x\x07", "/SL1\x1b", "E:*.txt"},
    {"\x9b:", "E:\x1b:X.C", "E:\\dir\x1b]0;x\x07\\none\\", "E:[a\x1b[2J,b\x9b]"},
    {"/FILEl\x1b[2J.lst", "E:*.zip"},
    {"/FILEno\x1b]0;x\x07/x.lst", "/PREfalse '\x1b]0;x\x07'", "/POSTfalse \x9b", "E:*.zip"},
};

}  // namespace

TEST_F(terminal_texts, no_control_byte_reaches_a_terminal) {
    std::string shown;
    for (const auto& args : hostile_runs) {
        pty_session s(env, args, 25, 200);
        s.finish();
        shown += s.output();
    }
    // Each kind of text was shown, with "?" in place of what was unsafe.
    for (const char* part : {"E:\\a?[2Jb.txt",
                             "E:\\s??.txt",
                             "IN?]0;t?/m?[2Jm.txt|m?[2Jm.txt|",
                             "E:\\dir?]0;x?\\ ",
                             "Unknown option /X?[2J",
                             "Not a valid value: /G??",
                             "Looking for files with attrs of ?]0;X?",
                             "Drives ? will be searched.",
                             "Searching drive ?:",
                             "Cannot search ?: (no such drive)",
                             "ERROR IN SEARCH PARAMETER:\r\r\n?:X.C\r",
                             "Cannot search E:\\DIR?]0;X?\\NONE (",
                             "build_spec=A?[2J=#0",
                             "build_spec=B?=#1",
                             "Listing will go to l?[2J.lst",
                             "Error opening no?]0;x?/x.lst (",
                             "PRE-COMMAND false '?]0;x?' ENDED",
                             "POST-COMMAND false ? ENDED",
                             "Unknown archive type X?[2J ignored",
                             "Unknown color ?]0;C? ignored",
                             "Unknown skip-dirs pattern a/? ignored"}) {
        EXPECT_TRUE(contains(shown, part)) << part;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(shown[i]);
        ASSERT_FALSE(c == 0x1b || c == 0x07 || (c >= 0x80 && c <= 0x9f))
            << "byte " << static_cast<int>(c) << " at " << i << " in:\n"
            << shown.substr(i < 200 ? 0 : i - 200, 400);
    }
}

TEST_F(terminal_texts, pipes_get_every_byte_as_typed_and_stored) {
    run_result r = env.run(hostile_runs[1]);
    EXPECT_TRUE(contains(r.out, "IN\x1b]0;t\x07/m\x1b[2Jm.txt|m\x1b[2Jm.txt|")) << r.out;
    EXPECT_TRUE(contains(r.out, "s\x9b\xff.txt|"));
    r = env.run(hostile_runs[4]);
    EXPECT_TRUE(contains(r.err_bytes, "Unknown option /X\x1b[2J\n"));
    EXPECT_TRUE(contains(r.err_bytes, "Not a valid value: /G\x07\x9b\n"));
    r = env.run(hostile_runs[6]);
    EXPECT_TRUE(contains(r.err_bytes, "Cannot search E:\\DIR\x1b]0;X\x07\\NONE ("));
    EXPECT_TRUE(contains(r.err_bytes, "Unknown archive type X\x1b[2J ignored\n"));
}

// DEBUG belongs to other programs: on a terminal it turns on no diagnostics
// and no key wait, so the run ends without a key.
TEST(terminal_debug, debug_of_other_programs_changes_nothing) {
    vek_env env;
    make_tree(env);
    env.env["DEBUG"] = "express:*";
    pty_session s(env, {"E:*.txt"}, 25, 200);
    EXPECT_EQ(s.finish(std::chrono::seconds(10)), 0);
    EXPECT_FALSE(contains(s.output(), "Screen rows")) << s.output();
    EXPECT_TRUE(contains(s.output(), "in.txt"));
}
