/*
 * Opens the reference window for a reference kind and hands back the chosen code, or one column of
 * the chosen row. Each entry point looks up the kind's RefKind and returns "" when the kind is
 * invalid or has neither a query nor an archive window. The window runs inside RunShowingErrors,
 * so database errors are reported to the user and yield "".
 */
#include "commonui/selectref.h"

#include "common/currency.h"
#include "common/refkinds.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "common/sessioncontext.h"
#include "platform/controls/kdrefwindow.h"

#include <QApplication>
#include <QRegularExpression>

namespace {

// Created for each call and gone afterwards, as the suite's window is.
QString showReference(const QString &archive, int option, const QString &query, const QString &captions,
                      const QString &startText, const QString &filter, const QVariantList &params,
                      bool boolOption, KdRecordsetPtr *rows)
{
    // Without a session database there is nothing to open, so the result is "".
    if (!gSession.oDB)
        return {};
    RefWindowResult result;
    // A failing database is told here, once for every field's reference.
    const bool shown = RunShowingErrors([&] {
        KdRefWindow window(*gSession.oDB, QApplication::activeWindow());
        window.Show(archive, option, query, captions, startText, filter, boolOption, result, params);
    });
    if (!shown)
        return {};
    // The chosen rows are moved out only when the caller asks for them.
    if (rows)
        *rows = std::move(result.rows);
    return result.code;
}

QString personFilter(const QString &condition)
{
    // The whole condition is lower-cased and every "where" is removed, so "WHERE a=1" becomes "
    // a=1".
    static const QRegularExpression where(QStringLiteral("where"));
    return condition.toLower().remove(where);
}

} // namespace

QString SelectRef(int kind)
{
    const RefKind k = GetRefKind(kind);
    if (!k.isValid() || (k.query.isEmpty() && !k.archiveWindow))
        return {};
    // A kind with an archive window opens by its archive alone; any other kind opens by its query
    // and captions.
    if (k.archiveWindow)
        return showReference(k.archive, 0, {}, {}, {}, {}, {}, true, nullptr);
    return showReference(k.archive, 0, k.query, k.captions, {}, {}, {}, false, nullptr);
}

QString SelectRefEx(int kind, const QString &startText, const QString &personCondition,
                    const QVariantList &personParams, int option, KdRecordsetPtr *rows, bool boolOption)
{
    const RefKind k = GetRefKind(kind);
    if (!k.isValid() || (k.query.isEmpty() && !k.archiveWindow))
        return {};
    QString filter = k.filter;
    QVariantList params;
    // Kind 10 replaces the kind's filter with the caller's person condition and values. Kind 18
    // uses the business-flow filter and the "ForeignCurrency" archive.
    if (kind == 10) {
        filter = personFilter(personCondition);
        params = personParams;
    } else if (kind == 18) {
        filter = GetOtherUsedFilter(SessionEngineContext());
    }
    const QString archive = kind == 18 ? QStringLiteral("ForeignCurrency") : k.archive;
    return showReference(archive, option, {}, {}, startText, filter, params, boolOption, rows);
}

QString SelectRefByPicker(int kind, int column, const QString &startValue)
{
    static const QList<int> kPicked{0, 1, 2, 3, 4, 5, 6, 9, 10, 13, 15, 16, 18};
    const RefKind k = GetRefKind(kind);
    // Another kind must not open the reference a previous call used.
    if (!kPicked.contains(kind) || !k.isValid() || !gSession.oDB)
        return {};
    RefWindowResult result;
    bool chosen = false;
    RunShowingErrors([&] {
        KdRefWindow window(*gSession.oDB, QApplication::activeWindow());
        chosen = k.archiveWindow ? window.Show(k.archive, 0, {}, {}, startValue, {}, true, result)
                                 : window.Show(k.archive, 0, k.query, k.captions, startValue, {}, false, result);
    });
    if (!chosen || !result.rows || result.rows->IsEOF())
        return {};
    // Both 0 and 1 take field 0, and 2 takes field 1.
    const int field = column <= 0 ? 0 : column - 1;
    if (field >= result.rows->FieldCount())
        return {};
    return result.rows->Value(field).toString();
}
