// The listing destination: one buffer per target (standard output, the listing
// file) written with whole-buffer writes, and the pause at each full screen.
#include "listing/destination.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/exit_hooks.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "base/terminal_text.h"
#include "console/console.h"
#include "host/output_fd.h"
#include "listing/fixed_layout.h"
#include "listing/name_style.h"
#include "listing/template.h"

int g_page_lines = 0;

namespace {

// Defined below; the style of a sink follows the run's settings.
void forget_styles();

[[maybe_unused]] const int registered = register_reset([] {
    g_page_lines = 0;
    forget_styles();
});

// Bytes collected before a block-buffered target is written out.
constexpr size_t block_size = 64 * 1024;

struct listing_sink {
    int fd = -1;            // descriptor written to; -1 when none
    std::string buffer;     // bytes not yet written
    int line_buffered = 0;  // write out after every line (a terminal)
    int terminal = 0;       // a terminal: control characters of names show as "?"
    int is_stdout = 0;      // standard output, which tests may capture
    name_style style;       // colour and links around names, once known
    bool style_known = false;
};

listing_sink g_stdout_sink;
listing_sink g_file_sink;
name_marks g_marks;  // what goes around the name of the line being built

void forget_styles() {
    g_stdout_sink.style_known = false;
    g_file_sink.style_known = false;
}

// How the sink shows names, decided at its first line: by then the options
// are read and the listing file is open.
const name_style& style_of(listing_sink& sink) {
    if (!sink.style_known) {
        sink.style = name_style_of(sink.terminal);
        sink.style_known = true;
    }
    return sink.style;
}
std::string g_template_line;  // reused for every template line
std::string* g_capture = nullptr;
int g_ready = 0;
int g_exiting = 0;  // the process is ending: a vanished reader only drops the rest

// A listing that could not be written ends the run: a listing with lines
// missing must not look like a complete one. Nothing more is listed, counted
// or run; a text mode that an option changed is put back on the way out, and
// the run ends with status 1 or the higher one raised before.
[[noreturn]] void listing_lost(int error) {
    g_stdout_sink.buffer.clear();
    g_stdout_sink.fd = -1;
    g_file_sink.buffer.clear();
    g_file_sink.fd = -1;
    console_write("Error writing the listing: %s\r\n", std::strerror(error));
    int status = raise_exit_status(exit_not_used);
    if (g_exiting) output_end_process(status);
    if (g_settings.screen_mode_changed) restore_text_mode();
    output_end_run(status);
}

void write_out(listing_sink& sink) {
    if (sink.buffer.empty()) return;
    if (sink.is_stdout && g_capture) {
        *g_capture += sink.buffer;
    } else if (sink.fd >= 0) {
        int error = output_write_all(sink.fd, sink.buffer.data(), sink.buffer.size());
        if (error == EPIPE) {
            // Nobody reads the listing any more (standard output, or a listing
            // file that is a named pipe): end as quietly as head's writer,
            // with the status that the run had raised so far.
            sink.buffer.clear();
            sink.fd = -1;
            if (!g_exiting) output_end_run(exit_status());
        } else if (error != 0) {
            listing_lost(error);
        }
    }
    sink.buffer.clear();
}

void flush_all() {
    write_out(g_stdout_sink);
    write_out(g_file_sink);
}

void flush_at_exit() {
    g_exiting = 1;
    flush_all();
}

void ensure_ready() {
    if (g_ready) return;
    g_ready = 1;
    output_ignore_sigpipe();
    g_stdout_sink.fd = output_stdout_fd;
    g_stdout_sink.is_stdout = 1;
    g_stdout_sink.line_buffered = output_is_terminal(output_stdout_fd);
    g_stdout_sink.terminal = g_stdout_sink.line_buffered;
    g_stdout_sink.buffer.reserve(block_size + 4096);
    register_exit_hook(exit_phase::flush, flush_at_exit);
}

listing_sink& current_sink() {
    ensure_ready();
    if (g_settings.output_to_file && g_file_sink.fd >= 0) return g_file_sink;
    return g_stdout_sink;
}

void end_line(listing_sink& sink) {
    if (sink.line_buffered || sink.buffer.size() >= block_size || (sink.is_stdout && g_capture))
        write_out(sink);
}

// What ends a listing line: a line feed, or with /0 a NUL byte.
char line_end() {
    return g_settings.nul_lines ? '\0' : '\n';
}

// The path, name, member path and host path of an entry as a terminal shows
// them: the entry itself when they hold nothing unsafe, else a copy in which
// each control character and stray byte shows as "?", made before any
// template width is applied.
struct terminal_view {
    std::string path;
    file_entry entry;
    std::string host_path;
};
terminal_view g_terminal_view;  // kept from one line to the next

bool needs_terminal_view(const std::string& path, const file_entry& entry) {
    return unsafe_on_terminal(path) || unsafe_on_terminal(entry.name) ||
           unsafe_on_terminal(entry.member_path) ||
           (entry.host_path && unsafe_on_terminal(*entry.host_path));
}

void make_terminal_view(const std::string& path, const file_entry& entry) {
    terminal_view& view = g_terminal_view;
    view.path.clear();
    append_terminal_safe(view.path, path);
    view.entry = entry;
    view.entry.name.clear();
    append_terminal_safe(view.entry.name, entry.name);
    view.entry.member_path.clear();
    append_terminal_safe(view.entry.member_path, entry.member_path);
    if (entry.host_path) {
        view.host_path.clear();
        append_terminal_safe(view.host_path, *entry.host_path);
        view.entry.host_path = &view.host_path;
    }
}

// The length of a displayed path's last part, after its last backslash.
size_t last_part_size(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path.size() : path.size() - slash - 1;
}

// Appends a directory's displayed path with its last part between marks.
void append_marked_path(std::string& out, const std::string& path, const name_marks& marks) {
    size_t name_at = path.size() - last_part_size(path);
    out.append(path, 0, name_at);
    out += marks.before;
    out.append(path, name_at, std::string::npos);
    out += marks.after;
}

// Whether a full screen stops the listing for a key.
bool pauses() {
    return g_settings.pause && !g_settings.output_to_file;
}

void pause_check() {
    if (!pauses()) return;
    if (g_page_lines < g_screen.rows - 2) return;
    // The lines of this screen must be out before the prompt shows under them.
    write_out(g_stdout_sink);
    console_write("Press any key for more....");
    wait_key();
    console_write("\r\n");
    g_page_lines = 1;
}

}  // namespace

