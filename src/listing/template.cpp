// Placeholder until this piece is built.
#include "listing/template.h"

template_widths g_widths;
void prepare_template() {}
int replace_first(std::string&, const char*, const std::string&) {
    return 1;
}
void build_template_line(std::string& out, const std::string&, const file_entry&, entry_kind) {
    out.clear();
}
