#include "platform/posix/posix_failures.h"

#include <cstring>

#include <locale.h>

namespace vantrel::platform {

// The system gives its words in the character set of the locale's LC_CTYPE: asked with
// UTF-8's beside the user's LC_MESSAGES, they come in UTF-8 whatever the user's own set
// (GB18030 too).
std::string PosixSystemText(int error) {
    locale_t user = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
    if (user != nullptr) {
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", user);
        if (utf8 != nullptr) {
            user = utf8;
        } else {
            ::freelocale(user);
            user = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", nullptr);
        }
    }
    std::string text = user != nullptr ? ::strerror_l(error, user) : std::strerror(error);
    if (user != nullptr) {
        ::freelocale(user);
    }
    return text;
}

}  // namespace vantrel::platform
