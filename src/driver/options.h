// The option pass: every option is read before any item is searched.
#pragma once

// Index of the argument taken as the template of a bare /OF, or 0 for none.
extern int g_template_arg;

void option_pass(int argc, char** argv);
