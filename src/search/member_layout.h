// Archive members picked and laid out by the reading threads. With a listing
// that takes lines as they stand, the thread that reads an archive's members
// also tests each one as process_entry would and lays out its line, so that
// the walk, which hands hundreds of thousands of members on in order, only
// copies lines and adds counts.
#pragma once

#include <string>

#include "base/archive_source.h"
#include "base/pick_rule.h"

// What the threads need of the run to pick members, set on the walk's
// thread when a walk starts and read by any thread during the walk.
struct member_choice {
    const pick_rule* rule = nullptr;  // the walk's; outlives the walk
    int skip_dot_names = 0;
    std::vector<std::string> skip_dirs;  // members below a directory of these names are passed over
    int no_list = 0;
    char line_end = '\n';
};

// Fills out with the walk's rule and the run's listing and returns true when
// members may be picked off the walk's thread: every test of rule may run on
// any thread (no sounds-like pattern or mask), no debug lines, and a listing
// that takes lines laid out beforehand. False: each member goes to
// process_entry.
bool member_choice_of_run(const pick_rule& rule, member_choice& out);

// On any thread: picks the members of list and lays out their lines in out.
void lay_out_members(const member_choice& choice, const member_list& list, member_lines& out);

// On the walk's thread: lists the members laid out under archive_path and
// counts them, as process_entry would have done with each.
void hand_on_laid_out(const std::string& archive_path, const member_lines& laid_out);
