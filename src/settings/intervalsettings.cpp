/*
 * Keeps and stores three interval tables: the current side's aging intervals and alarm levels, and
 * the bad-debt provision's aging bands. IntervalGrid holds each row as a number, a range text, an
 * upper bound and an extra column, which is the level name for alarms and the rate for bad-debt
 * bands. Its methods check a row when it is left, delete, insert and renumber rows, and keep the
 * last row as the open-ended one. IntervalSettings::Load snapshots the table before reading it.
 * FillAlarmGrid, whatever the kind, locks the rows, compares them with that snapshot, rewrites the
 * table and takes a new snapshot in one transaction.
 */
#include "settings/intervalsettings.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "kit/shownrows.h"
#include "kit/kddatabase.h"

#include <QRegularExpression>

namespace {

// With an empty lead and number "03" the question reads as the plain request to delete interval
// 03.
QString deleteQuestion(const QString &lead, const QString &num)
{
    return lead + QStringLiteral("删除序号为") + num + QStringLiteral("的区间吗");
}

double rateOf(const IntervalRow &row)
{
    // A rate text that is no number reads as 0 and is therefore treated as not greater than 0.
    return row.extra.trimmed().toDouble();
}

// The leading number of a range text: the lower bound of a level.
double leadingNumber(const QString &text)
{
    // For alarm texts such as "30%-60%" this gives 30, and for "60%以上" it gives 60; a text without
    // a leading number gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*(-?\\d+(\\.\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString numberText(double value)
{
    // Fifteen significant digits print 30 as "30" and 0.5 as "0.5", without padding zeros.
    return QString::number(value, 'g', 15);
}

} // namespace

QString IntervalGrid::numberOf(int position)
{
    // Numbers are two digits below 10, so 7 gives "07" and 12 gives "12".
    return position < 10 ? QStringLiteral("0%1").arg(position) : QString::number(position);
}

IntervalRow IntervalGrid::emptyTableRow(IntervalKind kind)
{
    switch (kind) {
    case IntervalKind::Aging:
        return {QStringLiteral("01"), QStringLiteral("0以上"), QStringLiteral("0"), {}};
    case IntervalKind::Alarm:
        return {QStringLiteral("01"), QStringLiteral("0 以上"), QStringLiteral("0"), QStringLiteral(" ")};
    case IntervalKind::BadDebt:
        break;
    }
    return {QStringLiteral("01"), QStringLiteral("0 以上"), QStringLiteral("0"), QStringLiteral("0")};
}

// For aging with bounds 30 and 60, row 0 reads "1-30" and row 1 "31-60", since days start one past
// the previous bound. Alarm levels share their bounds, so they read "0-30%" and "30%-60%".
QString IntervalGrid::closedText(int r) const
{
    const QString bound = QString::number(boundOf(r));
    if (m_kind == IntervalKind::Alarm)
        return r == 0 ? QStringLiteral("0-") + bound + QLatin1Char('%')
                      : QString::number(boundOf(r - 1)) + QStringLiteral("%-") + bound + QLatin1Char('%');
    if (r == 0)
        return (m_kind == IntervalKind::Aging ? QStringLiteral("1-") : QStringLiteral("0-")) + bound;
    return QString::number(boundOf(r - 1) + 1) + QLatin1Char('-') + bound;
}

// With a previous bound of 60, the open row reads "61以上" for days and "60%以上" for alarm levels.
QString IntervalGrid::openText(int r) const
{
    if (r == 0)
        return soleText();
    if (m_kind == IntervalKind::Alarm)
        return QString::number(boundOf(r - 1)) + QStringLiteral("%以上");
    return QString::number(boundOf(r - 1) + 1) + QStringLiteral("以上");
}

// The one row left after a deletion.
QString IntervalGrid::soleText() const
{
    return m_kind == IntervalKind::Aging ? QStringLiteral("1以上") : QStringLiteral("0以上");
}

void IntervalGrid::renumber()
{
    for (int r = 0; r < rows.size(); ++r)
        rows[r].num = numberOf(r + 1);
}

void IntervalGrid::refreshText(int r)
{
    rows[r].text = isLast(r) ? openText(r) : closedText(r);
}

int IntervalGrid::findDuplicateName(int r) const
{
    const QString name = rows.at(r).extra.trimmed();
    for (int other = 0; other < rows.size(); ++other)
        if (other != r && rows.at(other).extra.trimmed() == name)
            return other;
    return -1;
}

// Called when row r is left; an index out of range returns the default verdict untouched. An
// accepted row may rewrite its bound and texts and may append a new open row.
IntervalVerdict IntervalGrid::checkRow(int r)
{
    IntervalVerdict v;
    if (r < 0 || r >= rows.size())
        return v;
    IntervalRow &row = rows[r];
    const bool boundEmpty = row.bound.trimmed().isEmpty();
    const bool extraEmpty = row.extra.trimmed().isEmpty();
    const auto refuse = [&v](const QString &message, int col = 2) {
        v.outcome = IntervalVerdict::Refused;
        v.message = message;
        v.col = col;
        return v;
    };
    const auto askDelete = [&v](const QString &question) {
        v.outcome = IntervalVerdict::AskDelete;
        v.message = question;
        return v;
    };

    switch (m_kind) {
    case IntervalKind::Aging:
        // An empty bound on the open last row is left as it is; on any other row it asks whether
        // to delete the row.
        if (boundEmpty)
            return isLast(r) ? v : askDelete(deleteQuestion({}, row.num));
        break;
    case IntervalKind::Alarm:
        // The open last alarm level needs only a name; an empty name sends the cursor to column 3
        // with no message.
        if (isLast(r) && boundEmpty) {
            if (extraEmpty)
                return refuse({}, 3);
            v.outcome = IntervalVerdict::Accepted;
            return v;
        }
        if (boundEmpty)
            return refuse({}, 2);
        if (extraEmpty)
            return refuse({}, 3);
        if (findDuplicateName(r) >= 0)
            return refuse(QStringLiteral("级别名称重复"), 3);
        break;
    case IntervalKind::BadDebt:
        if (isLast(r) && boundEmpty) {
            if (extraEmpty)
                return refuse(QStringLiteral("最后一级的计提比率不能为空"), 3);
            v.outcome = IntervalVerdict::Accepted;
            return v;
        }
        // The first rate that is not above 0 is refused with a message and sets rateWarned; while
        // rateWarned is set, such a row is offered for deletion instead.
        if (rateOf(row) <= 0 && !rateWarned) {
            rateWarned = true;
            return refuse(QStringLiteral("计提比率应大于0"), 3);
        }
        if (boundEmpty)
            return askDelete(deleteQuestion(QStringLiteral("总天数不能为空，"), row.num));
        if (rateOf(row) <= 0)
            return askDelete(deleteQuestion(QStringLiteral("计提比率应大于0，"), row.num));
        break;
    }

    const QString word = m_kind == IntervalKind::Alarm ? QStringLiteral("总比率") : QStringLiteral("总天数");
    const int n = int(rows.size());
    if (n == 1) {
        if (m_kind == IntervalKind::Aging && boundOf(0) == 0)
            return refuse(word + QStringLiteral("应大于0"));
    } else {
        // The next bound is compared only while the next row is not the open last one. For
        // example, with four rows holding 30, 60, 90 and an open row, row 1 set to 100 is refused
        // as having to be below 90.
        if (r < n - 2 && boundOf(r + 1) <= boundOf(r))
            return refuse(word + QStringLiteral("应小于") + QString::number(boundOf(r + 1)));
        if (r > 0 && boundOf(r - 1) >= boundOf(r))
            return refuse(word + QStringLiteral("应大于") + QString::number(boundOf(r - 1)));
        if (r == 0 && boundOf(0) == 0)
            return refuse(word + QStringLiteral("应大于0"));
    }
    if (m_kind == IntervalKind::Aging)
        row.bound = QString::number(boundOf(r));

    v.outcome = IntervalVerdict::Accepted;
    v.nextRow = r + 1;
    // Leaving the last row closes it. With a previous bound of 30 and a new last bound of 60, the
    // row becomes "31-60" and a new empty open row "61以上" is appended.
    if (isLast(r)) {
        rows[r].text = closedText(r);
        rows.append({numberOf(n + 1), {}, {}, {}});
        refreshText(n);
    } else {
        refreshText(r);
        refreshText(r + 1);
    }
    return v;
}

IntervalVerdict IntervalGrid::scanIncomplete(int current)
{
    IntervalVerdict v;
    // The open last row and the row being edited are skipped. The first incomplete row found sets
    // nextRow, so the caller can return to it.
    for (int r = 0; r + 1 < rows.size(); ++r) {
        if (r == current)
            continue;
        const IntervalRow &row = rows.at(r);
        const bool boundEmpty = row.bound.trimmed().isEmpty();
        const bool extraEmpty = row.extra.trimmed().isEmpty();
        QString question;
        switch (m_kind) {
        case IntervalKind::Aging:
            if (boundEmpty)
                question = deleteQuestion({}, row.num);
            break;
        case IntervalKind::Alarm:
            if (boundEmpty)
                question = deleteQuestion(QStringLiteral("比率不能为空，"), row.num);
            else if (extraEmpty)
                question = deleteQuestion(QStringLiteral("级别名不能为空，"), row.num);
            break;
        case IntervalKind::BadDebt:
            if (boundEmpty) {
                question = deleteQuestion(QStringLiteral("总天数不能为空，"), row.num);
            } else if (extraEmpty) {
                question = deleteQuestion(QStringLiteral("计提比率不能为空，"), row.num);
            } else if (rateOf(row) <= 0) {
                // Unlike checkRow, this refuses a rate of 0 or less each time it finds one, and
                // marks the warning as given.
                rateWarned = true;
                v.outcome = IntervalVerdict::Refused;
                v.message = QStringLiteral("计提比率应大于0");
                v.col = 3;
                v.nextRow = r;
                return v;
            }
            break;
        }
        if (!question.isEmpty()) {
            v.outcome = IntervalVerdict::AskDelete;
            v.message = question;
            v.nextRow = r;
            return v;
        }
    }
    return v;
}

QString IntervalGrid::leaveRefusal() const
{
    // A table with only its open row has nothing to require.
    if (rows.size() < 2)
        return {};
    const IntervalRow &last = rows.constLast();
    if (m_kind == IntervalKind::Alarm && last.extra.trimmed().isEmpty())
        return QStringLiteral("最后一级的级别名不能为空");
    if (m_kind == IntervalKind::BadDebt && rateOf(last) <= 0)
        return QStringLiteral("最后一级的计提比率应大于0");
    return {};
}

void IntervalGrid::deleteRow(int r)
{
    if (r < 0 || r >= rows.size())
        return;
    rows.removeAt(r);
    renumber();
    // A lone remaining row is reset to the empty open interval with bound 0. Otherwise the row
    // that moved into position r is retitled, or the new last row if the deleted row was last.
    if (rows.size() == 1) {
        rows[0].text = soleText();
        rows[0].bound = QStringLiteral("0");
        rows[0].extra.clear();
    } else if (r < rows.size()) {
        refreshText(r);
    } else if (!rows.isEmpty()) {
        refreshText(int(rows.size()) - 1);
    }
}

QString IntervalGrid::toolbarRefusal(int r, QString *question) const
{
    question->clear();
    // The open last row can never be removed from the toolbar; the question names row 01 when it
    // is the only closed row.
    if (r < 0 || r >= rows.size() || isLast(r))
        return QStringLiteral("此行不能删除");
    *question = rows.size() == 2 ? QStringLiteral("确实要删除序号 01 的区间吗？")
                                 : QStringLiteral("确实要删除序号") + rows.at(r).num + QStringLiteral("的区间吗？");
    return {};
}

void IntervalGrid::removeByToolbar(int r)
{
    // With two rows, the table goes back to one open row, with bound "1" for aging and "0"
    // otherwise.
    if (rows.size() == 2) {
        rows = {{numberOf(1), soleText(), m_kind == IntervalKind::Aging ? QStringLiteral("1") : QStringLiteral("0"),
                 m_kind == IntervalKind::Aging ? QString() : QStringLiteral(" ")}};
        return;
    }
    // Bounds and extras shift up from r and the last row is dropped, so numbers stay in sequence.
    // For example, bounds 30, 60, 90 plus the open row, with row 1 removed, become "1-30", "31-90"
    // and "91 以上".
    for (int k = r; k + 1 < rows.size(); ++k) {
        rows[k].bound = rows.at(k + 1).bound;
        rows[k].extra = rows.at(k + 1).extra;
    }
    rows.removeLast();
    for (int k = r; k < rows.size(); ++k)
        refreshText(k);
    // The interval that becomes the last is written with a blank before 以上.
    if (m_kind == IntervalKind::Aging && rows.size() > 1)
        rows.last().text = QString::number(boundOf(int(rows.size()) - 2) + 1) + QStringLiteral(" 以上");
}

int IntervalGrid::insertRow(int r)
{
    // r is clamped into the table. The returned index is the row the caller should edit.
    r = qBound(0, r, int(rows.size()) - 1);
    if (rows.size() == 1) {
        IntervalRow &only = rows[0];
        // A single open row becomes an empty first row followed by a new open row 02. An alarm
        // level keeps its name and bound if either was given.
        const bool keep = m_kind == IntervalKind::Alarm && (!only.extra.trimmed().isEmpty() || boundOf(0) > 0);
        only.text.clear();
        if (!keep) {
            only.bound.clear();
            only.extra.clear();
        }
        rows.append({numberOf(2), {}, {}, {}});
        return 0;
    }
    rows.insert(r, IntervalRow{});
    renumber();
    return r;
}

namespace {

// Every stored column of the kind's rows, as the write compares them.
void readShown(const EngineContext &ctx, IntervalKind kind, ShownRows &shown)
{
    // Each query selects every stored column of the kind's rows, so a change to any of them counts
    // as a change.
    switch (kind) {
    case IntervalKind::Aging:
        shown.read(ctx.db, QStringLiteral("SELECT cNum, iCount, cDays FROM Ap_BillAge WHERE cFlag = ?"),
                   {ctx.values().cFlag});
        return;
    case IntervalKind::Alarm:
        shown.read(ctx.db,
                   QStringLiteral("SELECT cNum, cClassName, iRate1, iRate2, iRate, iCount, cDays FROM Ap_AlarmSet"
                                  " WHERE cFlag = ?"),
                   {ctx.values().cFlag});
        return;
    case IntervalKind::BadDebt:
        shown.read(ctx.db, QStringLiteral("SELECT cNum, iCount, cDays, iRate FROM Ar_BadAge"));
        return;
    }
}

QString settingName(IntervalKind kind)
{
    switch (kind) {
    case IntervalKind::Aging:
        return QStringLiteral("账龄区间");
    case IntervalKind::Alarm:
        return QStringLiteral("报警级别");
    case IntervalKind::BadDebt:
        break;
    }
    // The table's name, used in the message that another user changed it.
    return QStringLiteral("坏账准备的账龄区间");
}

} // namespace

namespace IntervalSettings {

QVector<IntervalRow> Load(const EngineContext &ctx, IntervalKind kind, ShownRows &shown)
{
    // Read before the rows shown: a change between the two is refused at
    // the write rather than written over.
    readShown(ctx, kind, shown);
    QVector<IntervalRow> rows;
    const QString side = ctx.values().cFlag;
    // A stored 0 is the open last bound: shown empty, except on the first row.
    const auto boundText = [&rows](double value) {
        return value == 0 && !rows.isEmpty() ? QString() : numberText(value);
    };
    switch (kind) {
    case IntervalKind::Aging: {
        KdRecordsetPtr rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT cNum, iCount, cDays FROM Ap_BillAge WHERE cFlag = ? ORDER BY cNum"), {side});
        for (; !rs->IsEOF(); rs->MoveNext())
            rows.append({rs->Text(QStringLiteral("cNum")), rs->Text(QStringLiteral("cDays")),
                         boundText(rs->Int(QStringLiteral("iCount"))), {}});
        break;
    }
    case IntervalKind::Alarm: {
        KdRecordsetPtr rs = ctx.db.OpenRecordset(
            QStringLiteral("SELECT cClassName, iRate1, iRate2 FROM Ap_AlarmSet WHERE cFlag = ? ORDER BY cNum"), {side});
        // Alarm levels and bad-debt bands are numbered by their position in cNum order, whatever
        // cNum they hold.
        for (; !rs->IsEOF(); rs->MoveNext())
            rows.append({IntervalGrid::numberOf(int(rows.size()) + 1), rs->Text(QStringLiteral("iRate2")),
                         boundText(rs->Double(QStringLiteral("iRate1"))), rs->Text(QStringLiteral("cClassName"))});
        break;
    }
    case IntervalKind::BadDebt: {
        KdRecordsetPtr rs =
            ctx.db.OpenRecordset(QStringLiteral("SELECT cNum, iCount, cDays, iRate FROM Ar_BadAge ORDER BY cNum"));
        for (; !rs->IsEOF(); rs->MoveNext()) {
            const QVariant rate = rs->Value(QStringLiteral("iRate"));
            rows.append({IntervalGrid::numberOf(int(rows.size()) + 1), rs->Text(QStringLiteral("cDays")),
                         boundText(rs->Int(QStringLiteral("iCount"))),
                         rate.isNull() ? QString() : numberText(rs->Double(QStringLiteral("iRate")))});
        }
        break;
    }
    }
    // An empty table is shown as the kind's single starting row.
    if (rows.isEmpty())
        rows.append(IntervalGrid::emptyTableRow(kind));
    return rows;
}

QString FillAlarmGrid(const EngineContext &ctx, IntervalKind kind, const QVector<IntervalRow> &rows,
                      ShownRows &shown)
{
    // Returns "" when written, or the change message when the snapshot differs; in that case it
    // returns before commit().
    const QString side = ctx.values().cFlag;
    KdTransaction trans(ctx.db);
    // The rows are taken before they are compared, so that two writes
    // compare one after the other.
    switch (kind) {
    case IntervalKind::Aging:
        ctx.db.Execute(QStringLiteral("UPDATE Ap_BillAge SET cNum = cNum WHERE cFlag = ?"), {side});
        break;
    case IntervalKind::Alarm:
        ctx.db.Execute(QStringLiteral("UPDATE Ap_AlarmSet SET cNum = cNum WHERE cFlag = ?"), {side});
        break;
    case IntervalKind::BadDebt:
        ctx.db.Execute(QStringLiteral("UPDATE Ar_BadAge SET cNum = cNum"));
        break;
    }
    if (!shown.changedSince(ctx.db).isEmpty())
        return ShownRows::changedText(settingName(kind));
    // Each table is replaced whole: its rows are deleted and every row of the grid is inserted
    // again.
    switch (kind) {
    case IntervalKind::Aging:
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_BillAge WHERE cFlag = ?"), {side});
        for (const IntervalRow &row : rows)
            ctx.db.Execute(QStringLiteral("INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES (?, ?, ?, ?)"),
                           {row.num, row.bound.trimmed().toInt(), row.text, side});
        break;
    case IntervalKind::Alarm:
        ctx.db.Execute(QStringLiteral("DELETE FROM Ap_AlarmSet WHERE cFlag = ?"), {side});
        // iCount and cDays repeat the bound and the range text for the
        // readers that take the alarm levels like the aging intervals.
        for (const IntervalRow &row : rows) {
            const int bound = row.bound.trimmed().toInt();
            // An empty range text is stored as "0", an empty number as "01" and an empty level
            // name as NULL. iRate takes the lower bound read from the range text.
            const QString text = row.text.isEmpty() ? QStringLiteral("0") : row.text;
            ctx.db.Execute(QStringLiteral("INSERT INTO Ap_AlarmSet (cNum, cClassName, iRate1, iRate2, iRate, cFlag,"
                                          " iCount, cDays) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                           {row.num.isEmpty() ? QStringLiteral("01") : row.num,
                            row.extra.isEmpty() ? QVariant() : QVariant(row.extra), double(bound), text,
                            leadingNumber(row.text), side, bound, text});
        }
        break;
    case IntervalKind::BadDebt:
        ctx.db.Execute(QStringLiteral("DELETE FROM Ar_BadAge"));
        for (const IntervalRow &row : rows) {
            // An empty rate is stored as NULL.
            const QString rate = row.extra.trimmed();
            ctx.db.Execute(QStringLiteral("INSERT INTO Ar_BadAge (cNum, iCount, cDays, iRate) VALUES (?, ?, ?, ?)"),
                           {row.num, row.bound.trimmed().toInt(), row.text,
                            rate.isEmpty() ? QVariant() : QVariant(rate.toDouble())});
        }
        break;
    }
    // The new snapshot is read inside the transaction, so the next write compares against what
    // this one stored.
    readShown(ctx, kind, shown);
    trans.commit();
    return {};
}

} // namespace IntervalSettings
