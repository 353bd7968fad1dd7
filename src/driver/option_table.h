// The rules of the option pass, as data: how each option is recognised and what
// it does. Shared by the option pass and its tests.
#pragma once

#include <cstddef>
#include <string>

// How a rule recognises its option in the upper-cased argument.
enum option_match {
    on_second,        // the character after the "/" is the key
    on_second_third,  // the two characters after the "/" are the key
    on_prefix,        // the argument begins with the key
};

// One option as the rules see it.
struct option_arg {
    const std::string& upper;  // the argument upper-cased
    const std::string& typed;  // the argument as typed
    size_t value_at;           // where the value begins: right after the key
    std::string value() const { return upper.substr(value_at); }
    std::string typed_value() const { return typed.substr(value_at); }
};

struct option_rule {
    option_match match;
    const char* key;         // letters after the "/" (or the whole beginning for on_prefix)
    const char* documented;  // the option as the usage text names it
    void (*apply)(const option_arg& arg);
};

// The first rule that recognises the upper-cased argument, or null for none.
// value_at receives where its value begins.
const option_rule* find_option_rule(const std::string& upper, size_t& value_at);

// 1 when the upper-cased argument is one of the option words that the usage
// text documents without a value (/TOTALS, /NOLIST, /NET, /CD, /OF, /DO, /+D,
// /STATS, /25, /50, /PAUSE, /IC, /0): never read as a place, whatever the
// root holds.
int is_option_word(const std::string& upper);
