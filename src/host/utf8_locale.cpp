#include "host/utf8_locale.h"

#include <locale.h>

namespace {

// Made once and kept for the life of the process: every thread may use it.
locale_t utf8_ctype() {
    static const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made;
}

}  // namespace

void host_utf8_scope_enter(host_utf8_scope& scope) {
    scope = host_utf8_scope{};
    locale_t utf8 = utf8_ctype();
    if (utf8 == static_cast<locale_t>(0)) return;
    scope.previous = uselocale(utf8);
    scope.entered = scope.previous != static_cast<locale_t>(0);
}

void host_utf8_scope_leave(host_utf8_scope& scope) {
    if (scope.entered) uselocale(static_cast<locale_t>(scope.previous));
    scope.entered = false;
}
