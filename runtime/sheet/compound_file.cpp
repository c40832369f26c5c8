#include "runtime/sheet/compound_file.h"

#include <algorithm>
#include <cstring>

namespace rt::sheet {

namespace {

constexpr std::size_t header_size = 512;
constexpr std::uint32_t end_of_chain = 0xFFFFFFFE;
constexpr std::uint32_t no_entry = 0xFFFFFFFF;
constexpr std::size_t entry_size = 128;
constexpr std::size_t mini_sector = 64;
const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::uint32_t le32_at(const std::string& s, std::size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

// The first `count` sectors of a chain in `table`; a chain may run on past
// the stream's end, but not end before it.
bool follow(std::uint32_t start, std::size_t count, const std::vector<std::uint32_t>& table,
            std::vector<std::uint32_t>& out) {
    out.clear();
    out.reserve(count);
    for (std::uint32_t s = start; out.size() < count; s = table[s]) {
        if (s >= table.size()) return false;
        out.push_back(s);
    }
    return true;
}

} // namespace

// Sectors after the header; the file counts as padded to whole sectors,
// since some writers leave the last one short.
std::size_t CompoundFile::sector_count() const { return static_cast<std::size_t>(size_ / sector_size_ - 1); }

// `count` bytes from `at`, the padding past the file's end read as zeros.
bool CompoundFile::read_at(std::uint64_t at, std::size_t count, char* out) const {
    if (at > size_ || count > size_ - at) return false;
    const std::uint64_t real = file_ ? size_ : data_.size();
    std::size_t held = at >= real ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, real - at));
    // A file shorter than it was reads as padding where it is cut.
    if (!file_) std::memcpy(out, data_.data() + at, held);
    else if (held > 0) held = file_(at, out, held);
    std::memset(out + held, 0, count - held);
    return true;
}

bool CompoundFile::read_sector(std::uint32_t s, std::string& out) const {
    out.resize(sector_size_);
    return s < sector_count() && read_at((std::uint64_t{s} + 1) * sector_size_, sector_size_, out.data());
}

// The sectors of a chain in `table`, at most `limit` of them; false when the
// chain leaves the table or the file, or loops.
bool CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::vector<std::uint32_t>& out,
                         std::size_t limit) const {
    out.clear();
    std::uint32_t s = start;
    while (s != end_of_chain) {
        if (s >= table.size() || out.size() >= limit) return false;
        out.push_back(s);
        s = table[s];
    }
    return true;
}

bool CompoundFile::parse(std::string data) {
    file_ = nullptr;
    data_ = std::move(data);
    size_ = data_.size();
    return parse_structure();
}

bool CompoundFile::parse(std::unique_ptr<std::istream> file, std::uint64_t whole_up_to) {
    if (!file || !file->seekg(0, std::ios::end)) return false;
    const std::streamoff end = file->tellg();
    if (end < 0) return false;
    std::shared_ptr<std::istream> in = std::move(file);
    return parse_file(
        static_cast<std::uint64_t>(end),
        [in](std::uint64_t at, char* out, std::size_t n) {
            in->clear();
            if (!in->seekg(static_cast<std::streamoff>(at))) return std::size_t{0};
            in->read(out, static_cast<std::streamsize>(n));
            return static_cast<std::size_t>(std::max<std::streamsize>(in->gcount(), 0));
        },
        whole_up_to);
}

bool CompoundFile::parse(std::shared_ptr<const HeldFile> file, std::uint64_t whole_up_to) {
    if (!file) return false;
    const std::uint64_t size = file->size();
    return parse_file(
        size,
        [file](std::uint64_t at, char* out, std::size_t n) {
            const std::int64_t got = file->read_at(at, out, n);
            return got < 0 ? std::size_t{0} : static_cast<std::size_t>(got);
        },
        whole_up_to);
}

bool CompoundFile::parse_file(std::uint64_t size, ReadAt read, std::uint64_t whole_up_to) {
    data_.clear();
    file_ = std::move(read);
    size_ = size;
    // A small file is read whole at once: a dozen seeks in place of one read
    // made opening the salary workbook a tenth slower (bench/xls_reader_bench,
    // BM_SmallThroughReader). Holding it twice costs nothing worth saving.
    if (size_ <= whole_up_to) {
        std::string data(static_cast<std::size_t>(size_), '\0');
        if (file_(0, data.data(), data.size()) != data.size()) return false;
        return parse(std::move(data));
    }
    return parse_structure();
}

