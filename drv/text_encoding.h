// Converting texts an editor re-encoded back to the driver's code page.
#pragma once

#include <string>

namespace zq::text {

// UTF-8 (a leading byte-order mark dropped) to GBK. False, with *out
// unspecified, when the text is not UTF-8 or holds a character GBK lacks.
bool utf8ToGbk(const std::string &utf8, std::string *out);

// GBK to UTF-8, for a text shown to the user. False, with *out unspecified,
// when the text is not GBK.
bool gbkToUtf8(const std::string &gbk, std::string *out);

}  // namespace zq::text
