#pragma once

#include "kit/vouchermodel.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>

class KdEdit;
class QGridLayout;
class QLabel;
class QPrinter;
class SuperGrid;
class VoucherDesign;

// The document control: a card laid out from its template, viewing a
// VoucherModel. The title on top, the header fields as caption + edit
// field (objectName = the field's key, the caption "<key>_Label") in rows
// of three, and the lines in a grid ("Lines") with a totals row.
//
// The card talks to it through the events below; their check protocol:
// CellCheck's result starts at -1. Left so, the field takes the returned
// text; 1 means the handler put a replacement into the text, taken too;
// 0 refuses, and the field keeps the typed text for correction. A text
// that RefClick returns is checked through CellCheck like typed text.
class Voucher : public QWidget
{
    Q_OBJECT
public:
    explicit Voucher(QWidget *parent = nullptr);
    ~Voucher() override;

    VoucherModel &Model() { return *m_model; }
    const VoucherModel &Model() const { return *m_model; }

    // --- set-up (the model's, and the face's)
    void SetDbConnection(const KdDatabase &db) { m_model->SetDbConnection(db); }
    QString TemplateName() const { return m_model->TemplateName(); }
    void SetTemplateName(const QString &name) { m_model->SetTemplateName(name); }
    int OpenTemplate() { return m_model->OpenTemplate(); }
    QString TitleText() const;
    void SetTitleText(const QString &text);
    long TitleColor() const { return m_titleColor; }    // colour code: 255 red, 0 black
    void SetTitleColor(long color);
    QColor EditColor() const { return m_editColor; }    // cells the user types
    void SetEditColor(const QColor &color) { m_editColor = color; }
    QColor FixedColor() const { return m_fixedColor; }  // cells that follow from others
    void SetFixedColor(const QColor &color) { m_fixedColor = color; }
    void SetSize(int widthTwips, int heightTwips);
    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool redraw);
    void ClearView(int mode = 2);
    // Settings the card gives once at load; kept for it to read back, they
    // change nothing here (one connect mode, one entry mode).
    int LifeState() const { return m_lifeState; }
    void SetLifeState(int state) { m_lifeState = state; }
    int ConnectMode() const { return m_connectMode; }
    void SetConnectMode(int mode) { m_connectMode = mode; }
    int EntryMode() const { return m_entryMode; }
    void SetEntryMode(int mode) { m_entryMode = mode; }
    QColor FieldBackColor() const { return m_fieldBackColor; }
    void SetFieldBackColor(const QColor &color) { m_fieldBackColor = color; }
    int InitFlag() const { return m_initFlag; }
    void SetInitFlag(int flag) { m_initFlag = flag; }
    int KindFlag() const { return m_kindFlag; }
    void SetKindFlag(int flag) { m_kindFlag = flag; }

    // --- design mode: the opened template laid out to be designed, no
    // document in it. A header field is chosen by the focus (Tab, a click),
    // a body column by the grid's current column; Ctrl+click or Space marks
    // fields for aligning; Ctrl+arrows or a drag move the chosen one.
    bool DesignMode() const { return m_designMode; }
    void SetDesignMode(bool on) { m_designMode = on; }
    QWidget *DesignToolbar() const { return m_designToolbar; }
    void SetDesignToolbar(QWidget *toolbar) { m_designToolbar = toolbar; }
    bool DesignSwitch() const { return m_designSwitch; }
    void SetDesignSwitch(bool on) { m_designSwitch = on; }
    // "Horizon", "Upright" (the marked fields into the row or column of the
    // first marked), "Aitem" (show a hidden field), "Ditem" (hide the chosen
    // one), "UpTab" (its caption and width), "VoucherSave" (the template
    // into the account in one transaction). 0 done, -1 refused or failed,
    // which the control says.
    int DesignCommand(const QString &key);
    bool DesignMove(int rows, int cols);
    int SelectedItem() const { return m_selected; }
    QList<int> MarkedItems() const { return m_marked; }
    void SetMarked(int v_index, bool marked);
    // The design in progress; null outside design mode or before a template.
    const VoucherDesign *Design() const { return m_design.get(); }
    bool IsDesignModified() const;

    // --- model members the card uses, as they are
    int HeaderCount() const { return m_model->HeaderCount(); }
    int BodyCount() const { return m_model->BodyCount(); }
    const VoucherItemDef &ItemDefs(int v_index) const { return m_model->ItemDefs(v_index); }
    const VoucherItemDef &ItemDefs(const QString &key) const { return m_model->ItemDefs(key); }
    QString ItemValue(const QString &key) const { return m_model->ItemValue(key); }
    QString ItemValue(int v_index) const { return m_model->ItemValue(v_index); }
    QString ItemValue(const QString &key, int line) const { return m_model->ItemValue(key, line); }
    QString ItemValue(int v_index, int line) const { return m_model->ItemValue(v_index, line); }
    void SetItemValue(const QString &key, const QString &v) { m_model->SetItemValue(key, v); }
    void SetItemValue(int v_index, const QString &v) { m_model->SetItemValue(v_index, v); }
    void SetItemValue(const QString &key, int line, const QString &v) { m_model->SetItemValue(key, line, v); }
    void SetItemValue(int v_index, int line, const QString &v) { m_model->SetItemValue(v_index, line, v); }
    bool ItemEnabled(const QString &key) const { return m_model->ItemEnabled(key); }
    void SetItemEnabled(const QString &key, bool on) { m_model->SetItemEnabled(key, on); }
    bool ItemVisible(const QString &key) const { return m_model->ItemVisible(key); }
    void SetItemVisible(const QString &key, bool on) { m_model->SetItemVisible(key, on); }
    QString ItemCaption(const QString &key) const { return m_model->ItemCaption(key); }
    void SetItemCaption(const QString &key, const QString &c) { m_model->SetItemCaption(key, c); }
    int ItemDecimals(const QString &key) const { return m_model->ItemDecimals(key); }
    void SetItemDecimals(const QString &key, int d) { m_model->SetItemDecimals(key, d); }
    int RowCount() const { return m_model->RowCount(); }
    int EditState() const { return m_model->EditState(); }
    void SetEditState(int state) { m_model->SetEditState(state); }
    void AddNewVouch(int mode = 0) { m_model->AddNewVouch(mode); }
    void CancelEdit() { m_model->CancelEdit(); }
    void SetWhereClause(const QString &where, const QVariantList &params = {}) { m_model->SetWhereClause(where, params); }
    void SetKeyField(const QString &field) { m_model->SetKeyField(field); }
    bool LoadByKey(const QVariant &key) { return m_model->LoadByKey(key); }
    KdRecordset *Recordset() const { return m_model->Recordset(); }
    void MoveFirst() { m_model->MoveFirst(); }
    void MovePrevious() { m_model->MovePrevious(); }
    void MoveNext() { m_model->MoveNext(); }
    void MoveLast() { m_model->MoveLast(); }
    void Refresh() { m_model->Refresh(); }
    int PrepareWrite() { return m_model->PrepareWrite(); }
    int WriteVouch() { return m_model->WriteVouch(); }
    bool DeleteVouch() { return m_model->DeleteVouch(); }

    // --- lines and cursor
    int AddLine();                      // raises RowAdded; the new line's number
    // The cursor and the focus to the line's first cell the user may type
    // in, so that what is typed next lands there.
    void EnterLine(int line);
    bool DeleteLine(int line);
    void FinishLine() { EndCellEdit(); }
    // section 1: header field v_index; section 0: body line.
    int CurrentIndex(int section) const { return m_model->CurrentIndex(section); }
    void SetCurrentIndex(int section, int value);
    int CurrentCol() const { return m_model->CurrentCol(); }     // body v_col
    void SetCurrentCol(int v_col);
    // Focus on the field or cell last named by SetCurrentIndex/SetCurrentCol.
    void ShowCursor();
    // Takes the edit in progress (header field or cell): 2 accepted, 1 refused.
    int EndCellEdit();
    // Whether an edit is in progress that the user has typed into.
    bool IsTyping() const;
    void SetCellColor(int line, int v_col, const QColor &color);
    void RecalcTotals();

    // --- printing with the card's own layout
    void PrintOut(QPrinter &printer);   // renders the shown document
    void PrintPreview();                // preview dialog (modal seam)
    void PrintVouch();                  // the default printer
    void PageSetup();

    // Room for every visible column of the lines and the header beside it.
    QSize sizeHint() const override;

    // The widgets, for the card's layout and for tests.
    KdEdit *Field(const QString &key) const;
    SuperGrid *Lines() const { return m_grid; }
    QLabel *TitleLabel() const { return m_title; }

