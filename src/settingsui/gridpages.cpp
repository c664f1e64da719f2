/*
 * Drives two editing grids of the settings pages, document types and settlement-style subjects,
 * each a QObject bound to a SuperGrid whose signals it handles. Rows are read through VouchTypes
 * or SettleStyleSubjects into the grid, together with m_shown, the rows as read, which every later
 * write and removal is given. A row is written when the cursor leaves it; an empty name or an
 * incomplete row instead asks whether to drop the row. canLeave, add and remove are called by the
 * owning page, which learns through addDeleteEnabled when adding and deleting make sense. Engine
 * errors arrive as KdError and are shown as warnings.
 */
#include "settingsui/gridpages.h"

#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"

#include <QTimer>

namespace {

// A grid row removed after the event that asked for it has returned.
void removeLater(SuperGrid *grid, int row)
{
    // A zero timer defers the removal until the grid has left the handler that asked for it; the
    // caption row 0 and rows gone in the meantime are skipped.
    QTimer::singleShot(0, grid, [grid, row] {
        if (row > 0 && row < grid->Rows())
            grid->RemoveItem(row);
    });
}

void showError(const QString &what, const KdError &e)
{
    // The prefix may be empty, leaving only the error's own description.
    ShowMsg(what + e.description(), MsgStyle::Warning);
}

} // namespace

// ---- document types ------------------------------------------------------

VouchTypePage::VouchTypePage(SuperGrid *grid, QObject *parent) : QObject(parent), m_grid(grid)
{
    // Column 0 holds the code at width 0, so it stays hidden yet marks stored rows; column 1 holds
    // the kind; only column 2, the name, is defined as text input. The grid starts with the
    // caption row and one empty row.
    m_grid->SetCols(3);
    m_grid->SetFixedCols(2);
    m_grid->SetFixedRows(1);
    m_grid->SetRows(2);
    m_grid->SetAllowUserResizing(1);
    const QStringList captions{QStringLiteral("单据编号"), QStringLiteral("单据类型"), QStringLiteral("单据名称")};
    for (int col = 0; col < 3; ++col) {
        m_grid->SetTextMatrix(0, col, captions.at(col));
        m_grid->SetFixedAlignment(col, 4);
    }
    m_grid->SetColWidth(0, 0);
    m_grid->SetColWidth(1, 1600);
    m_grid->SetColWidth(2, 3200);
    m_grid->DefineCol(2, 20, 0, SuperGrid::TextInput);
    connect(m_grid, &SuperGrid::EnterCell, this, &VouchTypePage::enterCell);
    connect(m_grid, &SuperGrid::RowLeave, this, &VouchTypePage::rowLeave);
    // Ending an edit makes the page leavable again, and adding and deleting are offered only while
    // no cell is being edited.
    connect(m_grid, &SuperGrid::EditStateChange, this, [this](bool editing) {
        if (!editing)
            m_canLeave = true;
        emit addDeleteEnabled(!editing, !editing);
    });
}

QString VouchTypePage::task() const
{
    // The task name joins the session's side flag to a fixed suffix; each write and removal runs
    // between TaskBegin and TaskEnd on it.
    return gSession.cFlag + QStringLiteral("0301");
}

void VouchTypePage::show()
{
    // The grid is read once; later shows only put the cursor on the last row's name cell and
    // refresh its lock and the buttons.
    if (!m_loaded)
        load();
    m_grid->SetRow(m_grid->Rows() - 1);
    m_grid->SetCol(2);
    enterCell();
}

void VouchTypePage::load()
{
    try {
        // On failure the grid stays as it was and m_loaded stays false, so the next show reads
        // again.
        m_stored = VouchTypes::Load(SessionEngineContext(), m_shown);
    } catch (const KdError &e) {
        showError({}, e);
        return;
    }
    m_grid->SetRedraw(false);
    // One caption row plus one per stored type; the empty entry row for a new type comes later
    // from add or a successful write.
    m_grid->SetRows(1 + int(m_stored.size()));
    for (int i = 0; i < m_stored.size(); ++i) {
        m_grid->SetTextMatrix(i + 1, 0, m_stored.at(i).code);
        m_grid->SetTextMatrix(i + 1, 1, m_stored.at(i).kind);
        m_grid->SetTextMatrix(i + 1, 2, m_stored.at(i).name);
    }
    m_grid->SetRedraw(true);
    m_loaded = true;
}

