#pragma once

#include "kit/money.h"

#include <QDate>
#include <QHash>
#include <QString>

struct EngineContext;

// Lookups in the base archives (counterparties, classes, districts,
// departments, persons, inventories, items, settlement styles, payment
// terms, currencies, summaries, banks) and in a few tables of the module.
// Every argument is bound as a value, so a quote typed in a field is
// searched for as text. Not finding anything is never an error: each
// lookup returns its default. A database failure reaches the caller as
// KdError, never as a value not found.
//
// Where a text may match one row by its code and another by its name, the
// row matched by its code wins; between equal matches the lowest code.
//
// The side flag of the context chooses the counterparty archive: Customer
// on the receivables side ("AR"), Vendor on every other side.

// ---- records -------------------------------------------------------------
struct DwInfo
{
    QString cDwCode;
    QString cDwName;
    QString cDwAbbName;
    QString cDwCCode;       // class
    QString cDwDCode;       // district
    QString cDwBank;
    QString cDwAccount;
    double iDwDisRate = 0;  // discount rate
    QString cDwCreGrade;    // credit grade
    Money iDwCreLine;       // credit line
    int iDwCreDate = 0;     // credit days
    QString cDwPayCond;     // payment terms code
    QString cDwHeadCode;    // head-office code
};

struct InvInfo
{
    QString cInvCode;
    QString cInvName;
    QString cInvCCode;
    QString cInvM_Unit;
    QString cInvA_Unit;
    double iInvExchRate = 0;   // unit conversion rate
    int iTaxRate = 0;
    QString cInvStd;           // size and model (规格)
    QString cInpCode1;         // the item's own subjects (Ap_InvCode)
    QString cInpCode2;
    QString cInpCode3;
};

struct DepInfo
{
    QString cDepCode;
    QString cDepName;
    QString iDepGrade;         // the grade as text
    bool bDepEnd = false;
};

struct DwCredit
{
    QString cGrade;
    Money iLine;
    int iDays = 0;
};

// ---- code or name --------------------------------------------------------
// The row whose code or name equals `text`: mode 0 gives the name, any
// other mode the code; "" when nothing matches. Department, district and
// person give "" in every mode when the name is null.
QString GetDepName(const EngineContext &ctx, const QString &text, int mode);
QString GetDistrictName(const EngineContext &ctx, const QString &text, int mode);
QString GetPersonName(const EngineContext &ctx, const QString &text, int mode);
QString GetCusClassName(const EngineContext &ctx, const QString &text, int mode);
QString GetVenClassName(const EngineContext &ctx, const QString &text, int mode);
QString GetItemClassName(const EngineContext &ctx, const QString &text, int mode);
QString GetInvClassName(const EngineContext &ctx, const QString &text, int mode);
// Also matches the auxiliary code cInvAddCode.
QString GetInvName(const EngineContext &ctx, const QString &text, int mode);
QString GetSSName(const EngineContext &ctx, const QString &text, int mode);
QString GetPayName(const EngineContext &ctx, const QString &text, int mode);          // text trimmed
// The code part of a combo text ("USD  美元"); only the currencies the
// business flow owns (iOtherused -1) while the side's flow is on.
QString GetExchName(const EngineContext &ctx, const QString &text, int mode);

// A counterparty by code, name (an empty name never matches) or
// abbreviation: mode 0 the name, or the abbreviation when the name is
// empty; mode 1 the code; mode 2 the abbreviation; "" otherwise.
QString GetCusName(const EngineContext &ctx, const QString &text, int mode);
QString GetVenName(const EngineContext &ctx, const QString &text, int mode);
QString GetDwNameEx(const EngineContext &ctx, const QString &text, int mode);        // by side
// GetDwNameEx with mode - 1: without a mode the name, 2 the code, 3 the abbreviation.
QString GetDwName(const EngineContext &ctx, const QString &code, int mode = 1);
QString GetDwClassName(const EngineContext &ctx, const QString &text, int mode);     // by side
// The code of a counterparty by name or abbreviation.
QString GetCusCodeByName(const EngineContext &ctx, const QString &name);
QString GetVenCodeByName(const EngineContext &ctx, const QString &name);

