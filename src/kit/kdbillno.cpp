/*
 * Hands out bill numbers per card. Each number is a seed (the rule's prefix, an element value and
 * a formatted date) followed by a zero-padded serial. KdBillNoDb reads the card's rule from
 * NumberRule on every call, keeps the last serial per card and seed in NumberSerial, and records
 * taken numbers in NumberUsed. Previews only search for a free serial, while calls with record set
 * write to the database to claim a number. KdBillNo builds a new KdBillNoDb for each call, on the
 * given or the default database, and keeps per card the last proposed number and the number held
 * during an edit.
 */
#include "kit/kdbillno.h"

#include "kit/kderror.h"
#include "kit/typeddate.h"

#include <QDate>

namespace {

// Numbers passed over because someone typed them, before giving up.
constexpr int kMaxSkips = 1000;
// Draws that may meet typed numbers, before giving up.
constexpr int kMaxDraws = 100;

// True only for a non-empty text of ASCII digits, so "" and "12a" give false and raiseSerial never
// takes an empty tail as a serial.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

QString UsedNumberText(const QString &number)
{
    return QStringLiteral("单据号“%1”已经使用。").arg(number);
}

QString RenumberedText(const QString &shown, const QString &saved)
{
    // Returns empty when nothing was shown or when both numbers match after trimming. For example,
    // shown " A01 " and saved "A01" give empty, so the caller has nothing to report.
    if (shown.trimmed().isEmpty() || shown.trimmed() == saved.trimmed())
        return {};
    return QStringLiteral("单据号“%1”已被他人使用，本单据已保存为“%2”。").arg(shown.trimmed(), saved.trimmed());
}

// These defaults hold when the card has no NumberRule row: mode Changeable, field cVouchID, no
// prefix, element or date, and a serial width of 10.
struct KdBillNoDb::Rule
{
    int mode = NumMode::Changeable;
    QString numberField = QStringLiteral("cVouchID");
    QString prefix;
    QString element;
    QString dateElement;
    QString dateFormat;
    int serialLength = 10;
};

KdBillNoDb::KdBillNoDb(const KdDatabase &db) : m_db(db) {}

KdBillNoDb::Rule KdBillNoDb::ruleOf(const QString &card)
{
    // The card is kept in m_card for the card-less overloads of GetNumber, CheckNumber and
    // GetNextNumber, so a call that takes a card must come first.
    m_card = card;
    Rule rule;
    const KdRecordsetPtr rs = m_db.OpenRecordset(QStringLiteral("SELECT * FROM NumberRule WHERE cCardNum = ?"), {card});
    if (rs->IsEOF())
        return rule;
    // A stored mode outside the Manual to Automatic range keeps the default Changeable.
    if (const int mode = rs->Int(QStringLiteral("iNumMode")); mode >= NumMode::Manual && mode <= NumMode::Automatic)
        rule.mode = mode;
    if (const QString field = rs->Text(QStringLiteral("cNumberField")).trimmed(); !field.isEmpty())
        rule.numberField = field;
    rule.prefix = rs->Text(QStringLiteral("cPrefix"));
    // Element names are lower-cased to match the keys that SetElement stores.
    rule.element = rs->Text(QStringLiteral("cElement")).trimmed().toLower();
    rule.dateElement = rs->Text(QStringLiteral("cDateElement")).trimmed().toLower();
    rule.dateFormat = rs->Text(QStringLiteral("cDateFormat")).trimmed();
    // A width of zero or less keeps 10. Larger widths are capped at 18 digits, which stays inside
    // qint64.
    if (const int length = rs->Int(QStringLiteral("iSerialLen")); length > 0)
        rule.serialLength = qMin(length, 18);
    return rule;
}

// Everything in front of the serial; a null text when an element it needs
// is missing.
QString KdBillNoDb::seedOf(const Rule &rule, const QHash<QString, QString> &elements)
{
    QString seed = rule.prefix;
    // A missing plain element adds nothing. Only a date that cannot be read makes the seed null.
    if (!rule.element.isEmpty())
        seed += elements.value(rule.element).trimmed();
    if (!rule.dateElement.isEmpty() && !rule.dateFormat.isEmpty()) {
        const QDate date = ReadTypedDate(elements.value(rule.dateElement));
        if (!date.isValid()) {
            m_errText = QStringLiteral("编号所需的日期“%1”无效。").arg(elements.value(rule.dateElement));
            return {};
        }
        seed += date.toString(rule.dateFormat);
    }
    // A rule with no prefix, element or date would leave the seed null, which callers read as
    // failure. The empty literal keeps that case apart from an error.
    return seed.isNull() ? QStringLiteral("") : seed;
}

QString KdBillNoDb::numberOf(const Rule &rule, const QString &seed, qint64 serial)
{
    const QString digits = QString::number(serial);
    // With width 4 and seed "AB", serial 37 gives "AB0037". Serial 12345 has five digits, so the
    // call sets the exhausted message and returns null.
    if (digits.size() > rule.serialLength) {
        m_errText = QStringLiteral("编号“%1”的流水号已用完。").arg(seed);
        return {};
    }
    return seed + QString(rule.serialLength - digits.size(), QLatin1Char('0')) + digits;
}

bool KdBillNoDb::isUsed(const QString &card, const QString &number)
{
    // Scalar yields a valid value only when a row matched.
    return m_db.Scalar(QStringLiteral("SELECT 1 FROM NumberUsed WHERE cCardNum = ? AND cNumber = ?"), {card, number})
        .isValid();
}

// The next number of the card that nobody has taken, without taking it.
QString KdBillNoDb::candidate(const Rule &rule, const QString &card, const QHash<QString, QString> &elements)
{
    const QString seed = seedOf(rule, elements);
    if (seed.isNull())
        return {};
    const QVariant last = m_db.Scalar(QStringLiteral("SELECT iLastNo FROM NumberSerial WHERE cCardNum = ? AND cSeed = ?"),
                                      {card, seed});
    // With no NumberSerial row the count starts at 0, so the first candidate uses serial 1.
    qint64 serial = last.isValid() ? last.toLongLong() : 0;
    // Numbers already in NumberUsed are passed over without writing anything, so two callers can
    // receive the same candidate.
    for (int skipped = 0; skipped < kMaxSkips; ++skipped) {
        const QString number = numberOf(rule, seed, ++serial);
        // An empty number means numberOf ran out of serial digits; its error text is kept and
        // returned at once.
        if (number.isEmpty() || !isUsed(card, number))
            return number;
    }
    m_errText = QStringLiteral("找不到未使用的单据号。");
    return {};
}

// The number the card gives by itself: none in mode 1.
QString KdBillNoDb::proposal(const QString &card, const QHash<QString, QString> &elements)
{
    m_errText.clear();
    const Rule rule = ruleOf(card);
    if (rule.mode == NumMode::Manual) {
        m_errText = QStringLiteral("单据号由手工输入。");
        return {};
    }
    return candidate(rule, card, elements);
}

// A recorded number whose tail is a serial of the rule's width moves that
// serial on, so that the service never proposes it again.
void KdBillNoDb::raiseSerial(const Rule &rule, const QString &card, const QString &number)
{
    // With width 4, "AB0042" splits into seed "AB" and serial 42. The row is raised to 42 only
    // when it is null or lower, never lowered. Numbers shorter than the width, or whose tail has a
    // non-digit, are ignored.
    if (number.size() < rule.serialLength)
        return;
    const QString serial = number.right(rule.serialLength);
    if (!allDigits(serial))
        return;
    m_db.Execute(QStringLiteral("INSERT INTO NumberSerial (cCardNum, cSeed, iLastNo) VALUES (?, ?, ?)"
                                " ON CONFLICT (cCardNum, cSeed) DO UPDATE SET iLastNo = excluded.iLastNo"
                                " WHERE NumberSerial.iLastNo IS NULL OR NumberSerial.iLastNo < excluded.iLastNo"),
                 {card, number.left(number.size() - rule.serialLength), serial.toLongLong()});
}

QString KdBillNoDb::NumberField(const QString &card)
{
    return ruleOf(card).numberField;
}

int KdBillNoDb::GetNumMode(const QString &card)
{
    return ruleOf(card).mode;
}

void KdBillNoDb::SetElement(const QString &name, const QString &value)
{
    // Names are trimmed and lower-cased, so "Dept " and "dept" name one element.
    m_elements.insert(name.trimmed().toLower(), value);
}

QString KdBillNoDb::PreviewNumber(const QString &card, int flag)
{
    // The flag has no effect here; a preview reads exactly as GetNumber does and claims nothing.
    Q_UNUSED(flag)
    return proposal(card, m_elements);
}

QString KdBillNoDb::GetNumber(const QString &card)
{
    return proposal(card, m_elements);
}

QString KdBillNoDb::GetNumber()
{
    return GetNumber(m_card);
}

bool KdBillNoDb::CheckNumber(const QString &card, const QString &number, bool record)
{
    m_errText.clear();
    // An empty number passes without touching the database.
    if (number.isEmpty())
        return true;
    const Rule rule = ruleOf(card);
    // With record set, the insert itself claims the number. It counts as free only if a row was
    // inserted, so a duplicate fails. Without record it is only a lookup.
    const bool free = record ? m_db.Execute(QStringLiteral("INSERT INTO NumberUsed (cCardNum, cNumber)"
                                                           " VALUES (?, ?) ON CONFLICT DO NOTHING"),
                                            {card, number})
                                   > 0
                             : !isUsed(card, number);
    if (!free) {
        m_errText = UsedNumberText(number);
        return false;
    }
    // Raising the serial makes later proposals go past a number typed by hand.
    if (record)
        raiseSerial(rule, card, number);
    return true;
}

bool KdBillNoDb::CheckNumber(const QString &number, bool record)
{
    return CheckNumber(m_card, number, record);
}

bool KdBillNoDb::ChangeNumber(const QString &card, const QString &kept, const QString &number, bool record)
{
    m_errText.clear();
    // An unchanged number is accepted before any other check, even when it is empty.
    if (number == kept)
        return true;
    if (number.trimmed().isEmpty()) {
        m_errText = QStringLiteral("单据号不能为空。");
        return false;
    }
    // Only Manual and Changeable cards allow a new number; any other mode refuses.
    if (const int mode = ruleOf(card).mode; mode != NumMode::Manual && mode != NumMode::Changeable) {
        m_errText = QStringLiteral("单据号由系统编号，不能修改。");
        return false;
    }
    // Nothing here removes the kept number from NumberUsed.
    return CheckNumber(card, number, record);
}

QString KdBillNoDb::GetNextNumber(const QString &card, bool record)
{
    m_errText.clear();
    const Rule rule = ruleOf(card);
    // Unlike proposal, there is no mode check, so a Manual card still gets a candidate here.
    if (!record)
        return candidate(rule, card, m_elements);
    const QString seed = seedOf(rule, m_elements);
    if (seed.isNull())
        return {};
    // Each draw moves the serial on before claiming. A number already in NumberUsed costs one
    // serial and leads to another draw, up to kMaxDraws, and skipped serials are never drawn
    // again.
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        // one statement: two sessions never draw the same serial
        const QVariant serial = m_db.Scalar(
            QStringLiteral("INSERT INTO NumberSerial (cCardNum, cSeed, iLastNo) VALUES (?, ?, 1)"
                           " ON CONFLICT (cCardNum, cSeed) DO UPDATE SET iLastNo = COALESCE(NumberSerial.iLastNo, 0) + 1"
                           " RETURNING iLastNo"),
            {card, seed});
        // An invalid result ends the loop and sets the not-found message.
        if (!serial.isValid())
            break;
        const QString number = numberOf(rule, seed, serial.toLongLong());
        if (number.isEmpty())
            return {};
        if (m_db.Execute(QStringLiteral("INSERT INTO NumberUsed (cCardNum, cNumber) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                         {card, number})
            > 0)
            return number;
    }
    m_errText = QStringLiteral("找不到未使用的单据号。");
    return {};
}

QString KdBillNoDb::GetNextNumber(bool record)
{
    return GetNextNumber(m_card, record);
}

KdBillNo::KdBillNo(const KdDatabase &defaultDb) : m_db(defaultDb) {}

KdBillNoDb KdBillNo::serviceOn(KdDatabase *db) const
{
    // Each call works on a new service with a copy of the elements, so elements set on the service
    // and its m_card do not reach this object.
    KdBillNoDb service(db ? *db : m_db);
    service.m_elements = m_elements;
    return service;
}

QString KdBillNo::NumberField(const QString &card)
{
    // The number field is always read from the default database.
    return serviceOn(nullptr).NumberField(card);
}

int KdBillNo::GetNumMode(const QString &card, KdDatabase *db)
{
    return serviceOn(db).GetNumMode(card);
}

void KdBillNo::SetElement(const QString &name, const QString &value)
{
    m_elements.insert(name.trimmed().toLower(), value);
}

QString KdBillNo::PreviewNumber(const QString &card, int flag, KdDatabase *db)
{
    KdBillNoDb service = serviceOn(db);
    const QString number = service.PreviewNumber(card, flag);
    keepError(service);
    // The proposal is stored per card even when it is empty after a failure, so that later calls
    // can tell a proposal from a typed number.
    m_proposed.insert(card, number);
    return number;
}

QString KdBillNo::GetNumber(const QString &card, KdDatabase *db)
{
    KdBillNoDb service = serviceOn(db);
    const QString number = service.GetNumber(card);
    keepError(service);
    m_proposed.insert(card, number);
    return number;
}

QString KdBillNo::GetNumberFromVouch(const QString &card, const VouchNumberControl &control, KdDatabase *db)
{
    KdBillNoDb service = serviceOn(db);
    const KdBillNoDb::Rule rule = service.ruleOf(card);
    // The control's item is named by the number field plus "T".
    const QString shown = control.ItemText(rule.numberField + QStringLiteral("T"));
    m_errText.clear();
    // In edit state 1 with an empty field, the number held by PrepareEdit is returned.
    if (control.EditState() == 1 && shown.isEmpty() && m_editing.contains(card))
        return m_editing.value(card);
    if (control.EditState() != 1)
        m_editing.remove(card);
    // The shown text is returned unchecked when the card is Manual, when editing with text, or
    // when a Changeable card shows text other than the last proposal. For example, a proposal of
    // "AB0005" and typed "AB0100" give "AB0100".
    if (rule.mode == NumMode::Manual || (control.EditState() == 1 && !shown.isEmpty())
        || (rule.mode == NumMode::Changeable && !shown.isEmpty() && shown != m_proposed.value(card)))
        return shown;
    // Only non-empty element values from the control are set, replacing the copied ones on this
    // service.
    for (const QString &element : {rule.element, rule.dateElement}) {
        if (element.isEmpty())
            continue;
        if (const QString value = control.ElementValue(element); !value.isEmpty())
            service.SetElement(element, value);
    }
    // The result is only proposed; nothing is claimed in NumberUsed.
    const QString number = service.GetNumber(card);
    keepError(service);
    m_proposed.insert(card, number);
    return number;
}

bool KdBillNo::CheckNumber(const QString &card, const QString &number, bool record, KdDatabase *db)
{
    KdBillNoDb service = serviceOn(db);
    const bool free = service.CheckNumber(card, number, record);
    keepError(service);
    return free;
}

QString KdBillNo::GetNextNumber(const QString &card, bool record, KdDatabase *db)
{
    KdBillNoDb service = serviceOn(db);
    const QString number = service.GetNextNumber(card, record);
    keepError(service);
    return number;
}

bool KdBillNo::IsProposal(const QString &card, const QString &number) const
{
    // An empty number never counts as a proposal, even though failures store an empty one.
    return !number.isEmpty() && m_proposed.value(card) == number;
}

QString KdBillNo::PrepareEdit(const QString &card, const QString &number)
{
    m_errText.clear();
    // This number is what GetNumberFromVouch returns in edit state 1 while the field is empty.
    m_editing.insert(card, number);
    return number;
}

QString KdBillNo::EditNumber(const QString &card, const VouchNumberControl &control)
{
    // The field name comes from the default database's rule, whatever database later calls use.
    return PrepareEdit(card, control.ItemText(NumberField(card) + QStringLiteral("T")));
}

bool KdBillNo::ChangeNumber(const QString &card, const QString &kept, const QString &number, bool record,
                            KdDatabase *db)
{
    KdBillNoDb service = serviceOn(db);
    const bool allowed = service.ChangeNumber(card, kept, number, record);
    keepError(service);
    return allowed;
}
