#pragma once

#include "platform/controls/flexgrid.h"

#include <QHash>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QToolButton;

// The editable grid of the entry windows. A cell is edited in place:
// Space or F2 opens the current cell with its text, a typed character
// opens it with that character, Esc drops the edit and restores the cell,
// Enter takes it, Tab (Shift+Tab) takes it and moves to the next
// (previous) cell, Up and Down take it and move a row.
//
// Taking an edit asks CellCheck first; a row whose cells were changed is
// left only after RowLeave agreed (the window saves the row there).
// Fixed cells, locked cells, hidden columns and a ReadOnly grid take no
// edit. A move by the program (SetRow, SetCol, SetRows, Sort, ...) drops
// an open edit: windows call EndEdit before they act on the rows.
class SuperGrid : public FlexGrid
{
    Q_OBJECT
public:
    enum InputKind { TextInput = 0, WholeNumberInput = 2, DecimalInput = 4 };
    enum { DropDownStyle = 4 };

    explicit SuperGrid(QWidget *parent = nullptr);
    ~SuperGrid() override;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // How a column takes input: maximum length (0 none), a reference button
    // (1) that raises RefClick, the input kind (0 or 1 text, 2 whole
    // number, 4 decimal number) and the decimals of a decimal number.
    void DefineCol(int col, int maxLength, int refButton, int inputKind, int decimals = 0);
    int ColStyle(int col) const { return m_colStyle.value(col, 0); }
    void SetColStyle(int col, int style);         // 4: a drop-down list filled by FillComboList

    bool CellLocked() const;                      // of the current cell
    void SetCellLocked(bool locked);

    int EditState() const { return m_editor ? 1 : 0; }
    // Whether `object` is the open editor of a cell (of any grid): a window's
    // keys leave such an editor its own Esc, Enter and Tab.
    static bool IsCellEditor(const QObject *object);
    bool RowModified() const { return m_rowModified; }
    QWidget *Editor() const { return m_editor; }

    // Takes the edit in progress and, for a changed row, asks RowLeave,
    // before it returns: 2 accepted, 1 refused.
    int EndEdit();

signals:
    void EditStateChange(bool editing);
    // A typed value is to be taken: a handler may change the text, or set
    // cancel to 1 to keep the edit open.
    void CellCheck(QString &text, int &cancel, int row, int col);
    // A changed row is left, or EndEdit was called: the handler saves the
    // row; cancel 1 keeps the row current at the column left in `col`.
    void RowLeave(int &cancel, int row, int &col);
    void FillComboList(int row, int col, QStringList &list);
    // The cell's reference button (or F2 in the edit): the handler returns
    // the chosen code in `text`.
    void RefClick(QString &text, int row, int col);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool canLeaveCell(int newRow, int newCol) override;
    void abortEdit() override;
    void viewChanged() override;
    void keyPressEvent(QKeyEvent *event) override;
    void handleKey(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    struct ColDef
    {
        int maxLength = 0;
        bool refButton = false;
        int inputKind = TextInput;
        int decimals = 0;
    };

    // Opens the current cell: with its text selected, or emptied for what
    // the user started typing (`typed`, or an input method's text to come).
    bool beginEdit(const QString &typed, bool emptied = false);
    bool commitEdit();
    void cancelEdit();
    void closeEditor();
    bool askRowLeave();
    QString editorText() const;
    void setEditorText(const QString &text);
    void placeEditor();
    void pressRefButton();
    void moveByTab(bool backwards);
    void forwardToEditor(QEvent *event);

    bool m_readOnly = false;
    QHash<int, ColDef> m_colDefs;
    QHash<int, int> m_colStyle;

    QPointer<QWidget> m_editor;
    QLineEdit *m_lineEdit = nullptr;
    QComboBox *m_combo = nullptr;
    QToolButton *m_refButton = nullptr;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_rowModified = false;
    bool m_checking = false;
    bool m_forwarding = false;
};
