// minizip's file functions over one open regular file (rt::HeldFile): every
// stream minizip or rt::ZipDirectory opens through them reads that file,
// whatever name it is handed, so the archive read is the one file that was
// checked when it was opened, however its name changes meanwhile.
//
// Padded, the archive shows one zero byte in front of it. minizip takes an
// end record found at offset 0 for "not found", so an archive without
// entries, which is nothing but its end record, opens only so; minizip
// allows for bytes in front of an archive by itself (as for self-extractors).
#pragma once

#include "runtime/files.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace rt {

class FileZip {
public:
    explicit FileZip(std::shared_ptr<const HeldFile> file, bool padded = false);
    FileZip(const FileZip&) = delete;
    FileZip& operator=(const FileZip&) = delete;

    // The archive over the file, null when it is no zip; this object must
    // outlive the handle, which the caller closes.
    unzFile open();
    // The file functions open() gives minizip, for another reader of the
    // same archive (rt::ZipDirectory); they take any name.
    const zlib_filefunc64_def& functions() const { return funcs_; }

private:
    std::shared_ptr<const HeldFile> file_;
    std::uint64_t pad_;
    // What each stream opened through the functions reads: the file and the pad.
    std::pair<const HeldFile*, std::uint64_t> opened_;
    zlib_filefunc64_def funcs_{};
};

} // namespace rt
