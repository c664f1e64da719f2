#pragma once

#include "common/helddocument.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;
class VoucherWindow;

// What the voucher query narrows the module's vouchers by; empty means any.
struct VoucherQueryConditions
{
    int kindEntry = -1;             // VoucherKindCodes entry; -1 every kind
    QString cSign;                  // voucher word
    QString number1, number2;       // business numbers (process numbers of provisions)
    QDate date1, date2;             // voucher dates
    int voucherNo1 = 0, voucherNo2 = 0;     // 0: open
    QString cDwCode;
    QString cBill;                  // maker
};

// One voucher of the list.
struct VoucherListRow
{
    QDate dRegDate;
    QString typeName;               // of one operation; Several when they differ
    QString businessNo;             // of one operation; Several for a merged voucher
    QString cBill;
    QDate voucherDate;
    QString voucherNo;              // word "-" number as "0000"
    QString state;                  // "已记账", "已审核" or ""
    QString clue;                   // side, period, coutsign and voucher id, comma-separated
    QString voucherId() const;
    static inline const QString Several = QStringLiteral("多张");
};

// The vouchers this module made for the side and did not delete, in the
// order of their outside period, word and number; on the receivables side
// with every kind also the bad-debt provision vouchers.
QVector<VoucherListRow> LoadVoucherList(EngineContext &ctx, const VoucherQueryConditions &conditions);

// Why the voucher (by id and date) may not be changed or deleted; "" when
// it may. `action` is "修改" or "删除". The voucher's word, number and period
// come back for the lock.
struct GlVoucherHead
{
    bool found = false;
    int iPeriod = 0;
    QString cSign;
    int ino_id = 0;
};
GlVoucherHead ReadGlVoucherHead(EngineContext &ctx, const QString &voucherId, const QDate &date);
QString VoucherChangeRefusal(EngineContext &ctx, const QString &voucherId, const QDate &date, const QString &action);

// Opens a saved voucher in the voucher window to change it (see ModifyPz).
// A voucher that may not change (posted, audited, signed by the cashier, in
// a closed month, marked erroneous, or the year closed) is not opened: the
// reason is in the context's messages and the result false.
bool EditGlVoucher(EngineContext &ctx, const QString &voucherId, VoucherWindow &window);

// The year's last month closed: every voucher action is refused at once.
QString YearClosedRefusal(EngineContext &ctx, const QString &action);

// Deletes a voucher: its lines stay in the general ledger as voided and
// every link of the module's documents and ledger rows to it goes, in one
// transaction that checks VoucherChangeRefusal again first. False (nothing
// changed) with the refusal, or "凭证删除失败，请稍侯再试" when it failed,
// in the messages.
bool DeleteModuleVoucher(EngineContext &ctx, const QString &voucherId, const QDate &date);

// The general ledger's lock on one voucher while it is deleted or
// reversed; false when another session holds it (the reason in the
// messages).
bool LockGlVoucher(EngineContext &ctx, const GlVoucherHead &head, const QString &task);
void UnlockGlVoucher(EngineContext &ctx, const GlVoucherHead &head);

// A change's hold of a voucher under that lock, and what the change's save
// is told when the lock or the voucher's lines are no longer as the window
// read them.
HeldDocument GlVoucherHold(const GlVoucherHead &head);
const HeldDocument::Texts &GlVoucherTexts();

// The posted voucher a reversal reads; found is false when it is not posted.
GlVoucherHead ReadPostedVoucher(EngineContext &ctx, const QString &voucherId, const QDate &date);
