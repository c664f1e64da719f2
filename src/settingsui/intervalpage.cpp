/*
 * Drives one interval page of the initial settings: IntervalPage binds a SuperGrid to an
 * IntervalGrid model, copying rows into the grid with fill and back with takeRows before each
 * model check. The grid's RowLeave, EnterCell, CellCheck and edit-state signals are turned into
 * model verdicts, and each accepted change or deletion is written through
 * IntervalSettings::FillAlarmGrid, with the m_shown rows first filled by Load. m_busy makes the
 * handlers ignore grid events raised by the page's own fills and cursor moves. m_canLeave carries
 * the last outcome to canLeave and to the add/delete enabling signal.
 */
#include "settingsui/intervalpage.h"

#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"

#include <QTimer>

namespace {

// Every kind has the same three base columns; alarm adds a fourth text column and bad debt, which
// falls out of the switch, adds a rate column, so the caption count also sets the grid's column
// count.
QStringList captionsOf(IntervalKind kind)
{
    switch (kind) {
    case IntervalKind::Aging:
        return {QStringLiteral("序号"), QStringLiteral("起止天数"), QStringLiteral("总天数")};
    case IntervalKind::Alarm:
        return {QStringLiteral("序号"), QStringLiteral("起止比率"), QStringLiteral("总比率(%)"), QStringLiteral("级别名称")};
    case IntervalKind::BadDebt:
        break;
    }
    return {QStringLiteral("序号"), QStringLiteral("起止天数"), QStringLiteral("总天数"), QStringLiteral("计提比率(%)")};
}

} // namespace

IntervalPage::IntervalPage(IntervalKind kind, SuperGrid *grid, QObject *parent)
    : QObject(parent), m_kind(kind), m_grid(grid), m_model(kind)
{
    const QStringList captions = captionsOf(kind);
    m_grid->SetCols(int(captions.size()));
    m_grid->SetFixedCols(2);
    m_grid->SetFixedRows(1);
    m_grid->SetRows(2);
    m_grid->SetAllowUserResizing(1);
    for (int col = 0; col < captions.size(); ++col)
        m_grid->SetTextMatrix(0, col, captions.at(col));
    m_grid->SetColWidth(0, 700);
    m_grid->SetColWidth(1, 1800);
    m_grid->SetColWidth(2, 1400);
    m_grid->DefineCol(1, kind == IntervalKind::BadDebt ? 10 : 15, 0, SuperGrid::TextInput);
    m_grid->DefineCol(2, 4, 0, SuperGrid::WholeNumberInput);
    if (kind == IntervalKind::Alarm) {
        m_grid->DefineCol(3, 10, 0, SuperGrid::TextInput);
        m_grid->SetColWidth(3, 1800);
    } else if (kind == IntervalKind::BadDebt) {
        m_grid->DefineCol(3, 7, 0, SuperGrid::DecimalInput, 3);
        m_grid->SetColWidth(3, 1400);
    }

    connect(m_grid, &SuperGrid::RowLeave, this, &IntervalPage::rowLeave);
    connect(m_grid, &SuperGrid::CellCheck, this, &IntervalPage::cellCheck);
    connect(m_grid, &SuperGrid::EnterCell, this, &IntervalPage::enterCell);
    // Add and delete are enabled only outside editing and only while the page can be left.
    connect(m_grid, &SuperGrid::EditStateChange, this, [this](bool editing) {
        emit addDeleteEnabled(!editing && m_canLeave);
        // Enter on a changed row checks it at once, as leaving it would.
        if (!editing)
            QTimer::singleShot(0, this, [this] {
                // Deferred to the next event-loop turn so the grid finishes its own state change
                // first; EndEdit is called only when no edit is open and the current row still has
                // changes.
                if (m_grid->EditState() == 0 && m_grid->RowModified())
                    m_grid->EndEdit();
            });
    });
}

void IntervalPage::setReadOnly(bool readOnly)
{
    m_grid->SetReadOnly(readOnly);
}

void IntervalPage::show()
{
    // The table is read once; setLoaded(false) from outside forces a fresh read on the next show.
    if (!m_loaded)
        load();
    emit addDeleteEnabled(!m_grid->ReadOnly());
    // Data row 0 is grid row 1, and column 2 is the bound column typed by the user.
    moveTo(0, 2);
}

