/*
 * The copying version works through the in-place one, so both fold alike.
 */
#include "base/ascii.h"

std::string upper_case(std::string_view text) {
    std::string out(text);
    upper_case_in_place(out);
    return out;
}

void upper_case_in_place(std::string& text) {
    for (char& c : text) c = ascii_upper(c);
}