// The name as last read or written for a code, used to put a row back when a change is refused;
// empty for an unknown code, such as a row never written.
QString VouchTypePage::oldName(const QString &code) const
{
    for (const VouchTypeRow &row : m_stored)
        if (row.code == code)
            return row.name;
    return {};
}

void VouchTypePage::enterCell()
{
    const int row = m_grid->Row();
    if (row < 1)
        return;
    // Only code and kind decide whether a type is fixed; a fixed row is locked against editing and
    // cannot be deleted, while adding stays possible.
    const VouchTypeRow current{m_grid->TextMatrix(row, 0), m_grid->TextMatrix(row, 1), {}};
    const bool fixed = VouchTypes::IsFixed(current);
    m_grid->SetCellLocked(fixed);
    emit addDeleteEnabled(true, !fixed);
}

void VouchTypePage::rowLeave(int &cancel, int row, int &col)
{
    if (row < 1)
        return;
    // col is the column the cursor lands in, and it is the name column for every outcome.
    col = 2;
    const QString code = m_grid->TextMatrix(row, 0);
    const QString name = m_grid->TextMatrix(row, 2).trimmed();
    const EngineContext ctx = SessionEngineContext();
    try {
        // An empty name means dropping the row: a row never written is just removed, a type still
        // in use gets its old name back, and any other goes through removeRow.
        if (name.isEmpty()) {
            if (ShowMsg(QStringLiteral("类别名称不能为空，删除此行吗"), MsgStyle::Question) != 6) {
                cancel = 1;
                m_canLeave = false;
                return;
            }
            m_canLeave = true;
            if (code.isEmpty()) {
                removeLater(m_grid, row);
                return;
            }
            if (VouchTypes::IsUsed(ctx, code)) {
                ShowMsg(VouchTypes::Used, MsgStyle::Warning);
                m_grid->SetTextMatrix(row, 2, oldName(code));
                return;
            }
            removeRow(row, code);
            return;
        }
        // The name check runs before the task is taken, so a refused name keeps the cursor in the
        // row with nothing written.
        if (const QString refusal = VouchTypes::NameRefusal(ctx, name, code); !refusal.isEmpty()) {
            ShowMsg(refusal, MsgStyle::Warning);
            cancel = 1;
            m_canLeave = false;
            return;
        }
        // When the task cannot be taken, the row reverts to its old name (empty for a new row) and
        // the leave is not cancelled.
        if (!TaskBegin(task())) {
            m_grid->SetTextMatrix(row, 2, oldName(code));
            return;
        }
        if (code.isEmpty()) {
            // An empty code from Add means no further type can be added; the row keeps its text
            // and the cursor stays in it.
            const QString added = VouchTypes::Add(ctx, name, m_shown);
            if (added.isEmpty()) {
                TaskEnd(task());
                ShowMsg(VouchTypes::TooMany, MsgStyle::Warning);
                cancel = 1;
                m_canLeave = false;
                return;
            }
            m_grid->SetTextMatrix(row, 0, added);
            m_grid->SetTextMatrix(row, 1, VouchTypes::OwnKind(ctx));
            // m_stored follows each successful write, so oldName and later reverts see the new
            // name.
            m_stored.append({added, VouchTypes::OwnKind(ctx), name});
        } else {
            if (const QString refusal = VouchTypes::Rename(ctx, code, name, m_shown); !refusal.isEmpty()) {
                // The row keeps what was typed and may be left.
                TaskEnd(task());
                ShowMsg(refusal, MsgStyle::Warning);
                m_canLeave = true;
                return;
            }
            for (VouchTypeRow &stored : m_stored)
                if (stored.code == code)
                    stored.name = name;
        }
        TaskEnd(task());
        m_grid->SetTextMatrix(row, 2, name);
        // A write may use up the entry row, so a fresh one is added when the limit allows.
        ensureEntryRow();
        m_canLeave = true;
    } catch (const KdError &e) {
        TaskEnd(task());
        showError(QStringLiteral("单据类型保存失败："), e);
        cancel = 1;
        m_canLeave = false;
    }
}

// The grid keeps one empty row for a new type while fewer than ten exist.
void VouchTypePage::ensureEntryRow()
{
    // Own types are rows whose kind is neither empty nor "发票", so the entry row never counts; an
    // entry row is one with no code yet. Example: nine own types and no row without a code gives
    // one more row, while ten own types give none.
    int own = 0;
    bool entry = false;
    for (int r = 1; r < m_grid->Rows(); ++r) {
        const QString kind = m_grid->TextMatrix(r, 1);
        own += !kind.isEmpty() && kind != QStringLiteral("发票");
        entry |= m_grid->TextMatrix(r, 0).isEmpty();
    }
    if (!entry && own < 10)
        m_grid->SetRows(m_grid->Rows() + 1);
}

