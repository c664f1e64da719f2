/*
 * Makes the document card's decisions from type codes, flags and edit state passed in, without
 * reading anything. It gives the title, whether a type may be entered, the enabled and hidden
 * toolbar buttons, refusal texts for changing or deleting a document made elsewhere, and a
 * posting's processing code.
 */
#include "documentsui/cardrules.h"

#include "documents/documentkinds.h"

namespace CardRules {

QString titleText(const QString &typeName, bool direction)
{
    return direction ? typeName : typeName + QStringLiteral("(负)");
}

bool mayEnter(const QString &type, bool puStarted, bool saStarted)
{
    // Codes compare upper-cased. Other-family types may always be entered, 01/02 only until
    // purchasing has started, 26/27 only until sales has started, and any other code never.
    const QString t = type.toUpper();
    if (DocumentFamily(t) == DocFamily::Other)
        return true;
    if (t == QLatin1String("01") || t == QLatin1String("02"))
        return !puStarted;
    if (t == QLatin1String("26") || t == QLatin1String("27"))
        return !saStarted;
    return false;
}

ToolbarState toolbarState(const ToolbarInput &in)
{
    const bool browsing = in.editState == 0;
    const bool editing = !browsing;
    ToolbarState s;
    auto &e = s.enabled;
    e[QStringLiteral("Add")] = browsing && in.mayEnter;
    e[QStringLiteral("Modify")] = browsing && in.hasDocuments && !in.audited && in.mayEnter;
    e[QStringLiteral("Sign")] = browsing && in.hasDocuments && !in.audited;
    e[QStringLiteral("Delete")] = e.value(QStringLiteral("Modify"));
    e[QStringLiteral("Print")] = browsing && in.hasDocuments;
    e[QStringLiteral("AddLine")] = editing && in.lineButtonsVisible;
    e[QStringLiteral("DelLine")] = editing && in.lineButtonsVisible;
    e[QStringLiteral("Save")] = editing;
    e[QStringLiteral("Cancel")] = editing;
    for (const char *key : {"Update", "First", "Previous", "Next", "Last"})
        e[QLatin1String(key)] = browsing;
    // When browsing with documents, Sign is off only for an audited document, so CancelSign is on
    // exactly then. Copy on an audited document also needs Add, which means the type must be
    // enterable.
    e[QStringLiteral("CancelSign")] = browsing && in.hasDocuments && !e.value(QStringLiteral("Sign"));
    e[QStringLiteral("Copy")] = e.value(QStringLiteral("Modify"))
                                || (e.value(QStringLiteral("CancelSign")) && e.value(QStringLiteral("Add")));
    e[QStringLiteral("Help")] = true;
    e[QStringLiteral("Quit")] = true;
    s.clearView = browsing && !in.hasDocuments;
    // Simple mode only hides buttons; the enabled values above stay as computed.
    if (in.simpleMode) {
        for (const char *key : {"Add", "Delete", "Modify", "S1", "Save", "Cancel", "AddLine", "DelLine", "S3", "Copy"})
            s.hidden.insert(QLatin1String(key));
    }
    return s;
}

namespace {

QString sideDocument(bool receivables)
{
    return receivables ? QStringLiteral("应收单") : QStringLiteral("应付单");
}

QString sourceWord(const QString &sourceType)
{
    if (sourceType == QLatin1String("ZZ"))
        return QStringLiteral("代垫费用生成的");
    if (sourceType == QLatin1String("50") || sourceType == QLatin1String("51"))
        return QStringLiteral("票据转出生成的");
    return QStringLiteral("其他系统生成的");
}

} // namespace

QString modifyRefusal(const QString &sourceType, bool receivables)
{
    const QString source = sourceType.trimmed();
    // A blank source or ZZ lets Modify go on, yet ZZ still refuses Delete below.
    if (source.isEmpty() || source == QLatin1String("ZZ"))
        return {};
    return sourceWord(source) + sideDocument(receivables) + QStringLiteral("不能修改！");
}

QString deleteRefusal(const QString &sourceType, bool receivables)
{
    const QString source = sourceType.trimmed();
    if (source.isEmpty())
        return {};
    return sourceWord(source) + sideDocument(receivables) + QStringLiteral("不能删除！");
}

QString voucherProcStyle(const QString &type, const QString &cancelNo)
{
    // A cancel number containing HX switches the code to XJ; otherwise the type itself is the
    // code.
    return cancelNo.contains(QLatin1String("HX")) ? QStringLiteral("XJ") : type;
}

} // namespace CardRules