void IntervalPage::load()
{
    try {
        // The same m_shown is later handed to FillAlarmGrid, tying each write to what this read
        // returned.
        m_model.rows = IntervalSettings::Load(SessionEngineContext(), m_kind, m_shown);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        // On a failed read the page still shows one empty row of its kind, so it stays usable.
        m_model.rows = {IntervalGrid::emptyTableRow(m_kind)};
    }
    // A fresh read clears the model's rate warning and any earlier refusal.
    m_model.rateWarned = false;
    m_canLeave = true;
    fill();
    m_loaded = true;
}

void IntervalPage::fill()
{
    // Busy during the rebuild, so RowLeave and EnterCell raised by SetRows and SetTextMatrix are
    // ignored; the old value is restored, so a nested call leaves it set.
    const bool busy = std::exchange(m_busy, true);
    m_grid->SetRedraw(false);
    // One header row plus a grid row per model row, e.g. 3 bands give 4 grid rows.
    m_grid->SetRows(1 + int(m_model.rows.size()));
    for (int r = 0; r < m_model.rows.size(); ++r) {
        const IntervalRow &row = m_model.rows.at(r);
        m_grid->SetTextMatrix(r + 1, 0, row.num);
        m_grid->SetTextMatrix(r + 1, 1, row.text);
        m_grid->SetTextMatrix(r + 1, 2, row.bound);
        if (m_grid->Cols() > 3)
            m_grid->SetTextMatrix(r + 1, 3, row.extra);
    }
    m_grid->SetRedraw(true);
    m_busy = busy;
}

void IntervalPage::takeRows()
{
    // The model is resized to the grid's data rows, so rows the grid gained or lost are mirrored;
    // grid row r+1 is model row r.
    m_model.rows.resize(m_grid->Rows() - 1);
    for (int r = 0; r < m_model.rows.size(); ++r) {
        IntervalRow &row = m_model.rows[r];
        row.num = m_grid->TextMatrix(r + 1, 0);
        row.text = m_grid->TextMatrix(r + 1, 1);
        row.bound = m_grid->TextMatrix(r + 1, 2);
        row.extra = m_grid->Cols() > 3 ? m_grid->TextMatrix(r + 1, 3) : QString();
    }
}

bool IntervalPage::write()
{
    // The grid is refilled from the model first, so it shows exactly what is written.
    fill();
    QString refusal;
    try {
        refusal = IntervalSettings::FillAlarmGrid(SessionEngineContext(), m_kind, m_model.rows, m_shown);
    } catch (const KdError &e) {
        ShowMsg(QStringLiteral("区间保存失败：") + e.description(), MsgStyle::Warning);
        return false;
    }
    // Refused, the grid keeps what was typed and the page may be left: it
    // is read again when it is shown next.
    if (!refusal.isEmpty())
        ShowMsg(refusal, MsgStyle::Warning);
    // Only a thrown error returns false; a refusal still lets the page be left.
    return true;
}

void IntervalPage::moveTo(int dataRow, int col, bool edit)
{
    const bool busy = std::exchange(m_busy, true);
    // The row is clamped to the data rows: on a 4-row grid, data row -1 goes to grid row 1 and
    // data row 7 to grid row 3. Busy hides these moves from enterCell.
    m_grid->SetRow(qBound(1, dataRow + 1, m_grid->Rows() - 1));
    m_grid->SetCol(col);
    m_busy = busy;
    if (edit)
        m_grid->setFocus();
}

bool IntervalPage::askAndDelete(int dataRow, const QString &question)
{
    // Any answer other than 6 keeps the row and returns false.
    if (ShowMsg(question, MsgStyle::Question) != 6)
        return false;
    m_model.deleteRow(dataRow);
    // The whole grid is written after the deletion; a failed write makes the page unleavable.
    m_canLeave = write();
    emit addDeleteEnabled(true);
    return true;
}

