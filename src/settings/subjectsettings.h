#pragma once

// The subjects voucher making posts to, as the initial settings keep them:
// the basic subjects (Ap_InputCode, one row per setting number), the
// control subjects by vendor class, vendor or district (Ap_CtrlCode) and
// the product subjects by inventory class or inventory (Ap_InvCode). Each
// check gives the refusal's text, "" when the subject is accepted.

#include "kit/shownrows.h"
#include "settings/shownoptions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

struct EngineContext;

namespace SubjectSettingText {
inline const QString InputCodeEmpty = QStringLiteral("数据库异常，请更新");
inline const QString NoOption = QStringLiteral("账套参数设置了吗？");
}

// ---- basic subjects ----------------------------------------------------

// How a basic-subject field's subject is checked.
enum class BasicRule { ControlledLocal, ControlledForeign, Ordinary };

struct BasicField
{
    int field = -1;          // index of the field on the page
    QString cNum;            // setting number
    BasicRule rule = BasicRule::Ordinary;
    char group = 0;          // 'A' payable foreign, 'B' prepayment foreign, 0 none
};

// Every field of the page with its setting on the session's side.
QVector<BasicField> BasicFields(const EngineContext &ctx);
BasicField BasicFieldOf(const EngineContext &ctx, int field);
// Is the field on screen on the payables side (with separate tax `bJSFL`)?
bool BasicFieldShown(int field, bool separateTax);

// The stored subject of each field; false (nothing filled) when the table
// has no rows. `shown` gets the rows as read, which the writes compare.
bool LoadBasicSubjects(const EngineContext &ctx, QHash<int, QString> &codes, ShownRows &shown);

// Checks the text typed into `field` against the subjects the other fields
// hold on screen (`onScreen`, by field); fills *code with the subject's code.
QString CheckBasicSubject(const EngineContext &ctx, int field, const QString &text,
                          const QHash<int, QString> &onScreen, QString *code);
// Writes an accepted subject ("" empties the setting) when it is not the
// one `shown` read. Another user's change of the setting since then is
// refused, naming it by `caption`, and nothing is written; after a write
// `shown` holds the setting as written. Throws KdError.
QString WriteBasicSubject(const EngineContext &ctx, int field, const QString &code, ShownRows &shown,
                          const QString &caption);

// ---- control and product subjects --------------------------------------

// One row of a subject grid: the key, its name and the subjects by column
// (control: payable, prepayment, payable tax, prepayment tax; product:
// purchase, purchase tax) with their currencies.
struct SubjectRow
{
    QString key, name;
    QStringList codes;
    QStringList currencies;
};

struct SubjectPage
{
    int tag = 0;                 // 1 class, 2 counterparty or inventory, 3 district: the basis as stored
    QString refusal;             // the page is not filled: its message
    bool question = false;       // the refusal is asked as a question
    QStringList captions;        // the key's and the name's column
    QVector<SubjectRow> rows;
    ShownRows stored;            // the subject rows as read, which the writes compare
    ShownOptions options;        // the options the basis was read from, which the writes compare
};

SubjectPage LoadControlSubjects(const EngineContext &ctx);
SubjectPage LoadProductSubjects(const EngineContext &ctx);

// A typed subject of the control grid; fills *code and *currency (the
// subject's foreign currency, "" for the local one).
QString CheckControlSubject(const EngineContext &ctx, const QString &text, QString *code, QString *currency);
QString CheckProductSubject(const EngineContext &ctx, const QString &text, QString *code);

// Writes a row of the page's grid under its tag: updated when it exists,
// added otherwise. Empty subjects are Null, an empty currency the local
// one. A row another user changed (or added) since the page read it, or a
// basis changed since, is refused, naming it, and nothing is written; after
// a write the page's `stored` holds the row as written. Throws KdError.
QString WriteControlRow(const EngineContext &ctx, SubjectPage &page, const SubjectRow &row);
QString WriteProductRow(const EngineContext &ctx, SubjectPage &page, const SubjectRow &row);

// A leaf subject controlled by neither side, typed by its code or name, as
// the settlement-style and bad-debt subjects must be; fills *code.
QString CheckUncontrolledSubject(const EngineContext &ctx, const QString &text, QString *code);