signals:
    void CellCheck(int index, QString &text, int &result, int line, int bodyFlag);
    void RefClick(int index, QString &text, int &line, int &bodyFlag);
    void FillComboList(int index, QStringList &list);
    void HeadToBody();
    void RowChange(int newLine);
    void RowAdded(int a, int line, int c);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void rebuildGrid();
    void showValues();
    void showValue(int v_index, int line);
    void applyStates();
    void applyItem(int v_index);
    // A value as the card shows and prints it: amounts and quantities grouped.
    QString display(const VoucherItemDef &def, const QString &value) const;
    void fitColumns();
    // A text within its column's width; a longer one is refused with a
    // message, never cut unseen.
    bool fitsColumn(int v_index, const QString &text);
    bool checkHeader(int v_index, QString text);
    void headerRefClick(int v_index);
    int indexOfCol(int col) const;       // grid column -> v_index
    int totalsRow() const;
    bool editing() const { return m_model->EditState() != VoucherModel::Browse; }
    bool designEvent(QObject *watched, QEvent *event);
    void designChanged(int select);
    void paintMarks();
    void chooseItemToShow();
    bool editItemSettings(int v_index);
    int showMessage(const QString &text, int style);
    int fieldIndexOf(QObject *watched) const;

    VoucherModel *m_model;
    QLabel *m_title = nullptr;
    QWidget *m_headerBox = nullptr;
    QGridLayout *m_headerLayout = nullptr;
    SuperGrid *m_grid = nullptr;
    QHash<int, KdEdit *> m_fields;          // v_index -> field
    QHash<int, QLabel *> m_labels;
    long m_titleColor = 0;
    QColor m_editColor = Qt::white;
    QColor m_fixedColor = Qt::white;
    bool m_redraw = true;
    int m_lifeState = 0;
    int m_connectMode = 1;
    int m_entryMode = 0;
    bool m_designMode = false;
    int m_initFlag = 0;
    int m_kindFlag = 0;
    QWidget *m_designToolbar = nullptr;
    bool m_designSwitch = false;
    std::unique_ptr<VoucherDesign> m_design;
    bool m_applyingDesign = false;
    int m_selected = 0;
    QList<int> m_marked;
    int m_dragged = 0;
    QColor m_fieldBackColor = Qt::white;
    bool m_cursorInBody = false;
    bool m_updating = false;
    int m_lastLine = 0;
};
