/*
 * Adds in-place cell editing to FlexGrid. A typed character, Space, F2 or input method text opens
 * a single QLineEdit or QComboBox over the current cell, as a child of the viewport. The grid
 * filters that editor's events and turns Esc, Enter, Tab, Up and Down into cancel, commit and
 * move. A commit runs CellCheck and writes the text into the cell, and a real change marks the row
 * modified; leaving such a row then asks RowLeave, through canLeaveCell or EndEdit. beginEdit sets
 * m_editor, m_lineEdit, m_combo and m_refButton together and closeEditor clears them together, so
 * the other methods test m_editor first.
 */
#include "platform/controls/supergrid.h"

#include "platform/controls/controlunits.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace {
// Marking editors by object name lets IsCellEditor recognise an editor of any grid from the object
// alone.
const QString kEditorName = QStringLiteral("SuperGridEditor");
}

bool SuperGrid::IsCellEditor(const QObject *object)
{
    return object && object->objectName() == kEditorName;
}

SuperGrid::SuperGrid(QWidget *parent)
    : FlexGrid(parent)
{
    // Chinese is typed through an input method: its text opens the cell too.
    setAttribute(Qt::WA_InputMethodEnabled);
}

SuperGrid::~SuperGrid()
{
    // An editor still open here would otherwise keep delivering its events to this grid's
    // eventFilter while the grid is torn down.
    if (m_editor)
        m_editor->removeEventFilter(this);
}

void SuperGrid::SetReadOnly(bool readOnly)
{
    // Going read-only drops an open edit without CellCheck, so typed text is lost rather than
    // taken, and turning off the input method stops composed text from opening cells.
    if (readOnly)
        abortEdit();
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

void SuperGrid::DefineCol(int col, int maxLength, int refButton, int inputKind, int decimals)
{
    // Negative lengths and decimals clamp to 0, meaning no limit and no decimal part; any nonzero
    // refButton gives a button.
    m_colDefs[col] = {std::max(maxLength, 0), refButton != 0, inputKind, std::max(decimals, 0)};
}

void SuperGrid::SetColStyle(int col, int style)
{
    m_colStyle[col] = style;
}

bool SuperGrid::CellLocked() const
{
    return cellLockedAt(Row(), Col());
}

void SuperGrid::SetCellLocked(bool locked)
{
    setCellLockedAt(Row(), Col(), locked);
}

// ---- the edit ---------------------------------------------------------------

bool SuperGrid::beginEdit(const QString &typed, bool emptied)
{
    const int row = Row(), col = Col();
    // Refused, with no editor created, when an edit is already open, the grid is read-only, the
    // cell is fixed or locked, or its column or row is hidden at zero size.
    if (m_editor || m_readOnly || !isDataCell(row, col) || cellLockedAt(row, col)
        || colWidthPixels(col) == 0 || rowHeightPixels(row) == 0)
        return false;
    ensureVisible(row, col);
    m_editRow = row;
    m_editCol = col;
    const QString text = TextMatrix(row, col);
    // A typed prefix overrides the cell's own text: with items "Apple" and "Banana", typing "b"
    // selects index 1. With no match and text not in the list, the index is -1 and nothing is
    // selected.
    if (ColStyle(col) == DropDownStyle) {
        QStringList items;
        emit FillComboList(row, col, items);
        m_combo = new QComboBox(viewport());
        m_combo->addItems(items);
        int index = m_combo->findText(text);
        if (!typed.isEmpty()) {
            for (int i = 0; i < items.size(); ++i) {
                if (items[i].startsWith(typed, Qt::CaseInsensitive)) {
                    index = i;
                    break;
                }
            }
        }
        m_combo->setCurrentIndex(index);
        m_editor = m_combo;
    } else {
        // A column never passed to DefineCol gets the default ColDef: plain text, no limit, no
        // button.
        const ColDef def = m_colDefs.value(col);
        m_lineEdit = new QLineEdit(viewport());
        m_lineEdit->setFrame(false);
        if (def.maxLength > 0)
            m_lineEdit->setMaxLength(def.maxLength);
        if (def.inputKind == WholeNumberInput) {
            m_lineEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*")),
                                                                     m_lineEdit));
        } else if (def.inputKind == DecimalInput) {
            // With decimals 2 the pattern accepts "-12.34" but refuses a third decimal; with 0 a
            // decimal column takes whole numbers only.
            const QString pattern = def.decimals > 0 ? QStringLiteral("-?\\d*\\.?\\d{0,%1}").arg(def.decimals)
                                                     : QStringLiteral("-?\\d*");
            m_lineEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), m_lineEdit));
        }
        if (ColAlignment(col) / 3 == 2 || def.inputKind == WholeNumberInput || def.inputKind == DecimalInput)
            m_lineEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (def.refButton) {
            // As a child of the line edit the button is deleted with it, so closeEditor only
            // forgets the pointer; NoFocus keeps the focus in the text while it is clicked.
            m_refButton = new QToolButton(m_lineEdit);
            m_refButton->setObjectName(QStringLiteral("cmdCellRef"));
            m_refButton->setText(QStringLiteral("…"));
            m_refButton->setToolTip(QStringLiteral("参照 (F2)"));
            m_refButton->setFocusPolicy(Qt::NoFocus);
            m_refButton->setCursor(Qt::ArrowCursor);
            connect(m_refButton, &QToolButton::clicked, this, &SuperGrid::pressRefButton);
        }
        // With nothing typed the old text is selected, so a key replaces it; otherwise the field
        // starts with the typed text, or empty for input method text about to arrive.
        m_lineEdit->setText(typed.isEmpty() && !emptied ? text : typed);
        if (typed.isEmpty() && !emptied)
            m_lineEdit->selectAll();
        m_editor = m_lineEdit;
    }
    m_editor->setObjectName(kEditorName);
    // The filter is installed before the editor gets focus, so the first key already passes
    // through eventFilter.
    m_editor->installEventFilter(this);
    placeEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    emit EditStateChange(true);
    return true;
}

