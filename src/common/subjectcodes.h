#pragma once

#include "kit/zzpubfun.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <array>

struct EngineContext;

// Account subjects of counterparties, products, settlement styles and the
// basic settings, with their search orders and fallbacks. A missing subject
// is never an error: the answer is "" and the caller decides. Database
// failures throw KdError.

// The basic subjects of the session's side, by setting number (cNum of
// Ap_InputCode), in twenty positions:
//   1 "01" cash discount        2 "02" exchange gain/loss   3 "03" note interest
//   4 "04" note fees            5 "06" bank acceptance notes
//   6 "07" commercial acceptance notes                      7 "08"
//   8-11 "31"-"34" control subjects  12-15 "41"-"44" prepayment subjects
//   16 "05" bad-debt entry      17 "11" (AR) / "21" (AP) sales income or purchase
//   18 "12" (AR) / "22" (AP) output or purchase tax        19 "13" (AR) sales returns
//   20 "49" currency-exchange difference
struct BasicSubjRec
{
    static constexpr int Count = 20;
    std::array<QString, Count> items;   // position p at index p - 1

    // Position 1-20 of a setting number on a side; 0 when the record has none.
    static int Position(const QString &cNum, bool receivables);
    // The subject of a setting number ("11" and "21" both read position 17).
    QString Setting(const QString &cNum) const;
};

// The product subjects of an inventory item: cInpCode1-3 of Ap_InvCode. The
// payables side uses the first two (purchase, purchase tax), the
// receivables side all three (sales income, output tax, sales returns).
struct InvSubjRec
{
    std::array<QString, 3> codes;
};

// The control subject of a counterparty for a currency (default the local
// currency) and side (default the session's): by the option iSetBasis from
// Ap_CtrlCode by counterparty (2), else by its class (1) or district,
// walking the key up one character at a time (class 0102 is tried as 0102,
// 010, 01, 0), then the basic subject of the currency (settings 31-34,
// 50-56).
QString GetCtrlCode(const EngineContext &ctx, const QString &dwCode, const QString &currency = {},
                    const QString &flag = {});
// The same for the prepayment subject (settings 41-44).
QString GetPreCode(const EngineContext &ctx, const QString &dwCode, const QString &currency = {},
                   const QString &flag = {});
// Of a vendor, whatever the side: the vendor archive's class or district
// and the payables column of the basic subjects; `flag` still selects the
// rows of Ap_CtrlCode.
QString GetApCtrlCode(const EngineContext &ctx, const QString &venCode, const QString &currency = {},
                      const QString &flag = {});
QString GetApPreCode(const EngineContext &ctx, const QString &venCode, const QString &currency = {},
                     const QString &flag = {});

// The product subjects of an inventory item on the session's side: by the
// option iSetProdBasis from Ap_InvCode by item (2) or by its class walked up
// (any other value), stopping as soon as the side's codes are all found;
// codes still empty from the basic subjects.
void GetInvSubjCodes(const EngineContext &ctx, const QString &invCode, InvSubjRec &rec);

// The subject of a settlement style for a currency (default the local
// currency) on the session's side; "" when none. No fallback.
QString GetSettleSubjCode(const EngineContext &ctx, const QString &style, const QString &currency = {});

// The bad-debt provision subject; "" when none.
QString GetBadDebtSubj(const EngineContext &ctx);

// The basic subject of a note type on the session's side: setting "06" for
// bank acceptance notes ("50"), "07" for any other type; "" when none.
QString GetNoteSubj(const EngineContext &ctx, const QString &noteType);

// Fills the basic subjects of the session's side; positions whose setting
// has no row keep what the record held.
void LoadInputCode(const EngineContext &ctx, BasicSubjRec &rec);

// The general ledger's subject of a code, always usable: an empty one for a
// code it does not know. A subject without a currency gets the local one.
ZzSubject GetKmObj(const EngineContext &ctx, const QString &code);

// The last month with posted ledger rows of a subject kept per counterparty
// (attribute 29) for one counterparty, 13 when there are none; for any other
// subject the last closed month of the side (the session's when none is
// recorded).
int GetMaxPostPeriod(const EngineContext &ctx, const QString &subject, const QString &dwCode);

// Class and district of counterparties, class of an inventory item; "" when
// not found.
QString GetVenClass(const EngineContext &ctx, const QString &venCode);
QString GetCusClass(const EngineContext &ctx, const QString &cusCode);
QString GetVenDistrict(const EngineContext &ctx, const QString &venCode);
QString GetCusDistrict(const EngineContext &ctx, const QString &cusCode);
QString GetInvClass(const EngineContext &ctx, const QString &invCode);

// The subject of a settlement document ("48", "49"): its origin letter
// ("A" entered, "C" made by a note; none when unknown) followed by its own
// subject (`prepay` false: its cCode, else its settlement style's) or its
// prepayment subject (cPreCode, else the default of its currency). The
// letter alone when there is no subject, "" when the document is not
// found. Of a pay-for-others settlement the split row of `dwCode` is read,
// never the parent. Fills `payer` for a note-made settlement, the item
// class and item when found, and `side` when it is given empty.
QString GetJsdCode(EngineContext &ctx, const QString &dwCode, const QString &type, const QString &id, bool prepay,
                   QString &payer, QString &itemClass, QString &itemCode, QString &side);
// The same from the settlement's row already read (its columns in lower
// case), for the side given; `itemClassOf` names a subject's item class.
QString JsdCodeOfRow(EngineContext &ctx, const QVariantMap &row, bool prepay, QString &payer, QString &itemClass,
                     QString &itemCode, const QString &side, const std::function<QString(const QString &)> &itemClassOf);

// The item class a subject keeps item accounting under; "" when none.
QString SubjItemClass(const EngineContext &ctx, const QString &code);
