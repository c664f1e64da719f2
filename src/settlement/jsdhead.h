#pragma once

#include <QDate>
#include <QString>

// The largest amount a settlement's field takes: its local amount must
// still fit a money column.
inline constexpr double kMaxJsdAmount = 99999999999.99;

struct EngineContext;

// One rule for a settlement's rate, on the card and in payment selection:
// a finite number above zero, and an amount at that rate must come to a
// local amount inside the range, not to nothing.
inline const QString kJsdRateRefused = QStringLiteral("汇率必须大于零，请重新输入。");
inline const QString kJsdAmountOutOfRange = QStringLiteral("此金额已超出允许范围，请重新输入。");
// A settlement dated in a month the side has closed, whatever writes it.
inline const QString kJsdMonthClosed = QStringLiteral("结算日期所在月份已经结账，请重新输入结算日期。");
// "" when `text` is such a rate, else kJsdRateRefused.
QString JsdRateRefusal(const QString &text);
// "" when `value` in `currency` at `rate` fits, else kJsdAmountOutOfRange.
QString JsdLocalAmountRefusal(EngineContext &ctx, const QString &currency, double value, double rate);

// The refusal of a counterparty that is not in the side's archive.
QString JsdCounterpartyRefusal(const EngineContext &ctx);

// The header of a settlement (a payment "49" or a receipt "48") as its
// fields hold it: texts as typed, archive entries as "code  name".
struct JsdHead
{
    QString txtCust;
    QString txtJSDCode;
    QString txtDate;
    QString txtSStyle;
    QString txtCode;
    QString txtExchName;
    QString txtRate;
    QString txtAmount;
    QString txtNote;
    QString txtBankCode;
    QString txtDept;
    QString txtPsn;
    QString TxtItem;
    QString txtDigest;
    QString txtOrderNO;        // sales order of a receipt on the receivables side

    bool orderShown = false;   // the order field exists: receipts of the receivables side
    bool orderLocked = false;
    bool overOrder = false;    // the sales option bOverOrder

    QString cXmclass;          // item class of the settlement subject, "" for none
    bool itemLocked = false;   // the item field is locked (a locked item passes)
    int rateDecimals = 0;      // decimals of the rate field

    // The field of a control name (any case; a reference button names its
    // field: "cmdDate" is txtDate); null for a name that is no field.
    QString *field(const QString &control);
};

// The outcome of one check of a header field. A failure names the message
// (icon 48 unless said) and the field that takes the focus; the field's
// new text has already been written into the header.
struct JsdFieldCheck
{
    bool ok = true;
    QString message;
    int style = 48;
    QString focus;             // control name of the field at fault
    bool showButton = false;   // its reference button is shown
    bool refreshNumber = false; // a field the settlement number is built from passed

    static JsdFieldCheck pass() { return {}; }
    static JsdFieldCheck fail(const QString &field, const QString &message, bool showButton, int style = 48)
    {
        JsdFieldCheck c;
        c.ok = false;
        c.message = message;
        c.style = style;
        c.focus = field;
        c.showButton = showButton;
        return c;
    }
};

// The check of one header field by its control name (any case). An empty
// field passes when `allowEmpty`. A passing field is rewritten to its
// normal form ("code  name", "YYYY/MM/DD", "#,##0.00"); a refused one is
// cleared or replaced by its fallback. Names it does not know pass.
JsdFieldCheck CheckJsdHead(EngineContext &ctx, JsdHead &head, const QString &control, bool allowEmpty);

// The whole header before it is saved, stopping at the first failure:
// the field that has the focus, the date and the counterparty's stop date,
// settle style, subject, currency and their agreement, rate, amount,
// department, person, item, then note and bank account.
JsdFieldCheck CheckHeadBeforeSave(EngineContext &ctx, JsdHead &head, const QString &focusControl,
                                  const QString &cCurCust);
// The same without the card's demand for a note number and bank account:
// what a stored settlement must be, whoever writes it (payment selection
// pays without a bank account).
JsdFieldCheck CheckHeadFields(EngineContext &ctx, JsdHead &head, const QString &focusControl,
                              const QString &cCurCust);

// A settle style that requires a note (its flag bSSFlag) needs the note
// number and the bank account.
JsdFieldCheck CheckNoteAndBank(EngineContext &ctx, JsdHead &head);

// One column of the settle style found by code or name: column "0" its
// name, "1" its code, any other its note flag; "" when none.
QString GetSStyleValue(const EngineContext &ctx, const QString &c, const QString &column);

// Does the settle style require a note number and a bank account?
bool StyleNeedsNote(const EngineContext &ctx, const QString &styleText);

// Does the subject of this field text keep items?
bool HasItemAcc(const EngineContext &ctx, const QString &subjectText);

// The date of a header date text ("YYYY/MM/DD" or "yyyy-mm-dd"); invalid
// when it is none.
QDate JsdDate(const QString &text);

// The accounting period of a date: by the general ledger's calendar, else
// the month of a date in the session's year; 0 outside the year.
int JsdPeriod(const EngineContext &ctx, const QDate &date);
