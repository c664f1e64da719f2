#pragma once

#include "kit/kddatabase.h"

#include <QHash>
#include <QString>

// The suite's document-numbering service. Each numbering card (a key such
// as "PP" payments, "R0" other receivable documents) has a rule in the
// account's table NumberRule; a card without a row numbers with the
// default rule: mode 2, ten-digit serial numbers, number field "cVouchID".
//
// A number is the rule's prefix, then the value of one numbering element
// (cElement, e.g. "dep"), then a date element (cDateElement, "vdate" or
// "rdate") in the format cDateFormat (e.g. "yyyyMM"), then the serial of
// iSerialLen digits. Serials run per card and per leading part
// (NumberSerial); the numbers a document was saved with are recorded per
// card (NumberUsed), whose key makes every number unique for its card
// between all sessions.
//
// Numbering modes: 1 the user types the number (the service proposes none
// by itself; GetNextNumber gives the next one), 2 the service proposes and
// the user may change it, 3 the service numbers and the field stays locked.
namespace NumMode {
enum : int { Manual = 1, Changeable = 2, Automatic = 3 };
}

// The refusal of a number that another document already holds.
QString UsedNumberText(const QString &number);
// What a clerk is told when a new document was saved under another number
// than the one its card showed, which was taken meanwhile; "" when the two
// agree or none was shown.
QString RenumberedText(const QString &shown, const QString &saved);

// The number field of a document control, as numbering needs it. The
// document control implements it.
class VouchNumberControl
{
public:
    virtual ~VouchNumberControl() = default;
    // 0 browsing, 1 changing a stored document, 2 adding a new one.
    virtual int EditState() const = 0;
    virtual QString ItemText(const QString &field) const = 0;
    virtual void SetItemText(const QString &field, const QString &text) = 0;
    virtual void SetItemLocked(const QString &field, bool locked) = 0;
    // A numbering element ("dep", "vdate", ...) taken from the document's
    // header; "" when the document has none (then SetElement's value holds).
    virtual QString ElementValue(const QString &element) const
    {
        Q_UNUSED(element)
        return {};
    }
};

// The numbering service on one database. Calls without a card work on the
// card last named to GetNumMode, PreviewNumber, GetNumber or NumberField.
// Failures of the database throw KdError; a number that cannot be given is
// "" with ErrText() saying why.
class KdBillNoDb
{
public:
    explicit KdBillNoDb(const KdDatabase &db);

    QString NumberField(const QString &card);
    int GetNumMode(const QString &card);
    void SetElement(const QString &name, const QString &value);

    // The number the card would give next, without taking it; "" in mode 1.
    QString PreviewNumber(const QString &card, int flag = 0);
    QString GetNumber(const QString &card);
    QString GetNumber();
    // True when `number` is free for the card; with `record` it is taken for
    // good at the same time (atomically: of two sessions confirming one
    // number only one succeeds; the other gets false and draws another).
    // An empty number records nothing and gives true.
    bool CheckNumber(const QString &card, const QString &number, bool record);
    bool CheckNumber(const QString &number, bool record);
    // Whether a stored document saved under `kept` may be saved under
    // `number`: its own number always; another only where the rule lets the
    // user type (modes 1 and 2) and nobody holds it, taken for good with
    // `record`. False with ErrText saying why.
    bool ChangeNumber(const QString &card, const QString &kept, const QString &number, bool record);
    // With `record` draws the next number and takes it (unique between
    // sessions, also in mode 1); without, the same as PreviewNumber in
    // modes 2 and 3.
    QString GetNextNumber(const QString &card, bool record);
    QString GetNextNumber(bool record);
    QString ErrText() const { return m_errText; }

private:
    friend class KdBillNo;
    struct Rule;
    Rule ruleOf(const QString &card);
    QString seedOf(const Rule &rule, const QHash<QString, QString> &elements);
    QString candidate(const Rule &rule, const QString &card, const QHash<QString, QString> &elements);
    QString proposal(const QString &card, const QHash<QString, QString> &elements);
    QString numberOf(const Rule &rule, const QString &seed, qint64 serial);
    bool isUsed(const QString &card, const QString &number);
    void raiseSerial(const Rule &rule, const QString &card, const QString &number);

    KdDatabase m_db;
    QString m_card;
    QHash<QString, QString> m_elements;
    QString m_errText;
};

// The numbering service of a document card: works on the database given to
// each call, or the one it was made with.
class KdBillNo
{
public:
    explicit KdBillNo(const KdDatabase &defaultDb);

    QString NumberField(const QString &card);
    int GetNumMode(const QString &card, KdDatabase *db = nullptr);
    void SetElement(const QString &name, const QString &value);
    QString PreviewNumber(const QString &card, int flag, KdDatabase *db = nullptr);
    QString GetNumber(const QString &card, KdDatabase *db = nullptr);
    // The number for the control's document: the field's own text while a
    // stored document is changed, in mode 1, and in mode 2 once the user has
    // typed over the proposal; else the card's next number from the
    // elements (the control's header first, then SetElement's).
    QString GetNumberFromVouch(const QString &card, const VouchNumberControl &control, KdDatabase *db = nullptr);
    bool CheckNumber(const QString &card, const QString &number, bool record, KdDatabase *db = nullptr);
    QString GetNextNumber(const QString &card, bool record, KdDatabase *db = nullptr);
    // Whether `number` is the one the service last proposed for the card,
    // not one the user typed: a proposal taken by someone else meanwhile is
    // drawn again, a typed number is refused.
    bool IsProposal(const QString &card, const QString &number) const;
    // A stored document of the card is about to be changed under `number`:
    // while it is, GetNumberFromVouch keeps that number unless the user types
    // another. Returns the number.
    QString PrepareEdit(const QString &card, const QString &number);
    // PrepareEdit with the number in the control's number field.
    QString EditNumber(const QString &card, const VouchNumberControl &control);
    bool ChangeNumber(const QString &card, const QString &kept, const QString &number, bool record,
                      KdDatabase *db = nullptr);
    QString ErrText() const { return m_errText; }

private:
    KdBillNoDb serviceOn(KdDatabase *db) const;
    void keepError(const KdBillNoDb &service) { m_errText = service.ErrText(); }

    KdDatabase m_db;
    QHash<QString, QString> m_elements;
    QHash<QString, QString> m_proposed;   // last number proposed per card
    QHash<QString, QString> m_editing;    // number of the stored document being changed, per card
    QString m_errText;
};