int listing_open_file(const std::string& name) {
    ensure_ready();
    listing_close_file();
    int error = EIO;
    int fd = output_open_file(name, &error);
    if (fd < 0) return error;
    g_file_sink.fd = fd;
    g_file_sink.terminal = output_is_terminal(fd);
    g_file_sink.style_known = false;
    g_file_sink.buffer.reserve(block_size + 4096);
    return 0;
}

void listing_close_file() {
    write_out(g_file_sink);
    int error = output_close(g_file_sink.fd);
    g_file_sink.fd = -1;
    if (error != 0) listing_lost(error);
}

void listing_entry(const std::string& path, file_entry& entry, entry_kind kind) {
    listing_sink& sink = current_sink();
    pause_check();
    const std::string* shown_path = &path;
    const file_entry* shown = &entry;
    if (sink.terminal && needs_terminal_view(path, entry)) {
        make_terminal_view(path, entry);
        shown_path = &g_terminal_view.path;
        shown = &g_terminal_view.entry;
    }
    const name_marks* marks = nullptr;
    if (style_of(sink).any()) {
        name_marks_of(sink.style, entry, kind, g_marks);
        if (!g_marks.before.empty() || !g_marks.after.empty()) marks = &g_marks;
    }
    if (g_settings.template_state != 0) {
        // A directory handed over has no name for $F and $N to mark.
        build_template_line(g_template_line, *shown_path, *shown, kind,
                            kind == entry_kind::subdir ? nullptr : marks);
        sink.buffer += g_template_line;
        sink.buffer.push_back(line_end());
    } else {
        append_fixed_line(sink.buffer, *shown_path, *shown, kind);
        if (marks) {
            // The name is the last text of the line, before its end; a
            // directory handed over shows its own as its path's last part.
            size_t name_end = sink.buffer.size() - (kind == entry_kind::subdir ? 2 : 1);
            size_t name_size =
                kind == entry_kind::subdir ? last_part_size(*shown_path) : shown->name.size();
            sink.buffer.insert(name_end, marks->after);
            sink.buffer.insert(name_end - name_size, marks->before);
        }
        sink.buffer.back() = line_end();
    }
    end_line(sink);
    if (g_page_lines < INT_MAX) ++g_page_lines;
}

int listing_takes_laid_out_lines() {
    listing_sink& sink = current_sink();
    return g_settings.template_state == 0 && !sink.terminal && !sink.line_buffered && !pauses() &&
           !style_of(sink).any();
}

bool listing_links_names() {
    return !g_settings.no_list && style_of(current_sink()).link;
}

char listing_line_end() {
    return line_end();
}

void listing_laid_out_lines(const std::string& path, const member_lines& laid_out) {
    size_t count = laid_out.lines.size();
    if (count == 0) return;
    // The lines of one archive at once, each byte copied once into room
    // reserved for all of them and never filled before: a run over a tree of
    // archives writes hundreds of thousands.
    listing_sink& sink = current_sink();
    std::string& buffer = sink.buffer;
    buffer.reserve(buffer.size() + laid_out.text.size() + count * path.size());
    // The text holds each line's head and tail one after the other, so a
    // line's tail and the next one's head go in with one copy.
    const char* text = laid_out.text.data();
    const member_line* line = laid_out.lines.data();
    const member_line* end = line + count;
    buffer.append(text, line->head_len);
    text += line->head_len;
    for (; line != end; ++line) {
        buffer.append(path);
        size_t run = line->tail_len + (line + 1 != end ? line[1].head_len : 0);
        buffer.append(text, run);
        text += run;
    }
    end_line(sink);
    g_page_lines = count < static_cast<size_t>(INT_MAX - g_page_lines)
                       ? g_page_lines + static_cast<int>(count)
                       : INT_MAX;
}

void listing_dir_line(const std::string& path, file_entry* entry) {
    listing_sink& sink = current_sink();
    const std::string* shown = &path;
    if (sink.terminal && unsafe_on_terminal(path)) {
        g_terminal_view.path.clear();
        append_terminal_safe(g_terminal_view.path, path);
        shown = &g_terminal_view.path;
    }
    if (entry && style_of(sink).any() && entry_ensure_meta(*entry) == 0) {
        name_marks_of(sink.style, *entry, entry_kind::subdir, g_marks);
        append_marked_path(sink.buffer, *shown, g_marks);
    } else {
        sink.buffer += *shown;
    }
    sink.buffer += "\\ ";
    sink.buffer.push_back(line_end());
    end_line(sink);
}

int listing_descriptor() {
    return current_sink().fd;
}

void listing_flush() {
    ensure_ready();
    flush_all();
}

void listing_flush_before_key_waits() {
    console_before_key_wait(listing_flush);
}

void listing_capture(std::string* capture) {
    flush_all();
    g_capture = capture;
}
