/*
 * Lists the archive's entries once, into one map by exact name and one by ASCII lower-cased name,
 * so that locate() jumps straight to an entry's position. The current entry is handed to libxml2
 * through read_cb. inflate() fills a 256 KiB piece, and read_cb passes it out in the sizes the
 * parser asks for. Before any of a piece is passed out, it is judged by the XML guard, the part's
 * cap, the bytes the read has left and the deadline. finish() inflates whatever the parser left,
 * so that the close still checks the checksum.
 */
#include "runtime/sheet/xlsx/xlsx_entry_input.h"

#include "runtime/zip_directory.h"

#include <algorithm>
#include <cstring>

namespace rt::sheet::xlsx {

namespace {

// minizip finds no name longer than this, so none is listed.
constexpr std::size_t longest_name = 255;

// Only ASCII A–Z are lowered and every other byte is kept, so "XL/Workbook.xml" and
// "xl/workbook.xml" meet.
std::string folded(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

void Archive::list(const zlib_filefunc64_def& files, const void* path) {
    if (!zip_) return;
    const rt::ZipDirectory directory(files, path, zip_, max_entries);
    too_many_ = directory.too_many();
    for (const rt::ZipEntry& e : directory.entries()) {
        if (e.name.size() > longest_name) continue;
        // A name stops at its first zero byte, as minizip compares it.
        const std::string name = e.name.c_str();
        // emplace never overwrites a name already present, so in both maps the first entry of a
        // name in archive order wins.
        exact_.emplace(name, e.at);
        folded_.emplace(folded(name), e.at);
    }
}

bool Archive::locate(const std::string& name) const {
    // Cut at the first zero byte, the same way the listed names were.
    const std::string wanted = name.c_str();
    auto it = exact_.find(wanted);
    if (it == exact_.end()) {
        it = folded_.find(folded(wanted));
        if (it == folded_.end()) return false;
    }
    unz64_file_pos at = it->second;
    return unzGoToFilePos64(zip_, &at) == UNZ_OK;
}

bool EntryInput::finish() {
    if (open_) {
        if (inflated_.empty()) inflated_.resize(inflate_chunk);
        int n;
        while ((n = unzReadCurrentFile(zip_.handle(), inflated_.data(), static_cast<unsigned>(inflated_.size()))) > 0) {
            // These bytes reach no parser, so only the byte caps and the deadline judge them. A
            // refused piece marks the entry failed, just as a bad inflate does.
            if (!inflated(static_cast<std::uint64_t>(n)) || out_of_time()) {
                n = -1;
                break;
            }
        }
        open_ = false;
        if (n < 0 || unzCloseCurrentFile(zip_.handle()) != UNZ_OK) failed_ = true;
    }
    return !failed_;
}

int EntryInput::read_cb(void* ctx, char* buffer, int len) {
    auto* self = static_cast<EntryInput*>(ctx);
    // The name table that the last piece grew is judged before the parser is given any more input.
    if (!self->xml_.names_within_input()) {
        self->failed_ = true;
        return -1;
    }
    if (self->pos_ == self->filled_) {
        if (!self->open_) return 0;
        const int n = self->inflate();
        if (n < 0) {
            self->failed_ = true;
            return -1;
        }
        // At the entry's end, the close is where minizip reports a checksum that does not match.
        if (n == 0) {
            self->open_ = false;
            if (unzCloseCurrentFile(self->zip_.handle()) != UNZ_OK) {
                self->failed_ = true;
                return -1;
            }
            return 0;
        }
    }
    // For example, the parser asking for 4000 bytes at a time takes 66 calls to empty one
    // 262144-byte piece.
    const std::size_t k = std::min(static_cast<std::size_t>(len), self->filled_ - self->pos_);
    std::memcpy(buffer, self->inflated_.data() + self->pos_, k);
    self->pos_ += k;
    return static_cast<int>(k);
}

int EntryInput::inflate() {
    if (inflated_.empty()) inflated_.resize(inflate_chunk);
    const int n = unzReadCurrentFile(zip_.handle(), inflated_.data(), static_cast<unsigned>(inflated_.size()));
    pos_ = 0;
    // On end or error filled_ is 0, so read_cb sees the piece as used up.
    filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n <= 0) return n;
    if (!xml_.feed({inflated_.data(), filled_}) || !inflated(filled_) || out_of_time()) return -1;
    return n;
}

bool EntryInput::inflated(std::uint64_t n) {
    total_ += n;
    // total_ counts this part alone, while bytes_left is shared by every part of the open. With
    // 100 bytes left, a 150-byte piece is refused and bytes_left stays 100.
    if (total_ > max_part_bytes || n > guard_.bytes_left) {
        guard_.too_large = true;
        return false;
    }
    guard_.bytes_left -= n;
    return true;
}

bool EntryInput::out_of_time() {
    // Once too_slow is set it stays set, so every later piece is refused too.
    if (guard_.deadline.passed()) guard_.too_slow = true;
    return guard_.too_slow;
}

} // namespace rt::sheet::xlsx
