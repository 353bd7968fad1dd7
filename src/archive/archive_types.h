// The archive types that compressed search knows: each suffix, the reader
// that lists its members, and the profile's list of those to read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The readers that list archive members.
enum class archive_reader : uint8_t {
    zip,        // the ZIP central directory reader
    lzh,        // the LZH header reader
    seven_zip,  // the 7z header reader
    tar,        // through libarchive from here on: tar, compressed or not
    iso9660,
    cpio,
    rar,
    cab,
    ar,   // ar archives, Debian packages included
    rpm,  // RPM packages: the cpio payload behind the package headers
};

struct archive_type {
    const char* suffix;  // upper case, without the leading period
    archive_reader reader;
};

// Every known type, one bit of an archive type set each, in the order of the
// set's bits: bit i is archive_types()[i].
const std::vector<archive_type>& archive_types();

// The set with every known type.
uint64_t archive_types_all();

// Reads a list of suffixes (blank-separated, any case; ALL for every known
// type) into a type set. Each word it does not know is put once into unknown,
// upper-cased, in the order met.
uint64_t archive_types_parse(std::string_view list, std::vector<std::string>& unknown);

// The type of the file named name among those of set: 1 with type filled in
// when the name ends in "." and one of their suffixes (ASCII case ignored),
// else 0.
int archive_type_of(std::string_view name, uint64_t set, archive_type& type);
