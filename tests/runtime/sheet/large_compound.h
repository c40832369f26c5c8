// Compound documents too large to build in memory, written straight to a
// file: one large stream, which the caller writes as the file is made, and
// perhaps one small stream in the mini stream beside it. Past 109 sectors of
// allocation table (about 7 MB of file) the header cannot name them all, and
// the list sectors that name the rest are written too, as office programs
// write them for any large workbook.
#pragma once

#include "tests/runtime/sheet/workbook_fixtures.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fixtures::biff {

struct LargeStream {
    std::string name;
    std::uint64_t size = 0;                   // at least 4096
    std::function<void(std::ostream&)> write; // writes exactly `size` bytes
};

inline void write_large_compound(const std::filesystem::path& file, const LargeStream& big,
                                 const std::string& small_name = "", const std::string& small = "") {
    const std::uint32_t end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatsect = 0xFFFFFFFD, difsect = 0xFFFFFFFC;
    const auto big_sectors = static_cast<std::uint32_t>((big.size + 511) / 512);
    const bool has_small = !small_name.empty();
    const auto minis = static_cast<std::uint32_t>((small.size() + 63) / 64);
    std::string mini = small;
    mini.resize((minis * 64 + 511) / 512 * 512, '\0');
    const auto mini_sectors = static_cast<std::uint32_t>(mini.size() / 512);
    const std::uint32_t minifat_sector = big_sectors + mini_sectors;
    const std::uint32_t dir_sector = minifat_sector + (has_small ? 1 : 0);
    const std::uint32_t first_fat = dir_sector + 1;
    std::uint32_t fat_sectors = 1, list_sectors = 0;
    for (;;) {
        list_sectors = fat_sectors > 109 ? (fat_sectors - 109 + 126) / 127 : 0;
        if (std::uint64_t{fat_sectors} * 128 >= std::uint64_t{first_fat} + fat_sectors + list_sectors) break;
        ++fat_sectors;
    }
    const std::uint32_t first_list = first_fat + fat_sectors;

    std::string header =
        compound_header(fat_sectors, first_fat, dir_sector, has_small ? minifat_sector : end, has_small ? 1 : 0);
    std::string list_head;
    u32(list_head, list_sectors ? first_list : end);
    u32(list_head, list_sectors);
    header.replace(0x44, 8, list_head);

    std::ofstream out(file, std::ios::binary);
    out << header;
    big.write(out);
    out << std::string(std::size_t{big_sectors} * 512 - big.size, '\0');
    if (has_small) {
        std::string minifat;
        for (std::uint32_t i = 0; i < minis; ++i) u32(minifat, i + 1 == minis ? end : i + 1);
        while (minifat.size() < 512) u32(minifat, free);
        out << mini << minifat;
    }
    std::string dir;
    directory_entry(dir, "Root Entry", 5, free, 1, has_small ? big_sectors : end, minis * 64);
    directory_entry(dir, big.name, 2, has_small ? 2 : free, free, 0, static_cast<std::uint32_t>(big.size));
    if (has_small) directory_entry(dir, small_name, 2, free, free, 0, static_cast<std::uint32_t>(small.size()));
    pad_directory(dir);
    out << dir;

    std::string fat;
    fat.reserve(std::size_t{fat_sectors} * 512);
    for (std::uint32_t i = 0; i < big_sectors; ++i) u32(fat, i + 1 == big_sectors ? end : i + 1);
    for (std::uint32_t i = 0; i < mini_sectors; ++i) u32(fat, i + 1 == mini_sectors ? end : big_sectors + i + 1);
    if (has_small) u32(fat, end);
    u32(fat, end); // the directory
    for (std::uint32_t i = 0; i < fat_sectors; ++i) u32(fat, fatsect);
    for (std::uint32_t i = 0; i < list_sectors; ++i) u32(fat, difsect);
    while (fat.size() < std::size_t{fat_sectors} * 512) u32(fat, free);
    out << fat;
    // Each list sector names 127 more table sectors, then the next list sector.
    for (std::uint32_t k = 0; k < list_sectors; ++k) {
        std::string list;
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t n = 109 + k * 127 + i;
            u32(list, n < fat_sectors ? first_fat + n : free);
        }
        u32(list, k + 1 < list_sectors ? first_list + k + 1 : end);
        out << list;
    }
}

