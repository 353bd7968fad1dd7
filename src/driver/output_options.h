// What --exec, --exec-batch, --color and --hyperlink do to the run, in the
// form of the long options' table: false when the value is none.
#pragma once

#include <string>
#include <string_view>

#include "base/run_state.h"

bool exec_option(std::string_view command, bool has_value);
bool exec_batch_option(std::string_view command, bool has_value);
bool color_option(std::string_view when, bool has_value);
bool hyperlink_option(std::string_view value, bool has_value);

// Takes --exec, --exec-batch, --color and --hyperlink: true when the argument
// is one of them (applied, or said as "Not a valid value"), else false.
bool take_output_option(const std::string& typed);
bool is_output_option(std::string_view arg);