QString SuperGrid::editorText() const
{
    if (m_combo)
        return m_combo->currentText();
    return m_lineEdit ? m_lineEdit->text() : QString();
}

void SuperGrid::setEditorText(const QString &text)
{
    if (m_combo)
        m_combo->setCurrentIndex(m_combo->findText(text));
    else if (m_lineEdit)
        m_lineEdit->setText(text);
}

void SuperGrid::placeEditor()
{
    if (!m_editor)
        return;
    const QRect rect = cellRect(m_editRow, m_editCol);
    if (rect.isEmpty()) {
        // The edit is parked outside the viewport instead of closed, so its text survives
        // scrolling; viewChanged calls placeEditor again once the cell is back.
        m_editor->setGeometry(-1000, -1000, 10, 10);   // scrolled away; the edit stays open
        return;
    }
    m_editor->setGeometry(rect.adjusted(1, 1, -1, -1));
    if (m_refButton) {
        // The button is a square as tall as the field at its right end, and the right text margin
        // keeps the text from running under it.
        const int side = m_lineEdit->height();
        m_refButton->setGeometry(m_lineEdit->width() - side, 0, side, side);
        m_lineEdit->setTextMargins(0, 0, side, 0);
    }
}

void SuperGrid::closeEditor()
{
    if (!m_editor)
        return;
    QWidget *editor = m_editor;
    // While a message box holds the activation the editor has no focus, but
    // the window gives it back to it; once the editor is gone the window
    // would give it to its first field instead.
    QWidget *windowFocus = editor->window()->focusWidget();
    const bool hadFocus = editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget())
                          || windowFocus == editor || editor->isAncestorOf(windowFocus);
    editor->removeEventFilter(this);
    editor->hide();
    // deleteLater is used because closeEditor runs from inside the editor's own key handling (Esc,
    // Enter in eventFilter); deleting it at once would destroy the object still handling the
    // event.
    editor->deleteLater();
    m_editor = nullptr;
    m_lineEdit = nullptr;
    m_combo = nullptr;
    m_refButton = nullptr;
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

bool SuperGrid::commitEdit()
{
    if (!m_editor)
        return true;
    // A CellCheck handler that moves the cell or calls EndEdit re-enters here; the nested call
    // refuses instead of emitting CellCheck again.
    if (m_checking)
        return false;
    QString text = editorText();
    int cancel = 0;
    m_checking = true;
    emit CellCheck(text, cancel, m_editRow, m_editCol);
    m_checking = false;
    if (!m_editor)
        return true;   // the handler dropped the edit
    // The edit stays open with the handler's possibly changed text, selected so retyping replaces
    // it.
    if (cancel) {
        setEditorText(text);
        m_editor->setFocus(Qt::OtherFocusReason);
        if (m_lineEdit)
            m_lineEdit->selectAll();
        return false;
    }
    const int row = m_editRow, col = m_editCol;
    closeEditor();
    // Only a real change marks the row, so retyping the same value never raises RowLeave.
    if (TextMatrix(row, col) != text) {
        SetTextMatrix(row, col, text);
        m_rowModified = true;
    }
    emit EditStateChange(false);
    return true;
}

void SuperGrid::cancelEdit()
{
    if (!m_editor)
        return;
    closeEditor();
    emit EditStateChange(false);
}

void SuperGrid::abortEdit()
{
    cancelEdit();
}

bool SuperGrid::askRowLeave()
{
    if (!m_rowModified)
        return true;
    int cancel = 0;
    // The handler may change col on refusal; for example, cancel 1 with col 3 puts the cursor on
    // column 3 of the same row. A column out of range is ignored.
    int col = Col();
    emit RowLeave(cancel, Row(), col);
    if (cancel) {
        if (col != Col() && col >= 0 && col < Cols())
            setCurrent(Row(), col);
        ensureVisible(Row(), Col());
        return false;
    }
    // The flag clears only on acceptance, so a refused row is asked again on the next attempt.
    m_rowModified = false;
    return true;
}