// A compound document of `size` bytes (a multiple of 4096), sparse, whose
// directory chain runs over every sector after its allocation table: a
// root entry, then empty entries to the file's end, millions of them for a
// file of gigabytes, with only the table written (4096-byte sectors, so 2
// MB of table for 2 GiB).
inline void write_directory_over_every_sector(const std::filesystem::path& file, std::uint64_t size) {
    const std::uint32_t end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatsect = 0xFFFFFFFD, difsect = 0xFFFFFFFC;
    constexpr std::uint32_t sector = 4096, per_sector = sector / 4;
    const auto sectors = static_cast<std::uint32_t>(size / sector - 1);
    const std::uint32_t fat_sectors = (sectors + per_sector - 1) / per_sector;
    const std::uint32_t list_sectors = fat_sectors > 109 ? (fat_sectors - 109 + per_sector - 2) / (per_sector - 1) : 0;
    const std::uint32_t first_dir = fat_sectors + list_sectors;
    std::string header = compound_header(fat_sectors, 0, first_dir, end, 0);
    header[0x1A] = 0x04; // version 4: 4096-byte sectors
    header[0x1E] = 0x0C;
    std::string list_head;
    u32(list_head, list_sectors ? fat_sectors : end);
    u32(list_head, list_sectors);
    header.replace(0x44, 8, list_head);
    std::string names;
    for (std::uint32_t i = 0; i < 109; ++i) u32(names, i < fat_sectors ? i : free);
    header.replace(0x4C, names.size(), names);
    header.resize(sector, '\0');
    std::ofstream out(file, std::ios::binary);
    out << header;
    std::string fat;
    fat.reserve(std::size_t{fat_sectors} * sector);
    for (std::uint32_t i = 0; i < fat_sectors; ++i) u32(fat, fatsect);
    for (std::uint32_t i = 0; i < list_sectors; ++i) u32(fat, difsect);
    for (std::uint32_t i = first_dir; i < sectors; ++i) u32(fat, i + 1 == sectors ? end : i + 1);
    fat.resize(std::size_t{fat_sectors} * sector, '\xFF');
    out << fat;
    for (std::uint32_t k = 0; k < list_sectors; ++k) {
        std::string list;
        for (std::uint32_t i = 0; i + 1 < per_sector; ++i) {
            const std::uint32_t n = 109 + k * (per_sector - 1) + i;
            u32(list, n < fat_sectors ? n : free);
        }
        u32(list, k + 1 < list_sectors ? fat_sectors + k + 1 : end);
        out << list;
    }
    std::string dir;
    directory_entry(dir, "Root Entry", 5, free, free, end, 0);
    out << dir;
    out.close();
    std::filesystem::resize_file(file, size);
}

// A workbook stream of about `size` bytes (up to 880 MB): the stream of
// one empty sheet "Data", opened before its EOF to rows of LABEL cells of
// 40 characters, as many columns a row (at least 8, at most 256) as let the
// 65,536 rows a sheet has reach the size.
inline LargeStream large_workbook_stream(std::uint64_t size) {
    const std::string head = workbook_stream({FSheet{"Data", {}}}, false);
    const std::string base = head.substr(0, head.size() - 4); // up to the sheet's EOF
    constexpr std::size_t label_bytes = 4 + 6 + 3 + 40;
    const std::uint64_t cells = (size - std::min<std::uint64_t>(size, base.size()) + label_bytes - 1) / label_bytes;
    const std::uint64_t columns = std::clamp<std::uint64_t>((cells + 65535) / 65536, 8, 256);
    const std::uint64_t rows = std::min<std::uint64_t>((cells + columns - 1) / columns, 65536);
    std::string row;
    for (unsigned c = 0; c < columns; ++c) {
        std::string b;
        u16(b, 0); // the row, set for each
        u16(b, c);
        u16(b, 15);
        u16(b, 40);
        u8(b, 0);
        b += std::string(40, static_cast<char>('a' + c % 26));
        record(row, 0x0204, b);
    }
    LargeStream s;
    s.name = "Workbook";
    s.size = base.size() + rows * row.size() + 4;
    s.write = [base, row, rows](std::ostream& out) mutable {
        out << base;
        for (std::uint64_t r = 0; r < rows; ++r) {
            for (std::size_t at = 0; at < row.size(); at += label_bytes) {
                row[at + 4] = static_cast<char>(r & 0xFF);
                row[at + 5] = static_cast<char>(r >> 8 & 0xFF);
            }
            out << row;
        }
        out << std::string("\x0A\x00\x00\x00", 4);
    };
    return s;
}

} // namespace fixtures::biff
