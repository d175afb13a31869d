// The init file's reader for the instrument's setup: the whole file or nothing.
#pragma once

#include <string>
#include <vector>

#include "error/codes.h"

namespace zq::initfile {

// Results of the whole-file reader beside those of the init file functions.
// kErrOperateFile: the file does not read whole; kErrFileTooLarge: it is too large.
inline constexpr long kErrOperateFile = zq::kErrOperateFile;
inline constexpr long kErrFileTooLarge = zq::kErrFileTooLarge;

// Loads the init file `name` into the store only if every entry reads in full
// and nothing but white space follows the last; a file an editor saved as
// UTF-8 is read as the GBK file it was. Otherwise the store is left as it was,
// *stopLine (if not null) gets the line where reading stopped, and the result
// is kErrOperateFile. A file that cannot be opened, or a directory, gives
// -10019; one over 16 MiB kErrFileTooLarge.
//
// A file of another driver version is no damage: an older driver's, which
// ends after one of this version's settings, and a newer driver's, which
// carries lines of settings unknown here before its end, load as far as both
// versions know them. The result is 0, *stopLine gets the line where this
// version's entries stopped, and versionNote() names the settings left as
// they were (an older file) or the lines not understood (a newer one).
long loadWhole(const char *name, long *stopLine);

// What the calling thread's last loadWhole of another version's file read and
// left, in words; "" after a file of this version.
std::string versionNote();

// The store slots the file carries (value field or first list point), in file order.
std::vector<const void *> slotsCarried();

// Whether the file holds the real slot as a whole number ("%d"), its fraction dropped.
bool carriedAsWholeNumber(const void *slot);

}  // namespace zq::initfile
