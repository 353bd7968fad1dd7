#include "archive_writer.h"

namespace {

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(std::string& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

constexpr uint32_t all_ones = 0xFFFFFFFFu;

}  // namespace

// The year counts from 1980 in the bits from 9 up, the month takes bits 5 to 8 and the day bits 0
// to 4. For 1995-03-15 that is 15 << 9 | 3 << 5 | 15 = 0x1E6F. Nothing is range-checked, so an
// out-of-range part spills into its neighbours.
uint16_t packed_date_of(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are kept in steps of two, so an odd second is rounded down: 14:02:08 and 14:02:09 both
// give 0x7044.
uint16_t packed_time_of(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

zip_member_spec zip_file(const std::string& name, const std::string& data) {
    zip_member_spec m;
    m.name = name;
    m.data = data;
    return m;
}

std::string write_zip(const zip_spec& spec, std::vector<size_t>* header_ends) {
    std::string out;
    if (header_ends != nullptr) header_ends->clear();
    std::vector<uint64_t> local_offsets;
    for (const zip_member_spec& m : spec.members) {
        local_offsets.push_back(spec.base_offset + out.size());
        std::string extra;
        if (m.zip64_size) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, m.descriptor ? 0 : m.uncompressed);
            put64(extra, m.descriptor ? 0 : m.data.size());
        }
        extra += m.local_extra;
        uint32_t local_size = m.zip64_size ? all_ones : static_cast<uint32_t>(m.data.size());
        put32(out, 0x04034B50);
        put16(out, m.zip64_size ? 45 : 10);  // version needed
        put16(out, m.flags | (m.descriptor ? 0x0008 : 0));
        put16(out, 0);  // stored
        put16(out, m.time);
        put16(out, m.date);
        put32(out, 0);  // CRC, never checked
        put32(out, m.descriptor ? 0 : local_size);
        put32(out, m.descriptor ? 0 : local_size);
        put16(out, static_cast<uint32_t>(m.name.size()));
        put16(out, static_cast<uint32_t>(extra.size()));
        out += m.name;
        out += extra;
        if (header_ends != nullptr) header_ends->push_back(out.size());
        out += m.data;
        if (m.descriptor) {
            put32(out, 0x08074B50);
            put32(out, 0);
            if (m.zip64_size) {
                put64(out, m.data.size());
                put64(out, m.uncompressed);
            } else {
                put32(out, static_cast<uint32_t>(m.data.size()));
                put32(out, static_cast<uint32_t>(m.data.size()));
            }
        }
    }
    uint64_t directory_offset = spec.base_offset + out.size();
    for (size_t i = 0; i < spec.members.size(); ++i) {
        const zip_member_spec& m = spec.members[i];
        std::string extra;
        if (m.zip64_size) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, m.uncompressed);
            put64(extra, m.data.size());
        }
        extra += m.extra;
        put32(out, 0x02014B50);
        put16(out, 0x031E);  // made by: UNIX, 3.0
        put16(out, m.zip64_size ? 45 : 10);
        put16(out, m.flags | (m.descriptor ? 0x0008 : 0));
        put16(out, 0);
        put16(out, m.time);
        put16(out, m.date);
        put32(out, 0);
        put32(out, m.zip64_size ? all_ones : static_cast<uint32_t>(m.data.size()));
        put32(out, m.zip64_size ? all_ones : static_cast<uint32_t>(m.data.size()));
        put16(out, static_cast<uint32_t>(m.name.size()));
        put16(out, static_cast<uint32_t>(extra.size()));
        put16(out, static_cast<uint32_t>(m.comment.size()));
        put16(out, 0);           // disk
        put16(out, 0);           // internal attributes
        put32(out, 0x81A40000);  // external attributes: a 0644 file
        put32(out, static_cast<uint32_t>(local_offsets[i]));
        out += m.name;
        out += extra;
        out += m.comment;
    }
    uint64_t directory_size = spec.base_offset + out.size() - directory_offset;
    uint32_t count = static_cast<uint32_t>(spec.members.size());
    if (spec.zip64_end) {
        uint64_t record_offset = spec.base_offset + out.size();
        put32(out, 0x06064B50);
        put64(out, 44);  // size of the rest of the record
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, spec.zip64_end ? 0xFFFF : count);
    put16(out, spec.zip64_end ? 0xFFFF : count);
    put32(out, spec.zip64_end ? all_ones : static_cast<uint32_t>(directory_size));
    put32(out, spec.zip64_end ? all_ones : static_cast<uint32_t>(directory_offset));
    put16(out, static_cast<uint32_t>(spec.comment.size()));
    out += spec.comment;
    return out;
}

