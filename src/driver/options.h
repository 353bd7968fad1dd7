// The option pass: every option is read before any item is searched.
#pragma once

#include <vector>

// Indices of the arguments taken as the template of a bare /OF (one per bare /OF).
extern std::vector<int> g_template_args;

// Indices of the arguments the option pass took as items, in order: every
// argument that is no option, no template and not refused, host places that
// begin with "/" included.
extern std::vector<int> g_item_args;

// 1 when the argument at index was taken as a template, else 0.
int is_template_arg(int index);

// Reads every option of the command line. true when the request was read
// whole; false when an argument was refused (an unknown option, a word that
// begins with "-", a value that is not one): the run must then search nothing.
bool option_pass(int argc, char** argv);
