#pragma once

#include "kit/money.h"

#include <QString>
#include <QVector>

struct EngineContext;

// Document type codes and processing codes: their kinds, voucher-making
// categories and voucher words, and the small per-document tests and
// writes that posting, undo and voucher making share.

// Kinds of GetVouchKind.
namespace VouchKind {
enum : int {
    Other = 0,
    SaleInvoice = 1,      // "26"-"29"
    PurInvoice = 2,       // "01"-"06"
    Receivable = 3,       // "R..."
    Payable = 4,          // "P..."
    Receipt = 5,          // "48"
    Payment = 6,          // "49"
    Note = 7              // "50", "51" and the note steps "9A"-"9E", "TP"
};
}

// The kind of a document type or processing code; reads nothing. Codes
// beginning with "R", then "P", win over every other family.
int GetVouchKind(const QString &code);

// The voucher-making category of a code: "AR" for sales invoices and for
// receivable and payable documents alike, "AP" for purchase invoices, "PJ"
// for notes, "" for receipts and payments, an operation's category
// ("HX", "HZ", "JT", "ZZ", "SY"), else the code itself.
QString GetZDType(const QString &code);

// The general-ledger voucher word of a category ("SA", "PU", "AR", "AP",
// "HZ", "ZZ", "HP", "SY", "HX", "PJ") or of a single code: the cSign of the
// first document-type row it selects (in code order), else the first
// voucher word of the ledger, else "".
QString GetPzSign(const EngineContext &ctx, const QString &value);

// The type class of a document type ("" when it has no row); every ledger
// row carries it as cVouchSType.
QString GetTypeClass(const EngineContext &ctx, const QString &type);

// Has the document been merged into another counterparty's account ("BZ")?
bool HasBZProc(const EngineContext &ctx, const QString &type, const QString &id);
// Has the document been part of a transfer or a red-blue offset?
bool HasTransferProc(const EngineContext &ctx, const QString &type, const QString &id);
// Is part of the receivable/payable document settled (remaining amount
// differs from its amount)? False for a document that does not exist.
bool HasVouchSettled(const EngineContext &ctx, const QString &type, const QString &id);

// The document id of the first ledger row (by row number) of one booking;
// "" when there is none.
QString GetProcVouchID(const EngineContext &ctx, const QString &procStyle, const QString &cancelNo);

// The subject of a receivable/payable document; "" when there is none.
QString GetVouchKmCode(const EngineContext &ctx, const QString &type, const QString &id);

// Deletes one document outright, lines with their head: receivable and
// payable documents ("R...", "P...") and receipts and payments ("48",
// "49"). False, with nothing deleted, for a receivable/payable document
// that does not exist and for any other type. One transaction, nested in
// the caller's; a database failure throws KdError and undoes all of it.
bool DeleteVouch(EngineContext &ctx, const QString &type, const QString &id);

// Adds the remaining amount of one deposit receipt ("48", a prepayment of
// the side, bound to the sales order) to the deposit of its sales order of
// the customer. 0 is added when no receipt matches. One transaction nested
// in the caller's: on any database failure nothing is changed and the
// result is false, with no message. The type is not used: the receipt type
// is fixed. Inside a caller's transaction a failure dooms that transaction
// too, so a half-done write-off can never be committed.
bool AddSOPrepay(EngineContext &ctx, const QString &type, const QString &id, const QString &customer,
                 const QString &order);

// The local-currency value of an original-currency amount, rounded to two
// decimals: multiplied by the rate when the currency's bCal is set, else
// divided by it; a rate of 0 gives 0. The local currency (or an empty name)
// converts at par. A currency the account does not keep gives 0 and *ok
// false; when the caller passes no `ok`, "非法的币名！" goes to the
// context's messages.
Money CalcNatMoney(EngineContext &ctx, Money amount, const QString &currency, double rate, bool *ok = nullptr);

// The original-currency value of a local amount, the inverse of
// CalcNatMoney without its rounding to two decimals: multiplied by the rate
// when the currency's bCal is not set, else divided by it; a rate of 0
// gives 0. The local currency (or an empty name) converts at par. A
// currency the account does not keep gives 0 and *ok false; without `ok`,
// "非法的币名！" goes to the context's messages.
Money CalcOrigMoney(EngineContext &ctx, Money amount, const QString &currency, double rate, bool *ok = nullptr);

// The rate between a local amount (`amount1`) and its original amount
// (`amount2`) as the currency states rates: amount1 / amount2 when its bCal
// is set, else amount2 / amount1; 0 when either is 0. An unknown currency
// as in CalcOrigMoney.
double CalcExchRate(EngineContext &ctx, Money amount1, Money amount2, const QString &currency, bool *ok = nullptr);

// One row of the voucher-making kind list: its caption and category.
struct ZDTypeRow
{
    QString caption;
    QString category;
};

// The voucher-making kinds of a side ("AR" the receivables list, any other
// flag the payables one), ten rows, the unused ones empty:
//   发票制单 PU/SA, 应付单制单 AP / 应收单制单 AR, 核销制单 HX, 票据处理制单 PJ,
//   汇兑损益制单 SY, 转账制单 ZZ, and on the receivables side 坏账处理制单 HZ.
QVector<ZDTypeRow> InitZDTypeList(const QString &sideFlag);
// The category of the first row of the side's list with this caption; "" when none.
QString GetZDTypeOfCaption(const QString &sideFlag, const QString &caption);

// Sets the voucher word of every document-type row a category selects
// ("SA", "PU", "AR", "AP", "HZ", "ZZ", "HP", "SY", "HX", "PJ", as
// GetPzSign reads them); an empty word stores Null. A single code is not a
// category: false, nothing written.
bool SetPzSign(EngineContext &ctx, const QString &category, const QString &word);

// The text of a general-ledger voucher word; "" when the word is not kept.
QString GetSignText(const EngineContext &ctx, const QString &word);

// The value of an account option by system and option id; "" when empty.
// An option the account does not keep is a set-up fault: "参数调用错！" goes
// to the context's messages and the result is "".
QString GetAccInfoValue(EngineContext &ctx, const QString &sysId, const QString &id);

// The document type the transfers' type row "ZZ" names as its class: "" when
// "ZZ" has no row or no class, or the class is not a type of its own.
QString GetZZTypeCode(const EngineContext &ctx);