lzh_ext_spec lzh_name_ext(const std::string& name) {
    return {1, name};
}

lzh_ext_spec lzh_directory_ext(const std::string& directory) {
    lzh_ext_spec ext{2, directory};
    // The parts are separated by 0xFF in the stored form, so "A\B" becomes A, 0xFF, B.
    for (char& c : ext.data) {
        if (c == '\\') c = static_cast<char>(0xFF);
    }
    return ext;
}

namespace {

// The extended headers, each followed by the size of the next (0 after the
// last); the first one's size comes before them, in the caller's header.
std::string ext_chain(const std::vector<lzh_ext_spec>& ext) {
    std::string out;
    for (size_t i = 0; i < ext.size(); ++i) {
        out += static_cast<char>(ext[i].type);
        out += ext[i].data;
        // The 3 covers the type byte and the two bytes of the next-size field, so a header holding
        // "AB" has size 5.
        put16(out, i + 1 < ext.size() ? static_cast<uint32_t>(ext[i + 1].data.size() + 3) : 0);
    }
    return out;
}

void lzh_header(std::string& out, const lzh_member_spec& m) {
    std::string h;
    std::string chain = ext_chain(m.ext);
    uint32_t first_ext = m.ext.empty() ? 0 : static_cast<uint32_t>(m.ext[0].data.size() + 3);
    uint32_t packed = static_cast<uint32_t>(m.data.size());
    // At level 1 the packed size also covers the extended headers, since the base header's size
    // does not. With 10 data bytes and a 5-byte chain the field holds 15.
    if (m.level == 1) packed += static_cast<uint32_t>(chain.size());
    h += '\0';  // header size, set below
    h += '\0';  // checksum or size high byte, set below
    h += m.method.substr(0, 5);
    // Two bytes for size and checksum plus a five-byte method: a shorter method is padded with
    // spaces, which keeps the later fields at fixed positions.
    h.resize(7, ' ');
    put32(h, packed);
    put32(h, m.original_size);
    if (m.level == 2) {
        put32(h, m.unix_time);
    } else {
        put16(h, m.time);
        put16(h, m.date);
    }
    h += static_cast<char>(m.level == 2 ? 0 : 0x20);
    h += static_cast<char>(m.level);
    if (m.level == 0 || m.level == 1) {
        h += static_cast<char>(m.name.size());
        h += m.name;
        put16(h, 0);  // CRC-16, never checked
        if (m.level == 0) h += m.level0_extension;
        if (m.level == 1) {
            h += 'M';  // operating system
            put16(h, first_ext);
        }
        // The sum and the size both leave out the first two bytes, and both are taken before the
        // chain is appended, so at level 1 they cover the base header alone.
        unsigned sum = 0;
        for (size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
        h[0] = static_cast<char>(h.size() - 2);
        h[1] = static_cast<char>(sum & 0xFF);
        h += chain;
    } else {
        put16(h, 0);  // CRC-16
        h += 'U';
        put16(h, first_ext);
        h += chain;
        h.append(m.level2_padding, '\0');
        // At level 2 the size is a 16-bit count of the whole header, these two bytes included, so
        // it can be set only after the chain and the padding are in place.
        h[0] = static_cast<char>(h.size() & 0xFF);
        h[1] = static_cast<char>((h.size() >> 8) & 0xFF);
    }
    out += h;
}

}  // namespace

std::string write_lzh(const std::vector<lzh_member_spec>& members, bool end_marker) {
    std::string out;
    for (const lzh_member_spec& m : members) {
        lzh_header(out, m);
        out += m.data;
    }
    if (end_marker) out += '\0';
    return out;
}
