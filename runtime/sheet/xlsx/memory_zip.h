// A zip archive held in memory, read by minizip through its file functions
// as if it were a file: a decrypted package never touches the disk.
#pragma once

#include <minizip/unzip.h>

#include <string>

namespace rt::sheet::xlsx {

class MemoryZip {
public:
    explicit MemoryZip(std::string bytes);
    MemoryZip(const MemoryZip&) = delete;
    MemoryZip& operator=(const MemoryZip&) = delete;

    // The archive over the bytes, null when they are no zip; this object
    // must outlive the handle, which the caller closes.
    unzFile open();
    // The file functions open() gives minizip, for another reader of the
    // same bytes (rt::ZipDirectory); they take any name.
    const zlib_filefunc64_def& functions() const { return funcs_; }

private:
    std::string bytes_;
    zlib_filefunc64_def funcs_{};
};

} // namespace rt::sheet::xlsx