bool CompoundFile::parse_structure() {
    too_large_ = false;
    fat_.clear();
    mini_fat_.clear();
    entries_.clear();
    top_.clear();
    mini_sectors_.clear();
    mini_size_ = 0;
    header_.assign(header_size, '\0');
    if (size_ < header_size || !read_at(0, header_size, header_.data()) ||
        std::memcmp(header_.data(), signature, sizeof signature) != 0)
        return false;
    const auto u32 = [this](std::size_t at) { return le32_at(header_, at); };
    const std::uint32_t shift = u32(0x1E) & 0xFFFF;
    if (shift != 9 && shift != 12) return false;
    sector_size_ = std::size_t{1} << shift;
    size_ = (size_ + sector_size_ - 1) / sector_size_ * sector_size_;
    if (size_ < 2 * sector_size_) return false;
    const std::size_t sectors = sector_count();
    mini_cutoff_ = u32(0x38);

    // The allocation table's own sectors: 109 named in the header, the rest
    // in a chain of list sectors, each ending with the next one's number.
    const std::uint32_t fat_count = u32(0x2C);
    if (fat_count == 0 || fat_count > sectors) return false;
    std::vector<std::uint32_t> fat_sectors;
    for (std::size_t i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) fat_sectors.push_back(u32(0x4C + 4 * i));
    std::uint32_t list = u32(0x44);
    const std::size_t per_list = sector_size_ / 4 - 1;
    std::string sector;
    for (std::size_t hops = 0; fat_sectors.size() < fat_count; ++hops) {
        if (hops >= sectors || !read_sector(list, sector)) return false;
        for (std::size_t i = 0; i < per_list && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(le32_at(sector, 4 * i));
        list = le32_at(sector, 4 * per_list);
    }
    // Numbers past the file end a chain as damaged, wherever the table
    // points: the table stops at the file's last sector.
    const std::size_t per_sector = sector_size_ / 4;
    fat_.reserve(std::min(fat_sectors.size() * per_sector, sectors));
    for (std::uint32_t s : fat_sectors) {
        if (fat_.size() == sectors) break;
        if (!read_sector(s, sector)) return false;
        for (std::size_t i = 0; i < per_sector && fat_.size() < sectors; ++i) fat_.push_back(le32_at(sector, 4 * i));
    }

    // The directory is bounded before any of it is read: a chain that runs
    // on past the sectors the bound fills is too large, whatever follows.
    const std::size_t entries_per_sector = sector_size_ / entry_size;
    const std::size_t dir_limit =
        std::min(sectors, (CompoundFile::max_directory_entries + entries_per_sector - 1) / entries_per_sector);
    std::vector<std::uint32_t> dir_chain;
    if (!chain(u32(0x30), fat_, dir_chain, dir_limit)) {
        too_large_ = dir_chain.size() == dir_limit && dir_limit < sectors;
        return false;
    }
    for (std::uint32_t s : dir_chain) {
        if (!read_sector(s, sector)) return false;
        for (std::size_t at = 0; at + entry_size <= sector.size(); at += entry_size) {
            const auto* b = reinterpret_cast<const unsigned char*>(sector.data()) + at;
            const auto le32 = [&](std::size_t o) { return le32_at(sector, at + o); };
            Entry e;
            const std::size_t name_bytes = std::min<std::size_t>(b[0x40] | (b[0x41] << 8), 64);
            for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
                const unsigned unit = b[i] | (b[i + 1] << 8);
                if (unit == 0) break;
                e.name += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
            e.type = b[0x42];
            e.left = le32(0x44);
            e.right = le32(0x48);
            e.child = le32(0x4C);
            e.start = le32(0x74);
            // Version 3 files may leave anything in the size's upper half.
            e.size = shift == 9 ? le32(0x78) : le32(0x78) | (std::uint64_t{le32(0x7C)} << 32);
            entries_.push_back(std::move(e));
        }
    }
    if (entries_.empty() || entries_[0].type != 5) return false;

    // The root's children are one tree of siblings under its child entry.
    std::vector<std::uint32_t> pending{entries_[0].child};
    std::vector<bool> seen(entries_.size(), false);
    seen[0] = true;
    while (!pending.empty()) {
        const std::uint32_t i = pending.back();
        pending.pop_back();
        if (i == no_entry) continue;
        if (i >= entries_.size() || seen[i]) return false;
        seen[i] = true;
        top_.push_back(i);
        pending.push_back(entries_[i].left);
        pending.push_back(entries_[i].right);
    }

    // Small streams live in the mini stream, the root entry's own chain;
    // its sectors are read only when a small stream is asked for.
    const std::uint32_t mini_count = u32(0x40);
    if (mini_count > 0 && u32(0x3C) != end_of_chain) {
        std::vector<std::uint32_t> mini_chain;
        if (!chain(u32(0x3C), fat_, mini_chain, std::min<std::size_t>(mini_count, sectors))) return false;
        for (std::uint32_t s : mini_chain) {
            if (!read_sector(s, sector)) return false;
            for (std::size_t i = 0; i < per_sector; ++i) mini_fat_.push_back(le32_at(sector, 4 * i));
        }
        const Entry& root = entries_[0];
        if (root.size > size_ ||
            !follow(root.start, static_cast<std::size_t>((root.size + sector_size_ - 1) / sector_size_), fat_,
                    mini_sectors_))
            return false;
        mini_size_ = root.size;
        // Some writers give the root the mini stream's exact length, not
        // whole mini sectors: its last sector is there, only short.
        const std::uint64_t minis = (mini_size_ + mini_sector - 1) / mini_sector;
        if (mini_fat_.size() > minis) mini_fat_.resize(static_cast<std::size_t>(minis));
    }
    return true;
}

bool CompoundFile::read_entry(const Entry& e, std::string& out) const {
    out.clear();
    std::vector<std::uint32_t> sectors;
    if (e.size >= mini_cutoff_) {
        if (e.size > size_ ||
            !follow(e.start, static_cast<std::size_t>((e.size + sector_size_ - 1) / sector_size_), fat_, sectors))
            return false;
        out.resize(static_cast<std::size_t>(e.size));
        // A run of sectors that follow one another in the file is one read:
        // the whole stream, as most writers lay it out.
        for (std::size_t i = 0, done = 0; i < sectors.size();) {
            std::size_t run = 1;
            while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
            const std::size_t bytes = std::min(run * sector_size_, out.size() - done);
            if (!read_at((std::uint64_t{sectors[i]} + 1) * sector_size_, bytes, out.data() + done)) return false;
            done += bytes;
            i += run;
        }
        return true;
    }
    if (e.size > mini_size_ ||
        !follow(e.start, static_cast<std::size_t>((e.size + mini_sector - 1) / mini_sector), mini_fat_, sectors))
        return false;
    out.resize(static_cast<std::size_t>(e.size));
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const std::uint64_t at = std::uint64_t{sectors[i]} * mini_sector;
        const std::uint32_t s = mini_sectors_[static_cast<std::size_t>(at / sector_size_)];
        const std::size_t bytes = std::min(mini_sector, out.size() - i * mini_sector);
        // A stream's bytes lie inside the mini stream, even in its short last sector.
        if (at + bytes > mini_size_) return false;
        if (!read_at((std::uint64_t{s} + 1) * sector_size_ + at % sector_size_, bytes, out.data() + i * mini_sector))
            return false;
    }
    return true;
}

const CompoundFile::Entry* CompoundFile::find(const std::string& name) const {
    for (std::size_t i : top_)
        if (entries_[i].type == 2 && same_name(entries_[i].name, name)) return &entries_[i];
    return nullptr;
}

bool CompoundFile::has_stream(const std::string& name) const { return find(name) != nullptr; }

std::uint64_t CompoundFile::stream_size(const std::string& name) const {
    const Entry* e = find(name);
    return e ? e->size : 0;
}

bool CompoundFile::stream(const std::string& name, std::string& out) const {
    const Entry* e = find(name);
    if (e && read_entry(*e, out)) return true;
    out.clear();
    return false;
}

} // namespace rt::sheet
