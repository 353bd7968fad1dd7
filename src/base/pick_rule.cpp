// The name tests of the file-picking rule.
#include "base/pick_rule.h"

bool pick_may_keep_file(const pick_rule& rule, std::string_view name) {
    if (!rule.files) return false;
    int tried = 0;
    return pick_by_name(rule, name, false, tried);
}