bool VouchTypePage::removeRow(int row, const QString &code)
{
    // Returns false and leaves the grid untouched when the task cannot be taken, the engine
    // refuses, or the removal throws; a refusal is shown only after the task has ended.
    if (!TaskBegin(task()))
        return false;
    QString refusal;
    bool failed = false;
    try {
        refusal = VouchTypes::Remove(SessionEngineContext(), code, m_shown);
    } catch (const KdError &e) {
        showError(QStringLiteral("单据类型删除失败："), e);
        failed = true;
    }
    TaskEnd(task());
    if (!refusal.isEmpty())
        ShowMsg(refusal, MsgStyle::Warning);
    if (failed || !refusal.isEmpty())
        return false;
    // The stored copy drops the code at once; the grid row goes after the current event, and the
    // entry row is restored then, since the removal may bring own types below ten.
    m_stored.removeIf([&code](const VouchTypeRow &r) { return r.code == code; });
    QTimer::singleShot(0, this, [this, row] {
        if (row < m_grid->Rows())
            m_grid->RemoveItem(row);
        ensureEntryRow();
    });
    return true;
}

bool VouchTypePage::canLeave()
{
    // An EndEdit result of 1 keeps the page; otherwise the flag left by the last row leave or edit
    // decides.
    if (m_grid->EndEdit() == 1)
        m_canLeave = false;
    return m_canLeave;
}

void VouchTypePage::add()
{
    // The limit is counted over the grid's rows as in ensureEntryRow, before the current edit is
    // ended; an edit that does not end stops the add.
    int own = 0;
    for (int r = 1; r < m_grid->Rows(); ++r) {
        const QString kind = m_grid->TextMatrix(r, 1);
        own += !kind.isEmpty() && kind != QStringLiteral("发票");
    }
    if (own >= 10) {
        ShowMsg(VouchTypes::TooMany, MsgStyle::Warning);
        return;
    }
    if (m_grid->EndEdit() == 1)
        return;
    // Adding and deleting stay off until the grid reports the next change of edit state.
    emit addDeleteEnabled(false, false);
    ensureEntryRow();
    m_grid->SetRow(m_grid->Rows() - 1);
    m_grid->SetCol(2);
    m_grid->setFocus();
}

void VouchTypePage::remove()
{
    const int row = m_grid->Row();
    // A data row must be under the cursor. A row without a code was never written, so deleting it
    // only clears the typed name.
    if (m_grid->Rows() < 2 || row < 1)
        return;
    const QString code = m_grid->TextMatrix(row, 0);
    if (code.isEmpty()) {
        m_grid->SetTextMatrix(row, 2, QString());
        return;
    }
    // Fixed types are passed over without a message; others must pass the engine's delete check
    // and then the user's confirmation before removeRow.
    if (VouchTypes::IsFixed({code, m_grid->TextMatrix(row, 1), {}}))
        return;
    try {
        if (const QString refusal = VouchTypes::DeleteRefusal(SessionEngineContext(), code); !refusal.isEmpty()) {
            ShowMsg(refusal, MsgStyle::Warning);
            return;
        }
    } catch (const KdError &e) {
        showError({}, e);
        return;
    }
    // Any answer other than 6 keeps the row, as in rowLeave.
    if (ShowMsg(QStringLiteral("确定删除当前记录吗"), MsgStyle::Question) != 6)
        return;
    removeRow(row, code);
}

// ---- settlement-style subjects -------------------------------------------

