// The record types of a BIFF workbook stream that the reader and the
// decryption act on, and the little-endian fields records and the
// containers around them are made of.
#pragma once

#include <cstdint>

namespace rt::sheet {

enum BiffRecord : unsigned {
    rec_formula = 0x0006,
    rec_formula_old = 0x0406, // the id of earlier versions, which some writers still give BIFF8 formulas
    rec_eof = 0x000A,
    rec_datemode = 0x0022,
    rec_filepass = 0x002F,
    rec_font = 0x0031,
    rec_continue = 0x003C,
    rec_window1 = 0x003D,
    rec_codepage = 0x0042,
    rec_boundsheet = 0x0085,
    rec_mulrk = 0x00BD,
    rec_rstring = 0x00D6,
    rec_xf = 0x00E0,
    rec_interfacehdr = 0x00E1,
    rec_sst = 0x00FC,
    rec_labelsst = 0x00FD,
    rec_rrdhead = 0x0138,
    rec_usrexcl = 0x0194,
    rec_filelock = 0x0195,
    rec_rrdinfo = 0x0196,
    rec_number = 0x0203,
    rec_label = 0x0204,
    rec_boolerr = 0x0205,
    rec_string = 0x0207,
    rec_rk = 0x027E,
    rec_format = 0x041E,
    rec_bof = 0x0809,
};

inline std::uint32_t le16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
inline std::uint32_t le32(const unsigned char* p) { return le16(p) | (le16(p + 2) << 16); }

} // namespace rt::sheet
