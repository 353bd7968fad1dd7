// The colour and link around an entry's name. LS_COLORS is read once, at the
// first name coloured; the dircolors defaults stand in when it is unset.
#include "listing/name_style.h"

#include <cstdlib>

#include "base/ascii.h"
#include "base/run_state.h"
#include "host/dir_io.h"
#include "host/machine.h"
#include "listing/hyperlink.h"
#include "listing/ls_colors.h"

namespace {

const ls_colors& run_colors() {
    static const ls_colors colors = [] {
        ls_colors c;
        const char* value = std::getenv("LS_COLORS");
        parse_ls_colors(value && *value ? value : dircolors_defaults, c);
        return c;
    }();
    return colors;
}

constexpr unsigned type_mask = 0170000;
constexpr unsigned type_link = 0120000;

// What a link names, read only for links: through the directory it was
// found in, or its host path when the entry comes with no directory (one
// that can no longer be opened is not looked for by its path).
link_target target_of(const file_entry& entry, const std::string& host_path) {
    link_target target;
    if ((entry.host_mode & type_mask) != type_link) return target;
    int dir_fd = entry_meta_dir_fd(entry);
    int rc = dir_fd >= 0 ? dir_read_target_mode(dir_fd, entry.name.c_str(), target.mode)
             : !entry.meta_dir && !host_path.empty()
                 ? dir_read_target_mode(-1, host_path.c_str(), target.mode)
                 : -1;
    target.exists = rc == 0;
    return target;
}

// The host path a name stands for: a file's own, a directory handed over's,
// an archive member's archive.
void host_path_of(const file_entry& entry, entry_kind kind, std::string& out) {
    out.clear();
    if (!entry.host_path) return;
    if (kind == entry_kind::found) {
        append_host_child(out, *entry.host_path, entry.name);
    } else {
        out = *entry.host_path;
    }
}

std::string g_host_path;  // reused from one name to the next

}  // namespace

bool color_when_of(std::string_view text, color_when& when) {
    const struct {
        const char* name;
        color_when when;
    } names[] = {
        {"auto", color_when::terminal},
        {"always", color_when::always},
        {"never", color_when::never},
    };
    for (const auto& n : names) {
        if (equal_ignoring_case(text, n.name)) {
            when = n.when;
            return true;
        }
    }
    return false;
}

name_style name_style_of(bool terminal) {
    name_style style;
    style.color =
        g_settings.color == color_when::always || (g_settings.color == color_when::terminal &&
                                                   terminal && std::getenv("NO_COLOR") == nullptr);
    style.link = g_settings.hyperlink && terminal;
    return style;
}

void name_marks_of(const name_style& style, const file_entry& entry, entry_kind kind,
                   name_marks& out) {
    out.before.clear();
    out.after.clear();
    if (!style.any()) return;
    host_path_of(entry, kind, g_host_path);
    // As ls writes them: the colour around the link around the name.
    const ls_colors* colors = nullptr;
    if (style.color) {
        colors = &run_colors();
        unsigned mode = kind == entry_kind::member ? 0 : entry.host_mode;
        std::string_view code =
            ls_color_of(*colors, mode, entry.name, target_of(entry, g_host_path));
        if (code.empty()) {
            colors = nullptr;
        } else {
            append_color_start(out.before, *colors, code);
        }
    }
    if (style.link && !g_host_path.empty()) {
        append_link_start(out.before, host_machine_name(), g_host_path);
        append_link_end(out.after);
    }
    if (colors) append_color_end(out.after, *colors);
}
