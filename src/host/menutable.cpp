/*
 * Translates between host menu ids and main-window handler names through the fixed kMenuCodes
 * table, searched linearly in its listed order. handlerOf checks and drops the two-character
 * prefix before matching the code, codeOf works the other way from handler to code, and handlers
 * collects each distinct handler name.
 */
#include "host/menutable.h"

namespace {

struct MenuCode
{
    const char *code;
    const char *handler;
};

// Codes in the order the host's menu tree lists them; a handler may have
// more than one code (the settlement query and the payment selection).
constexpr MenuCode kMenuCodes[] = {
    {"01", "MnuCCSSZ"},
    {"02", "MnuCQCYE"},
    {"03", "MnuCZT"},
    {"0401", "MnuTDJJSD"},
    {"0402", "MnuRDJJS"},
    {"0403", "MnuRDJFK"},
    {"040401", "MnuRBz"},
    {"040402", "MnuRZZ1"},
    {"040403", "MnuRZZ2"},
    {"040404", "MnuRZZHP"},
    {"040501", "MnuRHZJT"},
    {"040502", "MnuRHZFS"},
    {"040503", "MnuRHZSH"},
    {"040504", "MnuRHZCX"},
    {"0406", "MnuRHDSY"},
    {"0407", "MnuRZD"},
    {"0408", "MnuRYM"},
    {"0409", "MnuRDJFK"},
    {"0501", "MnuSBBB"},
    {"050201", "MnuTDJFP"},
    {"050202", "MnuTDJYS"},
    {"050203", "MnuTDJJSD"},
    {"050204", "MnuTDJPZ"},
    {"050205", "mnuBJD"},
    {"050301", "MnuTYFZZ"},
    {"050302", "MnuTYWZZ"},
    {"050303", "MnuTYWMX"},
    {"050304", "MnuTYWDZ"},
    {"050401", "MnuTFXYS"},
    {"050402", "MnuTFXFK"},
    {"050403", "MnuTFXQK"},
    {"050404", "MnuTFXSK"},
    {"050501", "MnuTKMYE"},
    {"050502", "MnuTKMMX"},
    {"050503", "mnuZBPrint"},
    {"0506", "MnuQXJZ"},
    {"0507", "mnuQXHX"},
    {"0508", "mnuSH"},
};

const QStringList kPrefixes = {QStringLiteral("AR"), QStringLiteral("AP"),
                               QStringLiteral("AA"), QStringLiteral("AB")};

} // namespace

namespace MenuTable {

// Example: "AP040401" has a listed prefix, leaves code "040401" and gives "MnuRBz"; "ap040401"
// gives "" because the prefix check is case-sensitive.
QString handlerOf(const QString &cMenuId)
{
    if (!kPrefixes.contains(cMenuId.left(2)))
        return {};
    const QString code = cMenuId.mid(2);
    for (const MenuCode &entry : kMenuCodes) {
        if (code == QLatin1String(entry.code))
            return QLatin1String(entry.handler);
    }
    return {};
}

QString codeOf(const QString &handler)
{
    // The search stops at the first match, so "MnuTDJJSD" gives "0401", never "050203".
    for (const MenuCode &entry : kMenuCodes) {
        if (handler == QLatin1String(entry.handler))
            return QLatin1String(entry.code);
    }
    return {};
}

QStringList handlers()
{
    QStringList result;
    for (const MenuCode &entry : kMenuCodes) {
        // Repeated handlers such as MnuRDJFK are kept only where first listed, so table order is
        // preserved.
        if (!result.contains(QLatin1String(entry.handler)))
            result.append(QLatin1String(entry.handler));
    }
    return result;
}

} // namespace MenuTable
