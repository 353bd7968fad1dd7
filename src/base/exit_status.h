// The run's exit status, one record for the whole run. Whatever keeps the run
// from doing all that was asked raises it, and the highest raised stays: 0 when
// the run did everything, 1 when something named could not be used (the
// listing, a listing file, the profile, an item on every one of its drives),
// 2 when an argument was no option or an option's value was none. Every way
// out of the program ends with it.
#pragma once

enum exit_code {
    exit_done = 0,         // all that was asked was done
    exit_not_used = 1,     // something the user named could not be used
    exit_bad_argument = 2  // an argument matched no option, or a value was none
};

// Raises the status to at least status; the status now in force.
int raise_exit_status(int status);

// The status now in force.
int exit_status();
