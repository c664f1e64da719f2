#pragma once

// The interval tables of the initial settings: aging intervals
// (Ap_BillAge), arrears alarm levels (Ap_AlarmSet) and bad-debt aging
// bands (Ar_BadAge). The user types only each band's upper bound (and a
// level name or a provision rate); IntervalGrid keeps the range texts and
// numbers, checks the order of the bounds and says when a row is to be
// deleted. The whole grid is written back after every accepted change,
// unless another user changed the table since the grid read it.

#include <QString>
#include <QVector>

class ShownRows;
struct EngineContext;

enum class IntervalKind { Aging, Alarm, BadDebt };

// One band as the grid shows it: column 0 number, 1 range text, 2 upper
// bound, 3 level name (alarm) or provision rate in percent (bad debt).
struct IntervalRow
{
    QString num, text, bound, extra;
    bool operator==(const IntervalRow &) const = default;
};

// What a row check asks of the window.
struct IntervalVerdict
{
    enum Outcome {
        Unchanged,   // nothing to do
        Accepted,    // the rows changed (or not) and the grid is to be written
        Refused,     // the user stays on the row, at `col`; `message` may be empty
        AskDelete,   // `message` is a question: yes deletes the row (deleteRow)
    };
    Outcome outcome = Unchanged;
    QString message;
    int col = 2;
    int nextRow = -1;   // 0-based data row the cursor moves to, -1 stays
};

class IntervalGrid
{
public:
    explicit IntervalGrid(IntervalKind kind) : m_kind(kind) {}

    IntervalKind kind() const { return m_kind; }
    QVector<IntervalRow> rows;
    // The bad-debt page refuses a rate not above 0 once before it offers
    // to delete the band.
    bool rateWarned = false;

    // The number of the 1-based position: two digits up to 9.
    static QString numberOf(int position);
    // The single row of an empty table.
    static IntervalRow emptyTableRow(IntervalKind kind);

    // A data row (0-based) was left.
    IntervalVerdict checkRow(int r);
    // The first incomplete row other than `current` and the last, with its
    // question (or warning, `outcome` Refused); Unchanged when all are complete.
    IntervalVerdict scanIncomplete(int current);
    // The refusal of leaving the page: an unnamed or rateless last level.
    QString leaveRefusal() const;

    // A row deleted by a check: the rows close up and are renumbered.
    void deleteRow(int r);
    // Toolbar delete: the refusal ("此行不能删除", `question` empty) or the
    // question to ask; then removeByToolbar on yes.
    QString toolbarRefusal(int r, QString *question) const;
    void removeByToolbar(int r);
    // An empty row at r (rows from r move down); a single row is cleared
    // and a second one appended. Returns the row to edit.
    int insertRow(int r);

private:
    bool isLast(int r) const { return r == rows.size() - 1; }
    int boundOf(int r) const { return rows.at(r).bound.trimmed().toInt(); }
    QString closedText(int r) const;
    QString openText(int r) const;
    QString soleText() const;
    void renumber();
    void refreshText(int r);
    int findDuplicateName(int r) const;

    IntervalKind m_kind;
};

namespace IntervalSettings {
// The stored rows of the kind (the side's for aging and alarm levels);
// an empty table gives its single open row. `shown` gets the table's rows
// as read, which the write compares.
QVector<IntervalRow> Load(const EngineContext &ctx, IntervalKind kind, ShownRows &shown);
// Writes the grid over the table in one transaction. The bands form one
// ordered set: when any row of the table changed since `shown` was read,
// nothing is written and the refusal naming the setting is returned.
// After a write `shown` holds the rows as written. Throws KdError.
QString FillAlarmGrid(const EngineContext &ctx, IntervalKind kind, const QVector<IntervalRow> &rows,
                      ShownRows &shown);
} // namespace IntervalSettings
