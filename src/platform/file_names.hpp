// File names as scripts written on Windows give them. A name that does not
// exist exactly as written is tried with each backslash read as a path
// separator (stepping over two-byte characters: 0x5C is the trail byte of
// 表, ソ and 能, whose names are never cut), and then, component by
// component, with a unique entry of its folder that differs only in ASCII
// letter case. Two or more such entries, or none, leave the name as written,
// as does a drive letter (C:\...), which is never guessed. A name that ends
// in a separator keeps it: it names a folder, never a file.
//
// For writing, the last component may be missing (a new file, named as
// written, in the folder found), and a case match is never taken in a folder
// that other users may write (one another user owns, or whose group or
// others may write, such as a sticky /tmp), nor after a link in such a
// folder: there a look-alike name could be anyone's. The name found is
// still opened through the kernel, which judges every link on the way.
#pragma once
#include <cstddef>

#include "platform/encoding.hpp"

namespace rill {

enum class NameUse {
    READ,   // fread, import, load: the file must exist
    WRITE,  // fwrite: an existing file, or a new one in a folder that exists
};

// The outside name under which a script's file name (inside bytes) is
// opened, written into buf (cap bytes): the name as written when it exists,
// else the Windows reading of it when that finds a file (or, for writing,
// its folder). nullptr when the name cannot be carried to the outside at all
// (see outside_name).
const char* find_file_name(const TextEdges& edges, const char* name, NameUse use, char* buf, size_t cap);

// Whether two outside names differ at most in ASCII letter case. With
// Shift-JIS names (sjis), a two-byte character is compared as it is: its
// trail byte may be an ASCII letter.
bool same_but_case(const char* a, const char* b, bool sjis);

}  // namespace rill