// The name of a code by kind: 0 counterparty, 1 counterparty class,
// 2 district, 3 department, 4 person, 5 inventory, 6 inventory class; ""
// for another kind.
QString GetNameByKind(const EngineContext &ctx, const QString &code, int kind);

// ---- one way -------------------------------------------------------------
QString GetDepNameByCode(const EngineContext &ctx, const QString &code);
QString GetDepCodeByName(const EngineContext &ctx, const QString &name);
QString GetInvCodeByName(const EngineContext &ctx, const QString &name);
QString GetInvNameByCode(const EngineContext &ctx, const QString &code);
QString GetPersonNameByCode(const EngineContext &ctx, const QString &code);
QString GetSSCodeByName(const EngineContext &ctx, const QString &name);    // trimmed
QString GetSSNameByCode(const EngineContext &ctx, const QString &code);    // trimmed
QString GetPayCodeByName(const EngineContext &ctx, const QString &name);   // trimmed
QString GetPayNameByCode(const EngineContext &ctx, const QString &code);   // trimmed

// The names of one kind of code by one of the lookups above, each read
// once: a long list asks once per code, not per row, and a code shows its
// own name. Codes compare without regard to case, as in the database.
class CodeNames
{
public:
    using Lookup = QString (*)(const EngineContext &, const QString &);
    CodeNames(const EngineContext &ctx, Lookup lookup) : m_ctx(ctx), m_lookup(lookup) {}

    QString of(const QString &code);

private:
    const EngineContext &m_ctx;
    Lookup m_lookup;
    QHash<QString, QString> m_names;
};
QString GetBankName(const EngineContext &ctx, const QString &code);
QString GetBankCode(const EngineContext &ctx, const QString &name);
QString GetSubjName(const EngineContext &ctx, const QString &code);
// The customer's (vendor's) name by code or abbreviation.
QString GetCusNameByCodeOrAbb(const EngineContext &ctx, const QString &text);
QString GetVenNameByCodeOrAbb(const EngineContext &ctx, const QString &text);
bool IsSSEnd(const EngineContext &ctx, const QString &code);     // true when not found
bool IsDepEnd(const EngineContext &ctx, const QString &code);    // false when not found
// The summary text by id or text; the argument itself when none matches.
QString GetDigestText(const EngineContext &ctx, const QString &text);
// The general-ledger voucher class sign of a class text.
QString GetPzSignByText(const EngineContext &ctx, const QString &text);

// Document types of the side (Ap_VouchType.cFlag holds the side letter).
QString GetVouchTypeCode(const EngineContext &ctx, const QString &name);   // trimmed
QString GetVouchTypeClass(const EngineContext &ctx, const QString &text);  // by code or name, trimmed
// By code or name: column 0 the name, any other the code. The side letter
// ("P" or "R") defaults to the session's; "9E" is always looked up on the
// receivables side; another letter counts as the default.
QString GetVouchTypeName(const EngineContext &ctx, const QString &text, int column,
                         const QString &sideLetter = {});

