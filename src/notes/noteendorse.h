#pragma once

// The endorsement of a received note ("9E") without its dialogs: to
// anybody against a typed account, or against the endorsee's open payables
// (by document or by product line) with the rest as a prepayment.

#include "kit/money.h"
#include "notes/notesteps.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

struct EngineContext;

namespace Notes {

// The offset way needs a started payables side that keeps its own ledger.
bool OffsetWayEnabled(EngineContext &ctx);

struct EndorseInput
{
    QString date, amount, endorsee, interest, expense, account;
    bool offsetPayables = false;        // the way "冲销应付账款"
};

// The checks of OK in their order; on the offset way also the endorsee as
// a vendor and the payables side's closed months.
StepCheck CheckEndorsement(EngineContext &ctx, const StepNote &note, const EndorseInput &in);

// The way "其    他": the note leaves to the endorsee, a vendor's code or, for
// anybody else, the name as typed.
QString PostEndorsement(EngineContext &ctx, const StepNote &note, const EndorseInput &in, QString *error = nullptr);

// One open payable of the endorsee, or one of its lines in line mode.
struct OffsetRow
{
    QString type, typeName, number, product, invCode;
    QDate date;
    long lineId = 0;
    Money balance;
};

// Line mode: the payables side writes off by product line (option 01 = 3).
bool OffsetByLine(EngineContext &ctx);
// The endorsee's open blue payables in the local currency dated up to the
// endorsement date, oldest first.
QVector<OffsetRow> EndorseeOpenPayables(EngineContext &ctx, const QString &vendor, const QDate &date, bool byLine);

// The amounts typed against the open payables, as the offset grid keeps
// them: a document's red lines follow its blue ones.
class EndorseOffsets
{
public:
    explicit EndorseOffsets(QVector<OffsetRow> rows);

    const QVector<OffsetRow> &rows() const { return m_rows; }
    std::optional<Money> amount(int row) const { return m_amounts.value(row); }
    Money total() const;

    // A typed amount; a refusal leaves the row's amount as it was. 0 or
    // blank clears it.
    QString enter(int row, const QString &text);
    // A double click: the whole balance, or clear a filled row. A red row
    // is refused and stays empty.
    QString toggle(int row);

    enum class Verdict { Post, Refused, AskPrepay };
    // OK against the endorsed amount: equal posts, above is refused, below
    // asks whether the rest becomes a prepayment.
    Verdict check(Money endorsed, QString *message) const;

private:
    void followRedLines(int row);

    QVector<OffsetRow> m_rows;
    QVector<std::optional<Money>> m_amounts;
};

// The way "冲销应付账款": the offsets (none: the whole amount a prepayment)
// posted for the endorsee.
QString PostEndorsementOffset(EngineContext &ctx, const StepNote &note, const EndorseInput &in,
                              const EndorseOffsets &offsets, QString *error = nullptr);

namespace Text {
inline const QString OffsetAboveBalance = QStringLiteral("对冲金额应小于等于单据余额");
inline const QString OffsetNotPositive = QStringLiteral("对冲金额应大于0");
inline const QString OffsetsAboveBalance = QStringLiteral("冲销金额不能大于单据余额");
inline const QString OffsetsAboveEndorsed = QStringLiteral("冲销金额应小于等于背书金额");
inline const QString RestAsPrepay = QStringLiteral("是否将剩余金额作为预付款处理");
inline const QString AllAsPrepay = QStringLiteral("是否将背书金额作为预付款处理");
}

} // namespace Notes
