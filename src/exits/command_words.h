// A command run on the files found, as typed: words split at blanks, and the
// placeholders each word may hold for the file it is run on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The command's words, and which of them hold a placeholder: "{}" the host
// path, "{/}" its last name, "{//}" the directory above it, "{.}" the path
// without the last name's extension.
struct command_words {
    std::vector<std::string> words;
    // The words from the first to the last holding a placeholder, [begin, end):
    // what each file adds to a batch. Without a placeholder the path itself is
    // one more word at the end (begin == end == words.size(), appended = true).
    size_t begin = 0;
    size_t end = 0;
    bool appended = false;
};

// Splits text at blanks and tabs: false when it holds no word.
bool split_command(const std::string& text, command_words& out);

// Whether word holds one of the placeholders.
bool has_placeholder(std::string_view word);

// Appends word to out with every placeholder replaced by its part of path;
// the text put in is never read for placeholders again.
void expand_word(std::string& out, std::string_view word, std::string_view path);