bool SuperGrid::canLeaveCell(int newRow, int)
{
    // A move first takes the edit, and a refusal from CellCheck blocks it; moves within the row
    // skip RowLeave.
    if (!commitEdit())
        return false;
    return newRow == Row() || askRowLeave();
}

int SuperGrid::EndEdit()
{
    // Example: CellCheck accepts, the row was changed, and RowLeave sets cancel 1; the edit is
    // taken but 1 is returned.
    if (!commitEdit())
        return 1;
    return askRowLeave() ? 2 : 1;
}

void SuperGrid::pressRefButton()
{
    if (!m_editor || !m_lineEdit)
        return;
    QString text = m_lineEdit->text();
    emit RefClick(text, m_editRow, m_editCol);
    // A RefClick handler may close the edit, for instance by moving; m_lineEdit is then null and
    // the returned text is dropped.
    if (m_lineEdit) {
        m_lineEdit->setText(text);
        m_lineEdit->setFocus(Qt::OtherFocusReason);
    }
}

void SuperGrid::viewChanged()
{
    placeEditor();
}

// ---- keys and mouse -------------------------------------------------------------

void SuperGrid::moveByTab(bool backwards)
{
    const QPoint next = neighbourCell(Row(), Col(), backwards ? -1 : 1);
    // A negative x means there is no further cell, so Tab on the last cell stays put.
    if (next.x() >= 0)
        moveTo(next.y(), next.x());
}

bool SuperGrid::event(QEvent *event)
{
    // Tab moves between cells, not out of the grid, while it can take input.
    if (event->type() == QEvent::KeyPress && !m_readOnly) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // When the grid is read-only, Tab falls through here and moves focus out of the grid as usual.
    return FlexGrid::event(event);
}

void SuperGrid::forwardToEditor(QEvent *event)
{
    // What the editor leaves unhandled travels up to the grid, an ancestor:
    // sent back it would bounce between the two. That way up has already
    // passed it on to the window, so it stops here.
    if (m_forwarding) {
        event->ignore();
        return;
    }
    m_forwarding = true;
    QApplication::sendEvent(m_editor, event);
    m_forwarding = false;
    // Accepted after delivery, so the event does not also travel on from the grid.
    event->accept();
}

void SuperGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the grid while a cell is open belong to the edit.
    if (m_editor) {
        forwardToEditor(event);
        return;
    }
    FlexGrid::keyPressEvent(event);
}

void SuperGrid::handleKey(QKeyEvent *event)
{
    if (!m_readOnly) {
        // Ctrl and Alt combinations are left to FlexGrid; Shift is allowed so capitals can open a
        // cell.
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            moveByTab(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
            event->accept();
            return;
        case Qt::Key_Space:
        case Qt::Key_F2:
            beginEdit({});
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Outside an edit, Enter moves on like Tab rather than opening the cell.
            moveByTab(false);
            event->accept();
            return;
        default:
            break;
        }
        const QString text = event->text();
        // isPrint keeps control characters such as Backspace's from opening a cell.
        if (plain && !text.isEmpty() && text.at(0).isPrint()) {
            beginEdit(text);
            event->accept();
            return;
        }
    }
    FlexGrid::handleKey(event);
}

void SuperGrid::inputMethodEvent(QInputMethodEvent *event)
{
    // Events with neither committed nor composing text open nothing.
    if (m_readOnly || (event->commitString().isEmpty() && event->preeditString().isEmpty())) {
        event->ignore();
        return;
    }
    // emptied=true opens the cell empty so the composed text replaces the old value; an uneditable
    // cell leaves the event ignored.
    if (!m_editor && !beginEdit({}, true)) {
        event->ignore();
        return;
    }
    forwardToEditor(event);
}

QVariant SuperGrid::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle)
        return cellRect(Row(), Col()).translated(viewport()->pos());
    if (query == Qt::ImEnabled)
        return !m_readOnly;
    return FlexGrid::inputMethodQuery(query);
}

bool SuperGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor)
        return FlexGrid::eventFilter(watched, event);
    if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A key with no code (0) raises no KeyUp; false lets the editor see the release too.
        if (const int code = KeyCode::fromEvent(key))
            emit KeyUp(code, KeyCode::shiftOf(key->modifiers()));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        cancelEdit();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter takes the edit but stays on the cell; if CellCheck refuses, the edit remains open.
        commitEdit();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (commitEdit())
            moveByTab(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_combo)
            return false;   // the list's own choice
        // The commit comes first; the synthetic key, with modifiers dropped, goes straight to
        // FlexGrid's navigation.
        if (commitEdit()) {
            QKeyEvent move(QEvent::KeyPress, key->key(), Qt::NoModifier);
            FlexGrid::handleKey(&move);
        }
        return true;
    case Qt::Key_F2:
        // F2 is consumed even without a button, so the editor never handles it.
        if (m_refButton)
            pressRefButton();
        return true;
    default:
        return false;
    }
}