SettleStylePage::SettleStylePage(SuperGrid *grid, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_grid(grid), m_dialogParent(dialogParent)
{
    // Column 0 holds the row id, hidden at width 0; style and currency are chosen from drop-down
    // lists, and column 3 holds the subject code.
    m_grid->SetCols(4);
    m_grid->SetFixedCols(1);
    m_grid->SetFixedRows(1);
    m_grid->SetRows(2);
    m_grid->SetAllowUserResizing(1);
    const QStringList captions{QStringLiteral("自动编号"), QStringLiteral("结算方式"), QStringLiteral("币    种"),
                               QStringLiteral("科    目")};
    for (int col = 0; col < 4; ++col) {
        m_grid->SetTextMatrix(0, col, captions.at(col));
        m_grid->SetFixedAlignment(col, 4);
    }
    m_grid->SetColWidth(0, 0);
    for (int col = 1; col < 4; ++col)
        m_grid->SetColWidth(col, 1800);
    m_grid->DefineCol(1, 12, 0, SuperGrid::TextInput);
    m_grid->DefineCol(2, 15, 0, SuperGrid::TextInput);
    m_grid->DefineCol(3, 15, 1, SuperGrid::TextInput);
    m_grid->SetColStyle(1, SuperGrid::DropDownStyle);
    m_grid->SetColStyle(2, SuperGrid::DropDownStyle);
    connect(m_grid, &SuperGrid::FillComboList, this, &SettleStylePage::fillCombo);
    connect(m_grid, &SuperGrid::CellCheck, this, &SettleStylePage::cellCheck);
    connect(m_grid, &SuperGrid::RowLeave, this, &SettleStylePage::rowLeave);
    // A code picked in the subject picker replaces the typed text; an empty result leaves the text
    // as it was.
    connect(m_grid, &SuperGrid::RefClick, this, [this](QString &text, int, int) {
        const QString code = PickSubject(m_dialogParent, text);
        if (!code.isEmpty())
            text = code;
    });
    // Adding and deleting are offered only outside an edit and while the last row leave let the
    // cursor go.
    connect(m_grid, &SuperGrid::EditStateChange, this,
            [this](bool editing) { emit addDeleteEnabled(!editing && m_canLeave); });
}

bool SettleStylePage::show()
{
    // Unlike the document types, this page is read again on every show; with no settlement styles
    // defined it is refused and the caller gets false.
    QVector<SettleStyleRow> rows;
    try {
        const EngineContext ctx = SessionEngineContext();
        if (!SettleStyleSubjects::HasStyles(ctx)) {
            ShowMsg(SettleStyleSubjects::NoStyles, MsgStyle::Warning);
            return false;
        }
        rows = SettleStyleSubjects::Load(ctx, m_shown);
    } catch (const KdError &e) {
        showError({}, e);
        return false;
    }
    m_grid->SetRedraw(false);
    // Shrinking to the caption row first drops the old rows; the one row past the data is the
    // empty entry row.
    m_grid->SetRows(1);
    m_grid->SetRows(2 + int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_grid->SetTextMatrix(i + 1, 0, rows.at(i).id);
        m_grid->SetTextMatrix(i + 1, 1, rows.at(i).style);
        m_grid->SetTextMatrix(i + 1, 2, rows.at(i).currency);
        m_grid->SetTextMatrix(i + 1, 3, rows.at(i).code);
    }
    m_grid->SetRedraw(true);
    m_grid->SetRow(1);
    m_grid->SetCol(1);
    m_canLeave = true;
    emit addDeleteEnabled(true);
    return true;
}

SettleStyleRow SettleStylePage::rowAt(int row) const
{
    // The id is taken as stored, the other three cells trimmed.
    return {m_grid->TextMatrix(row, 0), m_grid->TextMatrix(row, 1).trimmed(), m_grid->TextMatrix(row, 2).trimmed(),
            m_grid->TextMatrix(row, 3).trimmed()};
}

// Column 1 lists style names and column 2 currency names; any other column, or an engine error,
// leaves the list empty.
void SettleStylePage::fillCombo(int row, int col, QStringList &list)
{
    // An empty row always remains for the next entry.
    if (row == m_grid->Rows() - 1)
        m_grid->SetRows(m_grid->Rows() + 1);
    list.clear();
    try {
        const EngineContext ctx = SessionEngineContext();
        if (col == 1) {
            list = SettleStyleSubjects::StyleNames(ctx);
            if (list.isEmpty())
                ShowMsg(QStringLiteral("请先输入结算方式表"), MsgStyle::Warning);
        } else if (col == 2) {
            list = SettleStyleSubjects::CurrencyNames(ctx);
            if (list.isEmpty())
                ShowMsg(QStringLiteral("请先输入币种表"), MsgStyle::Information);
        }
    } catch (const KdError &e) {
        showError({}, e);
    }
}

void SettleStylePage::cellCheck(QString &text, int &cancel, int, int col)
{
    // Only the subject column is checked. A refusal, including an engine error's description,
    // keeps the cursor in the cell; otherwise the engine's code replaces the typed text.
    if (col != 3)
        return;
    QString code;
    QString refusal;
    try {
        refusal = SettleStyleSubjects::CheckSubject(SessionEngineContext(), text, &code);
    } catch (const KdError &e) {
        refusal = e.description();
    }
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        cancel = 1;
        return;
    }
    text = code;
}

