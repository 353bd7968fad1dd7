// libarchive, loaded when a run first reads an archive type it handles rather
// than linked: the library and the ones it brings (libxml2, ICU and more) cost
// every run their relocation at start-up, most runs read no such archive.
// The calls vek makes come through a table of the library's own functions.
#pragma once

#include <archive.h>
#include <archive_entry.h>

// The functions of libarchive that vek calls, each named as the library
// names it and typed from its own declarations.
struct libarchive_calls {
    decltype(&::archive_read_new) archive_read_new;
    decltype(&::archive_read_free) archive_read_free;
    decltype(&::archive_read_support_filter_gzip) archive_read_support_filter_gzip;
    decltype(&::archive_read_support_filter_bzip2) archive_read_support_filter_bzip2;
    decltype(&::archive_read_support_filter_xz) archive_read_support_filter_xz;
    decltype(&::archive_read_support_filter_lzma) archive_read_support_filter_lzma;
    decltype(&::archive_read_support_filter_lzip) archive_read_support_filter_lzip;
    decltype(&::archive_read_support_filter_zstd) archive_read_support_filter_zstd;
    decltype(&::archive_read_support_filter_lz4) archive_read_support_filter_lz4;
    decltype(&::archive_read_support_filter_compress) archive_read_support_filter_compress;
    decltype(&::archive_read_support_filter_lzop) archive_read_support_filter_lzop;
    decltype(&::archive_read_support_filter_rpm) archive_read_support_filter_rpm;
    decltype(&::archive_read_support_format_tar) archive_read_support_format_tar;
    decltype(&::archive_read_support_format_cpio) archive_read_support_format_cpio;
    decltype(&::archive_read_support_format_iso9660) archive_read_support_format_iso9660;
    decltype(&::archive_read_support_format_rar) archive_read_support_format_rar;
    decltype(&::archive_read_support_format_rar5) archive_read_support_format_rar5;
    decltype(&::archive_read_support_format_cab) archive_read_support_format_cab;
    decltype(&::archive_read_support_format_ar) archive_read_support_format_ar;
    decltype(&::archive_read_support_format_lha) archive_read_support_format_lha;
    decltype(&::archive_read_set_read_callback) archive_read_set_read_callback;
    decltype(&::archive_read_set_skip_callback) archive_read_set_skip_callback;
    decltype(&::archive_read_set_seek_callback) archive_read_set_seek_callback;
    decltype(&::archive_read_set_callback_data) archive_read_set_callback_data;
    decltype(&::archive_read_open1) archive_read_open1;
    decltype(&::archive_read_next_header) archive_read_next_header;
    decltype(&::archive_read_data) archive_read_data;
    decltype(&::archive_read_data_skip) archive_read_data_skip;
    decltype(&::archive_set_error) archive_set_error;
    decltype(&::archive_entry_pathname) archive_entry_pathname;
    decltype(&::archive_entry_pathname_utf8) archive_entry_pathname_utf8;
    decltype(&::archive_entry_filetype) archive_entry_filetype;
    decltype(&::archive_entry_hardlink) archive_entry_hardlink;
    decltype(&::archive_entry_size_is_set) archive_entry_size_is_set;
    decltype(&::archive_entry_size) archive_entry_size;
    decltype(&::archive_entry_mtime_is_set) archive_entry_mtime_is_set;
    decltype(&::archive_entry_mtime) archive_entry_mtime;
};

// The library's calls, the library loaded at the first call in the process
// (its soname, "libarchive.so.13", or the file that VEK_TEST_LIBARCHIVE
// names); null when it cannot be loaded or lacks one of the calls, for the
// rest of the process. Safe from any thread; the run calls it while a walk
// is set up, so that no reading thread ever waits for the load.
const libarchive_calls* host_libarchive();

// Why host_libarchive() finds no library, as the loader says; "" when it
// finds one. Loads the library as host_libarchive() does.
const char* host_libarchive_failure();
