// Helpers shared by the fuzz targets: splitting one input into text pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The input cut at every byte equal to separator; the separator itself is not
// kept, so every other byte value (NUL included, when it is not the separator)
// reaches the pieces.
inline std::vector<std::string> fuzz_pieces(const uint8_t* data, size_t size, char separator) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    return pieces;
}
