#include "base/ascii.h"

std::string upper_case(std::string_view text) {
    std::string out(text);
    upper_case_in_place(out);
    return out;
}

void upper_case_in_place(std::string& text) {
    for (char& c : text) c = ascii_upper(c);
}

int equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return 0;
    }
    return 1;
}

int ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return 0;
    return equal_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}
