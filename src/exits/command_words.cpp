// Splitting a command into words and filling in the placeholders of a word.
#include "exits/command_words.h"

namespace {

// The parts of a host path the placeholders stand for.
std::string_view last_name(std::string_view path) {
    // A path ending in a slash has an empty last name; one without a slash is its own last name.
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view directory(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // The slash of "/top" is at 0: cutting there would leave an empty string instead of the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A leading period starts a hidden name, not an extension: .bashrc keeps it.
std::string_view without_extension(std::string_view path) {
    // The period is sought in the last name alone, so "/home/v1.2/notes" is not cut inside its
    // directory.
    std::string_view name = last_name(path);
    size_t period = name.rfind('.');
    if (period == std::string_view::npos || period == 0) return path;
    // path.size() - name.size() is where the name begins. For "/home/me/a b.tar.gz" that is 19 -
    // 10 = 9, the last period is at 7 in the name, and the first 16 characters stay.
    return path.substr(0, path.size() - name.size() + period);
}

struct placeholder {
    std::string_view text;
    std::string_view (*part)(std::string_view path);
};

// Longest first where one begins like another.
constexpr placeholder placeholders[] = {
    {"{}", [](std::string_view path) { return path; }},
    {"{/}", last_name},
    {"{//}", directory},
    {"{.}", without_extension},
};

// The placeholder at word[at], or null.
const placeholder* placeholder_at(std::string_view word, size_t at) {
    for (const placeholder& p : placeholders) {
        // substr stops at the end of the word, so a cut-off "{/" compares unequal instead of
        // reading past it.
        if (word.substr(at, p.text.size()) == p.text) return &p;
    }
    return nullptr;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

bool has_placeholder(std::string_view word) {
    for (size_t at = word.find('{'); at != std::string_view::npos; at = word.find('{', at + 1)) {
        if (placeholder_at(word, at)) return true;
    }
    return false;
}

bool split_command(const std::string& text, command_words& out) {
    out = command_words{};
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) out.words.push_back(text.substr(start, i - start));
    }
    if (out.words.empty()) return false;
    bool any = false;
    for (size_t w = 0; w < out.words.size(); ++w) {
        if (!has_placeholder(out.words[w])) continue;
        if (!any) out.begin = w;
        // Moved on by each match while begin stays at the first: "echo {/} = {//}" gives [1, 4),
        // so the "=" between them is repeated for each file too.
        out.end = w + 1;
        any = true;
    }
    if (!any) {
        out.begin = out.end = out.words.size();
        out.appended = true;
    }
    return true;
}

void expand_word(std::string& out, std::string_view word, std::string_view path) {
    size_t from = 0;
    for (size_t at = word.find('{'); at != std::string_view::npos;) {
        const placeholder* p = placeholder_at(word, at);
        if (!p) {
            // from stays behind, so the brace that matched nothing is copied later as plain text.
            at = word.find('{', at + 1);
            continue;
        }
        out.append(word.substr(from, at - from));
        out.append(p->part(path));
        from = at + p->text.size();
        // The search goes on in word, not in out. In "{{}}" the brace at 0 fails, the one at 1
        // matches, and from becomes 3, leaving "}" for the last append.
        at = word.find('{', from);
    }
    out.append(word.substr(from));
}