void IntervalPage::rowLeave(int &cancel, int row, int &col)
{
    // Header rows and leaves raised by the page's own fills and moves are ignored.
    if (row < 1 || m_busy)
        return;
    takeRows();
    const IntervalVerdict v = m_model.checkRow(row - 1);
    switch (v.outcome) {
    case IntervalVerdict::Unchanged:
        m_canLeave = true;
        return;
    case IntervalVerdict::Accepted:
        // A failed write cancels the leave, keeping the cursor on the row.
        m_canLeave = write();
        cancel = m_canLeave ? 0 : 1;
        emit addDeleteEnabled(m_canLeave);
        if (v.nextRow >= 0)
            QTimer::singleShot(0, this, [this, next = v.nextRow] { moveTo(next, 2); });
        return;
    case IntervalVerdict::Refused:
        if (!v.message.isEmpty())
            ShowMsg(v.message, MsgStyle::Warning);
        cancel = 1;
        // The column named by the verdict is passed back through col, so the grid can return the
        // cursor to it.
        col = v.col;
        m_canLeave = false;
        return;
    case IntervalVerdict::AskDelete:
        cancel = 1;
        // After a deletion the same model index now holds the following row, and the cursor goes
        // there; a declined deletion keeps the cursor on the bound column and the page unleavable.
        if (askAndDelete(row - 1, v.message)) {
            QTimer::singleShot(0, this, [this, row] { moveTo(row - 1, 2); });
            return;
        }
        col = 2;
        m_canLeave = false;
        return;
    }
}

void IntervalPage::cellCheck(QString &text, int &cancel, int row, int col)
{
    Q_UNUSED(cancel)
    // The alarm page refuses a repeated level name as soon as it is typed.
    if (m_kind != IntervalKind::Alarm || col != 3 || row < 1)
        return;
    // Every other data row's level name is compared after trimming, so " A" and "A " count as a
    // repeat.
    for (int r = 1; r < m_grid->Rows(); ++r) {
        if (r != row && m_grid->TextMatrix(r, 3).trimmed() == text.trimmed()) {
            ShowMsg(QStringLiteral("级别名称重复"), MsgStyle::Warning);
            // Cancelling rejects the typed text, and the page cannot be left until another value
            // passes.
            cancel = 1;
            m_canLeave = false;
            return;
        }
    }
}

void IntervalPage::enterCell()
{
    // Runs only on a data row, outside editing and outside the page's own moves.
    if (m_busy || m_grid->EditState() != 0 || m_grid->Row() < 1)
        return;
    takeRows();
    const IntervalVerdict v = m_model.scanIncomplete(m_grid->Row() - 1);
    if (v.outcome == IntervalVerdict::Unchanged)
        return;
    // Busy while the message and any deletion run, so the cursor events they raise do not re-enter
    // this check.
    const bool busy = std::exchange(m_busy, true);
    if (v.outcome == IntervalVerdict::Refused) {
        ShowMsg(v.message, MsgStyle::Warning);
        // The cursor goes back, in edit focus, to the row and column the verdict names; a declined
        // deletion returns to that row's bound column.
        QTimer::singleShot(0, this, [this, r = v.nextRow, c = v.col] { moveTo(r, c, true); });
    } else if (!askAndDelete(v.nextRow, v.message)) {
        QTimer::singleShot(0, this, [this, r = v.nextRow] { moveTo(r, 2, true); });
    }
    m_busy = busy;
}

bool IntervalPage::canLeave()
{
    // A result of 1 from EndEdit marks the page unleavable before the flag is read.
    if (m_grid->EndEdit() == 1)
        m_canLeave = false;
    if (!m_canLeave)
        return false;
    takeRows();
    const QString refusal = m_model.leaveRefusal();
    if (refusal.isEmpty())
        return true;
    ShowMsg(refusal, MsgStyle::Warning);
    // On the model's final refusal the cursor goes to column 3 of the last row.
    moveTo(int(m_model.rows.size()) - 1, 3, true);
    return false;
}

void IntervalPage::add()
{
    if (m_grid->ReadOnly() || m_grid->EndEdit() == 1)
        return;
    takeRows();
    // insertRow takes the current data row and returns where the new row went; add and delete stay
    // off until a later row leave or edit-state change enables them.
    const int row = m_model.insertRow(m_grid->Row() - 1);
    fill();
    emit addDeleteEnabled(false);
    moveTo(row, 2, true);
}

void IntervalPage::remove()
{
    if (m_grid->ReadOnly() || m_grid->EndEdit() == 1)
        return;
    takeRows();
    const int row = m_grid->Row() - 1;
    QString question;
    // The model either refuses the row outright or fills in the question to ask before removing
    // it.
    if (const QString refusal = m_model.toolbarRefusal(row, &question); !refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        return;
    }
    if (ShowMsg(question, MsgStyle::Question) != 6)
        return;
    m_model.removeByToolbar(row);
    m_canLeave = write();
    // The cursor keeps its index, clamped to the last row left: removing index 3 of four rows
    // leaves three and lands on index 2.
    moveTo(qMin(row, int(m_model.rows.size()) - 1), 2);
}
