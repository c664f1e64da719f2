#pragma once

// A stored document of each kind for 1,000.00, and a card on it as the
// document card reads, holds and writes it: the second clerk of the tests
// whose two clerks work on one document.

#include "../common/testmoney.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "documents/documentkinds.h"
#include "documents/documentsave.h"
#include "documents/vouchermodeldocument.h"
#include "kit/kdbillno.h"
#include "kit/kddatabase.h"
#include "kit/vouchermodel.h"

#include <QDate>

inline const QString kStoredNumber = QStringLiteral("D1");

// Document "D1" of `type` for 1,000.00 in local currency, one line,
// unaudited, of counterparty "C01" (a vendor or a customer by the type).
inline void addStoredDocument(KdDatabase &db, const QString &type, const QDate &date = QDate(2026, 3, 5))
{
    const QVariant k = mv("1000");
    const bool ar = type.startsWith(u'R');
    switch (DocumentFamily(type)) {
    case DocFamily::Other:
        db.Execute(QStringLiteral(
                       "INSERT INTO Ap_Vouch (cLink, cVouchType, cVouchID, dVouchDate, cDwCode, cCode, cexch_name,"
                       " iExchRate, bD_C, iAmount_f, iAmount, iAmount_s, iRAmount_f, iRAmount, iRAmount_s, cFlag,"
                       " cOperator, bStartFlag) VALUES (?, ?, ?, ?, 'C01', '2202', '人民币', 1, ?, ?, ?, 0, ?, ?, 0,"
                       " ?, '张三', 0)"),
                   {type + kStoredNumber, type, kStoredNumber, date, ar ? 1 : 0, k, k, k, k,
                    ar ? QStringLiteral("AR") : QStringLiteral("AP")});
        db.Execute(QStringLiteral("INSERT INTO Ap_Vouchs (cLink, bD_C, cCode, cexch_name, iExchRate, iAmount_f,"
                                  " iAmount, cDwCode) VALUES (?, ?, '1405', '人民币', 1, ?, ?, 'C01')"),
                   {type + kStoredNumber, ar ? 0 : 1, k, k});
        break;
    case DocFamily::PurInvoice:
        db.Execute(QStringLiteral("INSERT INTO PurBillVouch (PBVID, cPBVBillType, cPBVCode, dPBVDate, cUnitCode, cVenCode,"
                                  " cexch_name, cExchRate, bNegative, iPBVTaxRate, cPBVMaker, bFirst)"
                                  " VALUES (7, ?, ?, ?, 'C01', 'C01', '人民币', 1, 0, 0, '张三', 0)"),
                   {type, kStoredNumber, date});
        db.Execute(QStringLiteral("INSERT INTO PurBillVouchs (ID, PBVID, cInvCode, iPBVQuantity, iOriCost, iOriMoney,"
                                  " iOriTaxPrice, iOriSum, iCost, iMoney, iTaxPrice, iSum, iTaxRate)"
                                  " VALUES (71, 7, 'I1', 1, ?, ?, 0, ?, ?, ?, 0, ?, 0)"),
                   {k, k, k, k, k, k});
        break;
    case DocFamily::SaleInvoice:
        db.Execute(QStringLiteral("INSERT INTO SaleBillVouch (SBVID, cVouchType, cSBVCode, dDate, cCusCode, cexch_name,"
                                  " iExchRate, bReturnFlag, iTaxRate, cMaker, cChecker, bFirst)"
                                  " VALUES (8, ?, ?, ?, 'C01', '人民币', 1, 0, 0, '张三', '张三', 0)"),
                   {type, kStoredNumber, date});
        db.Execute(QStringLiteral("INSERT INTO SaleBillVouchs (AutoID, SBVID, cInvCode, iQuantity, iUnitPrice,"
                                  " iTaxUnitPrice, iMoney, iTax, iSum, iNatUnitPrice, iNatMoney, iNatTax, iNatSum,"
                                  " iTaxRate) VALUES (81, 8, 'I1', 1, ?, ?, ?, 0, ?, ?, ?, 0, ?, 0)"),
                   {k, k, k, k, k, k, k});
        break;
    }
}

// A card on the stored document "D1", read as the document card reads it,
// its amounts of 1,000.00 ready to be typed over.
struct StoredDocumentCard
{
    StoredDocumentCard(EngineContext &ctx, const QString &type) : ctx(ctx)
    {
        const DocumentKind &kind = DocumentKindOf(type);
        card.cTypeCode = type;
        card.cVouchNo = kStoredNumber;
        model.SetDbConnection(ctx.db);
        model.SetTemplateName(kind.templateName);
        if (model.OpenTemplate() != 0)
            return;
        model.SetKeyField(kind.keyField);
        model.SetWhereClause(QStringLiteral("%1 = ? AND %2 = ?").arg(kind.numberColumn, kind.typeColumn),
                             {kStoredNumber, type});
        card.held = HoldVouch(ctx, type, idOf(ctx, kind, type));
        model.Refresh();
        card.cAutoID = model.ItemValue(kind.idKey());
    }

    // Takes the row lock for `word`; the card's watch of the rows, read as
    // it showed them, stays.
    bool hold(const QString &word = QStringLiteral("修改"))
    {
        return LockVouchID(ctx, card.cTypeCode, word, ctx.values().cUserName, GetStationName(), card.cAutoID);
    }
    void letGo() { UnLockVouchID(ctx, card.cTypeCode, card.cAutoID); }

    // Every amount and price of 1,000.00 becomes `amount`.
    void retype(const char *amount)
    {
        model.SetEditState(VoucherModel::Change);
        for (int i = 1; i <= model.ItemCount(); ++i) {
            const VoucherItemDef &def = model.ItemDefs(i);
            for (int line = def.body ? 1 : 0; line <= (def.body ? model.RowCount() : 0); ++line) {
                const QString text = def.body ? model.ItemValue(i, line) : model.ItemValue(i);
                if (Money::fromString(text) != m("1000"))
                    continue;
                def.body ? model.SetItemValue(i, line, QLatin1String(amount))
                         : model.SetItemValue(i, QLatin1String(amount));
            }
        }
    }
    // A new document copied from the shown one, numbered "D2" when the
    // number is typed (invoices) and drawn otherwise, as the card's Copy.
    void copyAsNew()
    {
        const DocumentKind &kind = DocumentKindOf(card.cTypeCode);
        model.AddNewVouch(3);
        for (const QString &key : {kind.idKey(), kind.numberKey(), kind.verifierKey()})
            model.SetItemValue(key, {});
        if (kind.family != DocFamily::Other)
            model.SetItemValue(kind.numberKey(), QStringLiteral("D2"));
        card.cAutoID.clear();
        card.held = {};
    }
    void redate(const QString &date)
    {
        if (model.EditState() == VoucherModel::Browse)
            model.SetEditState(VoucherModel::Change);
        model.SetItemValue(DocumentKindOf(card.cTypeCode).dateKey(), date);
    }

    bool save()
    {
        VoucherModelDocument doc(model);
        KdBillNo billNo(ctx.db);
        return SaveVouch(ctx, card, doc, billNo);
    }
    QString remove() { return DeleteHeldVouch(ctx, card.held, CardHeldTexts()); }

    EngineContext &ctx;
    VouchCard card;
    VoucherModel model;

private:
    static QVariant idOf(EngineContext &ctx, const DocumentKind &kind, const QString &type)
    {
        return ctx.db.Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 = ?")
                                 .arg(kind.idColumn, kind.headTable, kind.numberColumn, kind.typeColumn),
                             {kStoredNumber, type});
    }
};
