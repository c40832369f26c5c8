// INI profile strings, on the file's bytes (GBK), as the runtime offers them.
//
// A line "[name]" opens a section; "key=value" holds a value; lines that are
// neither (blank lines, ";" comments) are kept but carry nothing. Section and
// key names match without regard to ASCII case, spaces and tabs around them
// not counting. Lines end with CR LF, LF alone or CR alone; a NUL ends what a
// line says (the bytes after it up to the line end are not read).
//
// Files as editors save them: one that begins with a UTF-8 mark is UTF-8
// text and one that begins with a UTF-16 mark is UTF-16 text; names and
// values are read and written in the file's own encoding and answered in
// GBK, and the mark stays. A UTF-16 file that holds no UTF-16 text is read
// as holding no key and is never written. A write keeps the file's own line
// ends (those of its first line).
#pragma once

#include "runtime/value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace rt {

// The largest INI file read or written: a real one (velotra.ini, an update
// descriptor) holds a few short lines, and a larger one is never held. A
// file past it, or one that is no regular file (a FIFO, a device, a link to
// one), reads as holding no key and is never written; neither is waited
// for.
inline constexpr std::size_t max_profile_bytes = std::size_t{1} << 20;

// The value exactly as stored, spaces included ("key=" gives ""); the
// default only when the file, the section or the key is missing (or the
// file cannot be read, as above). A null argument gives null.
nstring ProfileString(const nstring& file, const nstring& section, const nstring& key, const nstring& default_value);
// The same reading, on the bytes of an INI text already in memory.
nstring ProfileStringText(const std::string& text, const nstring& section, const nstring& key,
                          const nstring& default_value);

// Replaces the key's value in place, or adds "key=value" CR LF at the end of
// its section, or adds the section with the key at the end of the file
// (created when missing); every other byte stays as it was. 1, or -1 for a
// null argument, an empty section or key, a name that would not read back
// ("]" in a section, "=" in a key), a value holding CR or LF, or a file that
// cannot be read or written (a file without write permission included). The
// file is replaced whole through a new file beside it, keeping its mode; a
// symbolic link is written through to its target only when the writer or
// the owner of the link's folder owns the link (as the kernel's
// protected_symlinks has it), and is refused otherwise; a failure leaves it
// as it was.
//
// One writer at a time, whatever the thread or the process: each write holds
// an advisory lock on ".<name>.lock" beside the file's name (the file itself
// where its folder takes no new file) from its read of the file to its
// rename, so that two clients of one program folder never undo each other's
// keys. A lock name held by anything but a regular file fails the write. A
// write that cannot have the lock within a few seconds answers -1 and
// leaves the file as it was. A NUL in a name or the value, or a character
// the file's encoding cannot hold, is refused too.
int SetProfileString(const nstring& file, const nstring& section, const nstring& key, const nstring& value);

// A change of one key made against what the file holds at that moment, under
// the same lock as SetProfileString: `change` is handed the key's value as
// stored (null when the file, the section or the key is missing) and answers
// the value to store, or null to leave the file as it is (which answers 1).
// Answers as SetProfileString.
int ChangeProfileString(const nstring& file, const nstring& section, const nstring& key,
                        const std::function<nstring(const nstring& stored)>& change);

// An INI text read once into its sections and keys, for a reader that looks
// up many keys of one text (a command-bar layout of thousands of tools):
// each lookup answers what ProfileStringText answers, without a walk from
// the text's start.
class ProfileSections {
public:
    explicit ProfileSections(const std::string& text);
    nstring get(const nstring& section, const nstring& key, const nstring& default_value) const;

private:
    // Names lower-cased and trimmed, in the text's encoding; values in GBK;
    // of two keys of one name, the first in the text.
    std::map<std::string, std::map<std::string, std::string>> sections_;
    bool utf8_ = false; // names are looked up as UTF-8
};

} // namespace rt
