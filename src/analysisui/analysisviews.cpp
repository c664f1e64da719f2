/*
 * Looks up an operator through the login object, and opens a document of the current side
 * read-only by its type code.
 */
#include "analysisui/analysisviews.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "platform/kdlogin.h"
#include "queriesui/documentviewer.h"

#include <QRegularExpression>

namespace Analysis {

// Asks Operate once for the count, then again with that many four-field rows to fill. No login,
// another mode, a failure or a zero count gives an empty string.
QString GetOperatorText(const QString &text, int mode)
{
    if (!goLogin || (mode != 0 && mode != 1))
        return {};
    QVariant count = 0;
    if (!goLogin->Operate(120, count) || count.toInt() <= 0)
        return {};
    QVariant rows = QVariantList(count.toInt(), QVariant(QVariantList(4)));
    if (!goLogin->Operate(120, rows))
        return {};
    QString found;
    for (const QVariant &row : rows.toList()) {
        const QVariantList fields = row.toList();
        const QString id = fields.value(0).toString(), name = fields.value(1).toString();
        if (id == text || name == text)
            found = mode == 0 ? name : id;
    }
    return found;
}

bool ShowDocumentView(QWidget *parent, EngineContext &ctx, const QString &type, const QString &number, const QString &dwCode)
{
    const bool ar = ctx.isReceivables();
    static const QRegularExpression payables(QStringLiteral("^(0[1-6]|P[0-9])$"));
    static const QRegularExpression receivables(QStringLiteral("^(2[6-9]|R[0-9])$"));
    // On the receivables side, type 03 returns true at once, 27 opens the document, and 48 opens
    // it with the counterparty code. The result is also true when nothing is shown.
    if ((ar ? payables : receivables).match(type).hasMatch())
        return true;
    const bool document = (ar ? receivables : payables).match(type).hasMatch();
    const bool settlement = type == QLatin1String("48") || type == QLatin1String("49");
    if (!document && !settlement)
        return false;
    return !ShowVouchDocument(parent, ctx, ctx.values().cFlag, type, number, settlement ? dwCode : QString());
}

} // namespace Analysis
