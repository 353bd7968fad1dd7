// What --exec, --exec-batch, --color and --hyperlink do to the run, in the
// form of the long options' table: false when the value is none.
#pragma once

#include <string_view>

bool exec_option(std::string_view command, bool has_value);
bool exec_batch_option(std::string_view command, bool has_value);
bool color_option(std::string_view when, bool has_value);
bool hyperlink_option(std::string_view value, bool has_value);