void SettleStylePage::rowLeave(int &cancel, int row, int &col)
{
    if (row < 1)
        return;
    SettleStyleRow data = rowAt(row);
    // A row with all four cells empty is the entry row or one cleared by the user, and is left
    // without any write.
    if (data.id.isEmpty() && data.style.isEmpty() && data.currency.isEmpty() && data.code.isEmpty()) {
        m_canLeave = true;
        return;
    }
    const EngineContext ctx = SessionEngineContext();
    try {
        int emptyCol = 1;
        // IncompleteQuestion reports the missing cell through emptyCol; declining puts the cursor
        // there, and agreeing drops the row, first from storage when it has an id.
        if (const QString question = SettleStyleSubjects::IncompleteQuestion(data, &emptyCol); !question.isEmpty()) {
            if (ShowMsg(question, MsgStyle::Question) != 6) {
                cancel = 1;
                col = emptyCol;
                m_canLeave = false;
                return;
            }
            m_canLeave = true;
            // Refused, the row stays as the user left it.
            if (!data.id.isEmpty()) {
                if (const QString refusal = SettleStyleSubjects::Remove(ctx, data, m_shown);
                    !refusal.isEmpty()) {
                    ShowMsg(refusal, MsgStyle::Warning);
                    return;
                }
            }
            removeLater(m_grid, row);
            return;
        }
        // Write gives back the id, or a refusal with the column to return to; changedSince marks a
        // row changed since this page read it.
        const SettleStyleWrite written = SettleStyleSubjects::Write(ctx, data, m_shown);
        if (written.changedSince) {
            // The row keeps what was typed and may be left: the page is read
            // again when it is shown next.
            ShowMsg(written.refusal, MsgStyle::Warning);
            m_canLeave = true;
            return;
        }
        if (!written.refusal.isEmpty()) {
            ShowMsg(written.refusal, MsgStyle::Warning);
            cancel = 1;
            col = written.col;
            m_canLeave = false;
            return;
        }
        // The id written back marks the row as stored, which the removal paths check before asking
        // the engine.
        m_grid->SetTextMatrix(row, 0, written.id);
        // Writing the last row appends a new entry row below it.
        if (row == m_grid->Rows() - 1)
            m_grid->SetRows(m_grid->Rows() + 1);
        m_canLeave = true;
        emit addDeleteEnabled(true);
    } catch (const KdError &e) {
        showError(QStringLiteral("结算方式科目保存失败："), e);
        cancel = 1;
        m_canLeave = false;
    }
}

bool SettleStylePage::canLeave()
{
    // Unlike the document types, the flag is reset first, so only the current edit decides and an
    // earlier refused row leave does not hold the page.
    m_canLeave = true;
    if (m_grid->EndEdit() == 1)
        m_canLeave = false;
    return m_canLeave;
}

void SettleStylePage::add()
{
    if (m_grid->EndEdit() == 1)
        return;
    m_grid->SetRow(m_grid->Rows() - 1);
    m_grid->SetCol(1);
    m_grid->setFocus();
}

void SettleStylePage::remove()
{
    const int row = m_grid->Row();
    if (m_grid->Rows() < 2 || row < 1)
        return;
    // The last row is the entry row and is refused with a message.
    if (row == m_grid->Rows() - 1) {
        ShowMsg(QStringLiteral("此行不能删除"), MsgStyle::Warning);
        return;
    }
    if (ShowMsg(QStringLiteral("确定删除当前记录吗"), MsgStyle::Question) != 6)
        return;
    const SettleStyleRow data = rowAt(row);
    try {
        // A row without an id was never stored and only leaves the grid; a stored row leaves the
        // grid only after the engine accepts its removal.
        if (!data.id.isEmpty()) {
            if (const QString refusal = SettleStyleSubjects::Remove(SessionEngineContext(), data, m_shown);
                !refusal.isEmpty()) {
                ShowMsg(refusal, MsgStyle::Warning);
                return;
            }
        }
    } catch (const KdError &e) {
        showError(QStringLiteral("结算方式科目删除失败："), e);
        return;
    }
    m_grid->RemoveItem(row);
}
