// The option pass: every option is read before any item is searched.
#pragma once

#include <vector>

// Indices of the arguments taken as the template of a bare /OF (one per bare /OF).
extern std::vector<int> g_template_args;

// 1 when the argument at index was taken as a template, else 0.
int is_template_arg(int index);

void option_pass(int argc, char** argv);