// ---- dates, days and amounts ---------------------------------------------
// The date plus the credit days of the payment terms; the date itself when
// the terms are not found.
QDate GetExpireDate(const EngineContext &ctx, const QDate &date, const QString &payCode);
int GetPayCondDays(const EngineContext &ctx, const QString &payCode);       // trimmed; 0 when none
// The credit days as text, "" when the terms are not found.
QString GetPayCreDays(const EngineContext &ctx, const QString &payCode);    // trimmed
// Credit days of the counterparty's payment terms; 0 when anything is missing.
int GetVenCreDays(const EngineContext &ctx, const QString &vendor);
int GetCusCreDays(const EngineContext &ctx, const QString &customer);
QDate GetVenDueDate(const EngineContext &ctx, const QString &vendor, const QDate &date);
QDate GetCusDueDate(const EngineContext &ctx, const QString &customer, const QDate &date);
Money GetCusCreLine(const EngineContext &ctx, const QString &customer);
// Date of the customer's latest sales invoice; invalid when there is none.
QDate GetLastSaleDate(const EngineContext &ctx, const QString &customer);
// Local total of the lines of the customer's invoices of that latest day.
Money GetLastSaleSum(const EngineContext &ctx, const QString &customer);
// The counterparty's ledger balance on the session's side (debits less
// credits of its rows that are not notes' own, iFlag below 3); every
// counterparty's when `code` is empty; 0 when there are none.
Money GetDwBalance(const EngineContext &ctx, const QString &code = {});
// Date of the counterparty's latest receipt on the session's side; invalid
// when there is none.
QDate GetLastRecvDate(const EngineContext &ctx, const QString &code);
// Total of the counterparty's receipts of that latest day, unless the day
// lies before the start month; 0 when there are none.
Money GetLastRecvAmount(const EngineContext &ctx, const QString &code);
// Stop dates: 9999-12-31 when none is kept, an invalid date when the item
// (counterparty) is not found. An empty counterparty code gives 9999-12-31.
QDate GetInvEndDate(const EngineContext &ctx, const QString &inventory);
QDate GetDwEndDate(const EngineContext &ctx, const QString &code, const QString &side = {});
QDate OpenEndDate();   // 9999-12-31

// ---- documents -----------------------------------------------------------
// Internal id of a sales invoice ("26"-"29"), purchase invoice ("01"-"06")
// or other document ("R0"-"R9", "P0"-"P9"); 0 when none or another type.
qint64 GetVouchAutoID(const EngineContext &ctx, const QString &type, const QString &number);
// The source document type of an other receivable/payable document.
QString GetCoVouchType(const EngineContext &ctx, const QString &type, const QString &number);
// True for an opening invoice of the side's own kind.
bool IsOpeningInvoice(const EngineContext &ctx, const QString &type, const QString &number);
// True when the ledger holds a later operation on the document (anything
// but its own posting and the cash settlement at audit).
bool IsVouchProcessed(const EngineContext &ctx, const QString &type, const QString &number);
// Asked for each open item before the exchange gain/loss takes its balance.
bool CheckHdsyItem(const QString &type, const QString &number, const QString &dw, const QDate &date);
// Default unit price of an invoice line: the price (cost on the
// receivables side); 0 when unknown.
Money GetInvRefPrice(const EngineContext &ctx, const QString &inventory);

// ---- records -------------------------------------------------------------
// Fill the record when the row exists (true) and leave it alone otherwise.
bool GetCusInfo(const EngineContext &ctx, const QString &code, DwInfo &info);
bool GetVenInfo(const EngineContext &ctx, const QString &code, DwInfo &info);
// As GetVenInfo, but a null column leaves its field as the caller set it.
bool GetVenInfo2(const EngineContext &ctx, const QString &code, DwInfo &info);
// The item and, when the side keeps them, its own three subject codes.
bool GetInvInfo(const EngineContext &ctx, const QString &code, InvInfo &info);
bool GetDepInfo(const EngineContext &ctx, const QString &code, DepInfo &info);
// Credit data of the side's counterparty; empty when not found.
DwCredit GetDwCredit(const EngineContext &ctx, const QString &code);
// The vendor's credit data, the grade from cVenCreGrade.
DwCredit GetVenCredit(const EngineContext &ctx, const QString &code);
// The counterparty's default department and person; both "" and false
// when it is not found.
bool GetDwDeptPerson(const EngineContext &ctx, const QString &code, QString &department, QString &person);

// A project item of a class by name: mode 0 the code, 1 the name, any
// other ""; class "ch" means inventories, found by name and `code`
// together (an empty code finds nothing). A blank name gives "", and with
// `complain` the message "项目非法！".
QString GetItemByName(EngineContext &ctx, const QString &itemClass, const QString &name, int mode = 1,
                      bool complain = false, const QString &code = {});
