#pragma once

// A stored figure a window showed and worked an amount out on (a balance,
// a base). The posting that books the amount carries it and reads the
// figure again under its lock: the amount stands only while the stored
// figure is still the one shown.

#include "kit/money.h"

#include <QString>
#include <optional>

class ShownFigure
{
public:
    ShownFigure() = default;    // nothing shown: stands on nothing
    ShownFigure(Money shown) : m_shown(shown) {}    // NOLINT(google-explicit-constructor): a figure as read
    ShownFigure(std::optional<Money> shown) : m_shown(shown) {}    // NOLINT(google-explicit-constructor)

    bool isShown() const { return m_shown.has_value(); }
    void reset() { m_shown.reset(); }

    // Whether `stored`, read under the posting's lock, is the figure shown.
    bool stands(Money stored) const { return m_shown && *m_shown == stored; }

private:
    std::optional<Money> m_shown;
};

// The refusal of an amount whose figure moved since it was shown.
inline QString FigureMovedText(const QString &figure)
{
    return figure + QStringLiteral("已发生变化，请重新计算");
}

// The same for a document's open balance: "单据0000000001余额已发生变化，请重新计算".
inline QString DocBalanceMovedText(const QString &vouchId)
{
    return FigureMovedText(QStringLiteral("单据") + vouchId + QStringLiteral("余额"));
}
