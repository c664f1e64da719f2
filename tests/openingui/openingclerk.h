#pragma once

// Another clerk's change of a stored opening document, made in his own
// session as the opening card makes it: loaded, locked by 修改, the fields
// set, saved with its opening rows, let go.

#include "../documentsui/otherclerk.h"
#include "common/vouchlocks.h"
#include "kit/kdbillno.h"
#include "kit/vouchermodel.h"
#include "opening/openingkinds.h"
#include "opening/openingsave.h"

#include <QTest>

inline void otherClerkChangesOpening(OtherClerk &other, const QString &type, const QString &number,
                                     const QList<std::pair<QString, QString>> &values)
{
    EngineContext &b = other.ctx();
    const OpeningKind kind = OpeningKindOf(type);
    VoucherModel m;
    m.SetDbConnection(other.session.account);
    m.SetTemplateName(kind.templateName);
    QCOMPARE(m.OpenTemplate(), 0);
    const OpeningWhere where = OpeningDocumentSet(type, true, b.values().cFlag, number);
    m.SetWhereClause(where.where, where.params);
    m.SetKeyField(kind.keyColumn);
    QVERIFY(m.LoadByKey(OpeningDocumentKey(b, type, number)));
    OpeningCard c;
    c.cTypeCode = type;
    c.cOldCode = number;
    c.held = WatchShownOpening(b, c, m);
    QCOMPARE(LockBeginVouch(b, c, m, QStringLiteral("修改"), c.held), OpeningHold::Held);
    m.SetEditState(VoucherModel::Change);
    for (const auto &[key, value] : values)
        m.SetItemValue(key, value);
    KdBillNo billNo(other.session.account);
    QVERIFY2(SaveBeginVouch(b, c, m, billNo, LedgerOpeningPosting()), qPrintable(b.messages.lastText()));
    UnLockVouchID(b, type, c.held.id());
}

// An other document's amounts and balance, as another clerk changes them.
inline QList<std::pair<QString, QString>> otherDocumentAmount(const QString &amount)
{
    return {{QStringLiteral("iAmount_fT"), amount}, {QStringLiteral("iAmountT"), amount},
            {QStringLiteral("iRAmount_fT"), amount}, {QStringLiteral("iRAmountT"), amount}};
}
