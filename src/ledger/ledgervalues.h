#pragma once

// What the posting files bind and refuse alike.

#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "kit/money.h"

#include <QSet>
#include <QString>
#include <QVariant>

namespace LedgerValues {

inline QVariant money(Money m) { return QVariant::fromValue(m); }
inline QVariant money2(Money m) { return QVariant::fromValue(m.rounded(2)); }
inline QVariant textOrNull(const QString &text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// The side a row books on: its own flag, else the session's.
inline QString sideOf(const EngineContext &ctx, const QString &flag)
{
    return flag.isEmpty() ? ctx.values().cFlag : flag;
}

// A refusal shown as a stop message; false for the caller to return.
inline bool fail(EngineContext &ctx, const QString &text)
{
    ctx.messages.add(text, MsgStyle::Stop);
    return false;
}

// An amount asked in both currencies that is not 0 but rounds to nothing:
// booked, it would leave no row (0 itself asks for a whole document).
inline bool belowCent(Money amount, Money amount_f)
{
    return !(amount.isZero() && amount_f.isZero()) && amount.rounded(2).isZero() && amount_f.rounded(2).isZero();
}

// The documents and lines one operation names, so that one named twice is
// refused: used twice, it would be cut beyond what it holds open. A line is
// named again by itself or by its whole document. Codes compare without
// case, as the database compares them.
class NamedItems
{
public:
    // False when the document (`line` "") or the line was named already.
    bool add(const QString &type, const QString &id, const QString &line = {})
    {
        const QString doc = type.toUpper() + QLatin1Char('\t') + id.toUpper();
        if (m_whole.contains(doc))
            return false;
        if (line.isEmpty()) {
            if (m_withLines.contains(doc))
                return false;
            m_whole.insert(doc);
            return true;
        }
        const QString key = doc + QLatin1Char('\t') + line.toUpper();
        if (m_lines.contains(key))
            return false;
        m_lines.insert(key);
        m_withLines.insert(doc);
        return true;
    }

    // The key of a line by its code and id; "" (the whole document) without a code.
    static QString line(const QString &code, qint64 id)
    {
        return code.isEmpty() ? QString() : code + QLatin1Char('\t') + QString::number(id);
    }

private:
    QSet<QString> m_whole, m_withLines, m_lines;
};

} // namespace LedgerValues
