// A unicode string of a BIFF8 record, gathered piece by piece: a string may
// change between one and two bytes a character at every CONTINUE record.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace rt::sheet::xls {

// Made GBK at the end by the workbooks' one rule (runtime/sheet/workbook_text.h).
// Strings of one byte a character, nearly all of them, are kept as they are
// stored: widening them only to narrow them again was most of the time a
// text cost.
class Utf16Text {
public:
    void narrow(const unsigned char* p, std::size_t count) {
        if (!wide_) {
            latin1_.append(reinterpret_cast<const char*>(p), count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            units_ += static_cast<char>(p[i]);
            units_ += '\0';
        }
    }
    void wide(const unsigned char* p, std::size_t count) {
        if (!wide_) {
            wide_ = true;
            const std::string stored = std::move(latin1_);
            narrow(reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
        }
        units_.append(reinterpret_cast<const char*>(p), 2 * count);
    }
    std::string gbk() const;
    std::string utf8() const;

private:
    std::string latin1_; // while every piece is one byte a character
    std::string units_;  // UTF-16LE, from the first piece of two
    bool wide_ = false;
};

} // namespace rt::sheet::xls
