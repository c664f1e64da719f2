/*
 * Shows one settlement read-only inside a framed sheet, with a toolbar that prints it or steps
 * through a browse set. The opener sets cRPFlag, cCurCustFor, cDwCode and, if it wants,
 * browseRows, then calls Show. Show runs Form_Load to build m_rows and m_pos before the modal loop
 * starts. Each step goes through Move: it reads the row's settlement with ShowCloseBill, fills the
 * named edits through Fill and resets the browse buttons in SetToolState. Printing copies the
 * shown texts into the shared print record in a fixed order, and closing clears the browse state.
 */
#include "settlementui/frmjsdcx.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "platform/controls/controlunits.h"
#include "platform/modalseam.h"
#include "print/printreport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace {

// Template number handed to PrintVouch by PrnSet.
constexpr int kJsdcxTemplate = 34;

// Toolbar keys and captions; entries with a null caption are separators, and TBReDraw skips them.
const ToolButtonDef kJsdcxButtons[] = {
    {"PrintSetup", "设置"}, {"Print", "打印"},    {"Preview", "预览"}, {"Output", "输出"}, {"S1", nullptr},
    {"First", "首张"},      {"Previous", "上张"}, {"Next", "下张"},    {"Last", "末张"},   {"S2", nullptr},
    {"Help", "帮助"},       {"Quit", "退出"},
};

// Field, caption: the order of the sheet, three to a row.
struct Field
{
    const char *name;
    const char *caption;    // null: the label is lblCust or lblSumPrePay
};
// Grid order of the sheet: entry i lands on grid row 1 + i / 3 and column pair (i % 3) * 2, below
// the title on row 0.
const Field kFields[] = {
    {"txtCust", nullptr},     {"txtJSDCode", "结算单号"}, {"txtDate", "日期"},
    {"CboSStyle", "结算方式"}, {"txtCode", "结算科目"},   {"CboCurClass", "币种"},
    {"txtRate", "汇率"},       {"txtAmount", "金额"},     {"txtNote", "票据号"},
    {"txtBankCode", "银行账号"}, {"txtye", "余额"},       {"txtDept", "部门"},
    {"txtlrr", "制单人"},      {"txtjsje", "结算金额"},   {"txtPsn", "业务员"},
    {"txthxr", "核销人"},      {"TxtItem", "项目"},       {"txtSumPrePay", nullptr},
    {"txtDigest", "摘要"},
};

// Read from the session context on each call, so the captions follow the side in effect when
// SetCaptions runs.
bool receivables()
{
    return SessionEngineContext().isReceivables();
}

} // namespace

frmJSDcx::frmJSDcx(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmJSDcx"));
    setWindowTitle(QStringLiteral("查看结算单"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Every click is routed by its key to ButtonClick.
    AddToolButtons(Toolbar1, kJsdcxButtons, [this](const QString &key) { ButtonClick(key); });

    // A stack of sheets behind the document.
    for (QFrame **shape : {&Shape3, &Shape2, &Shape1}) {
        *shape = new QFrame(this);
        (*shape)->setFrameShape(QFrame::Box);
        (*shape)->setAutoFillBackground(true);
        (*shape)->setBackgroundRole(QPalette::Base);
    }
    // Shape3 is created first and Frame1 last, so each later sibling is painted above the one
    // before: the document covers Shape1, which covers Shape2, which covers Shape3.
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape3->setObjectName(QStringLiteral("Shape3"));
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setAutoFillBackground(true);
    Frame1->setBackgroundRole(QPalette::Base);

    auto *grid = new QGridLayout(Frame1);
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // The title spans all six columns of row 0; its text and colour come from SetCaptions.
    lblTopic = new QLabel(Frame1);
    lblTopic->setObjectName(QStringLiteral("lblTopic"));
    lblTopic->setAlignment(Qt::AlignCenter);
    QFont big = lblTopic->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTopic->setFont(big);
    grid->addWidget(lblTopic, 0, 0, 1, 6);
    int i = 0;
    for (const Field &f : kFields) {
        const QString name = QLatin1String(f.name);
        QLabel *label = new QLabel(Frame1);
        // The two fields with no caption get labels whose text depends on the side; they are kept
        // as members so SetCaptions can rename them.
        if (f.caption)
            label->setText(QString::fromUtf8(f.caption));
        else if (name == QLatin1String("txtCust"))
            lblCust = label, label->setObjectName(QStringLiteral("lblCust"));
        else
            lblSumPrePay = label, label->setObjectName(QStringLiteral("lblSumPrePay"));
        QWidget *field;
        // Names starting with Cbo become editable combos whose edit is read-only; any such name
        // other than CboSStyle is stored as CboCurClass. They stay out of m_fields, so Fill and
        // PrnSet reach them through the members.
        if (name.startsWith(QLatin1String("Cbo"))) {
            auto *combo = new QComboBox(Frame1);
            combo->setEditable(true);
            combo->lineEdit()->setReadOnly(true);
            (name == QLatin1String("CboSStyle") ? CboSStyle : CboCurClass) = combo;
            field = combo;
        } else {
            auto *edit = new QLineEdit(Frame1);
            edit->setReadOnly(true);
            // Numeric fields are right-aligned.
            if (name == QLatin1String("txtAmount") || name == QLatin1String("txtye")
                || name == QLatin1String("txtjsje") || name == QLatin1String("txtRate"))
                edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // m_fields is the only route from a name to its edit; Fill, PrnSet and Form_Load look
            // names up here and use the result without a null check.
            m_fields.insert(name, edit);
            field = edit;
        }
        field->setObjectName(name);
        field->setMinimumWidth(Twips::toPixels(1500, this));
        // For example, txtAmount is entry 7: row 1 + 7 / 3 = 3, label in column (7 % 3) * 2 = 2,
        // edit in column 3.
        const int row = 1 + i / 3, col = (i % 3) * 2;
        grid->addWidget(label, row, col, Qt::AlignRight);
        grid->addWidget(field, row, col + 1);
        label->setBuddy(field);
        ++i;
    }
    // The dialog is sized from the laid-out frame plus the toolbar and margins given in twips;
    // resizeEvent then centres the frame.
    Frame1->adjustSize();
    const QSize frame = Frame1->sizeHint();
    Frame1->resize(frame);
    resize(frame.width() + Twips::toPixels(600, this),
           frame.height() + Toolbar1->sizeHint().height() + Twips::toPixels(800, this));
    // Toolbar captions are settled once, after the buttons exist.
    TBReDraw();
}

QAction *frmJSDcx::button(const QString &key) const
{
    return ToolButtonOf(Toolbar1, key);
}

int frmJSDcx::Show()
{
    // A load with an empty browse set returns 0 without opening the window.
    if (!Form_Load())
        return 0;
    return ModalSeam::execDialog(this);
}

bool frmJSDcx::Form_Load()
{
    EngineContext ctx = SessionEngineContext();
    SetCaptions(cRPFlag);
    // Given rows win; otherwise the rows are read for the current flag, settlement and
    // counterparty.
    m_rows = browseRows.isEmpty() ? CloseBillRows(ctx, cRPFlag, cCurCustFor, cDwCode) : browseRows;
    if (m_rows.isEmpty())
        return false;
    m_pos = 0;
    // Finds the row of the first settlement. With no match, m_pos stops at m_rows.size(), so
    // SetToolState treats it as past the last row and Previous steps to the final row. For three
    // rows with the match at index 1, m_pos becomes 1 and all four browse buttons are enabled.
    while (m_pos < m_rows.size() && m_rows.at(m_pos).cVouchID != cCurCustFor)
        ++m_pos;
    // Read by its own key even when no row matched; a view that is not found leaves the fields as
    // they were.
    const CloseBillView v = ReadCloseBillView(ctx, cRPFlag, cCurCustFor, cDwCode, true);
    if (v.found)
        Fill(v);
    SetToolState();
    // Relies on txtCust being in m_fields, which the constructor ensures.
    m_fields.value(QStringLiteral("txtCust"))->setReadOnly(true);
    return true;
}

void frmJSDcx::SetCaptions(const QString &type)
{
    const bool ar = receivables();
    // Only "48" counts as a receipt; any other type, including an unresolved name, shows the
    // payment title.
    const bool receipt = type == QLatin1String("48");
    lblTopic->setText(receipt ? QStringLiteral("收款单") : QStringLiteral("付款单"));
    // The side's own direction in blue, the other in red.
    const bool own = receipt == ar;
    QPalette p = lblTopic->palette();
    p.setColor(QPalette::WindowText, own ? Qt::blue : Qt::red);
    lblTopic->setPalette(p);
    // The counterparty caption comes from resources with a fallback text; the prepay label
    // switches with the side.
    lblCust->setText(ar ? GetResStr(QStringLiteral("客户名称"), 5194) : GetResStr(QStringLiteral("供应商名称"), 5141));
    lblSumPrePay->setText(ar ? QStringLiteral("预收款") : QStringLiteral("预付款"));
}

void frmJSDcx::Fill(const CloseBillView &v)
{
    // Looks up by name and writes without a null check, so each name used must be one of the edits
    // built from kFields.
    const auto set = [this](const char *name, const QString &text) {
        m_fields.value(QLatin1String(name))->setText(text);
    };
    set("txtCust", v.txtCust);
    set("txtJSDCode", v.txtJSDCode);
    set("txtCode", v.txtCode);
    set("txtAmount", v.txtAmount);
    set("txtye", v.txtye);
    set("txtjsje", v.txtjsje);
    set("txtDate", v.txtDate);
    set("txtRate", v.txtRate);
    set("txtNote", v.txtNote);
    set("txtBankCode", v.txtBankCode);
    set("txtDept", v.txtDept);
    set("txtPsn", v.txtPsn);
    set("txtSumPrePay", v.txtSumPrePay);
    set("TxtItem", v.TxtItem);
    set("txtlrr", v.txtlrr);
    set("txthxr", v.txthxr);
    set("txtDigest", v.txtDigest);
    // Combos take the value as edit text, so it need not match an item.
    CboSStyle->setEditText(v.CboSStyle);
    CboCurClass->setEditText(v.CboCurClass);
}

void frmJSDcx::ShowCloseBill(const QString &cVouchID, const QString &dwCode, const QString &cVouchType)
{
    EngineContext ctx = SessionEngineContext();
    // Resolves the counterparty, and an empty result keeps the code as given; the type is resolved
    // the same way before the captions are set from it.
    QString code = GetDwNameEx(ctx, dwCode, 1);
    if (code.isEmpty())
        code = dwCode;
    QString type = GetVouchTypeName(ctx, cVouchType, 1);
    if (type.isEmpty())
        type = cVouchType;
    SetCaptions(type);
    // Loads after the captions change, so a settlement that is not found still shows the new title
    // over the old values.
    const CloseBillView v = ReadCloseBillView(ctx, type, cVouchID, code, false);
    if (v.found)
        Fill(v);
}

void frmJSDcx::SetToolState()
{
    // With m_pos at 0, First and Previous are disabled; with m_pos at or past the last row, Next
    // and Last are.
    const bool atFirst = m_pos - 1 < 0;
    const bool atLast = m_pos + 1 >= m_rows.size();
    button(QStringLiteral("Print"))->setEnabled(true);
    button(QStringLiteral("Preview"))->setEnabled(true);
    // Output follows Print, which the line above has just enabled.
    button(QStringLiteral("Output"))->setEnabled(button(QStringLiteral("Print"))->isEnabled());
    button(QStringLiteral("First"))->setEnabled(!atFirst);
    button(QStringLiteral("Previous"))->setEnabled(!atFirst);
    button(QStringLiteral("Next"))->setEnabled(!atLast);
    button(QStringLiteral("Last"))->setEnabled(!atLast);
}

void frmJSDcx::Move(int position)
{
    // Out-of-range steps, such as Previous at row 0 or Last on an empty set, leave the position
    // and the display unchanged.
    if (position < 0 || position >= m_rows.size())
        return;
    m_pos = position;
    const CloseBillKey &row = m_rows.at(m_pos);
    // A row without a settlement number still becomes current but is not displayed.
    if (!row.cVouchID.isEmpty())
        ShowCloseBill(row.cVouchID, row.cDwCode, row.cVouchType);
    SetToolState();
}

void frmJSDcx::ButtonClick(const QString &key)
{
    // Keys must match kJsdcxButtons, and unknown keys do nothing; the browse keys pass a target
    // row to Move, which does its own range check.
    if (key == QLatin1String("PrintSetup"))
        PrnSet(PrintPageSetup);
    else if (key == QLatin1String("Print"))
        PrnSet(PrintPrint);
    else if (key == QLatin1String("Preview"))
        PrnSet(PrintPreview);
    else if (key == QLatin1String("Output"))
        PrnSet(PrintExport);
    else if (key == QLatin1String("First"))
        Move(0);
    else if (key == QLatin1String("Previous"))
        Move(m_pos - 1);
    else if (key == QLatin1String("Next"))
        Move(m_pos + 1);
    else if (key == QLatin1String("Last"))
        Move(int(m_rows.size()) - 1);
    else if (key == QLatin1String("Help"))
        PressHelpKey(this);
    else if (key == QLatin1String("Quit"))
        close();
}

void frmJSDcx::PrnSet(int prntype)
{
    // Reads the text a field currently shows: combos through currentText, the others through
    // m_fields.
    const auto field = [this](const char *name) {
        const QString n = QLatin1String(name);
        if (n == QLatin1String("CboSStyle"))
            return CboSStyle->currentText();
        if (n == QLatin1String("CboCurClass"))
            return CboCurClass->currentText();
        return m_fields.value(n)->text();
    };
    // The order fixes which slot of the print record each line takes, starting with the title in
    // slot 0; each later line pairs a caption with the field's text.
    const QStringList texts{
        lblTopic->text(),
        lblCust->text() + QStringLiteral("：") + field("txtCust"),
        QStringLiteral("结算单号：") + field("txtJSDCode"),
        QStringLiteral("结算日期：") + field("txtDate"),
        QStringLiteral("结算方式：") + field("CboSStyle"),
        QStringLiteral("科目：") + field("txtCode"),
        QStringLiteral("币种：") + field("CboCurClass"),
        QStringLiteral("汇率：") + field("txtRate"),
        QStringLiteral("金额：") + field("txtAmount"),
        QStringLiteral("票据号：") + field("txtNote"),
        QStringLiteral("银行账号：") + field("txtBankCode"),
        QStringLiteral("余额：") + field("txtye"),
        QStringLiteral("部门：") + field("txtDept"),
        QStringLiteral("制单人：") + field("txtlrr"),
        QStringLiteral("结算金额：") + field("txtjsje"),
        QStringLiteral("业务员：") + field("txtPsn"),
        QStringLiteral("核销人：") + field("txthxr"),
        QStringLiteral("项目：") + field("TxtItem"),
        QStringLiteral("摘要：") + field("txtDigest"),
    };
    // Reset first so slots from an earlier print do not survive; the record is shared, so the
    // texts go in right before PrintVouch reads them.
    ClearPrnVouchRec();
    // The 19 texts fill zd[0] through zd[18].
    for (int i = 0; i < texts.size(); ++i)
        gPrnVouchRec.zd[i] = texts.at(i);
    PrintVouch(this, nullptr, kJsdcxTemplate, prntype, 0);
}

void frmJSDcx::TBReDraw()
{
    // Captions shown: the texts go to the tool-tips; none shown: they
    // become the captions.
    const bool captions = !button(QStringLiteral("Print"))->text().isEmpty();
    for (const ToolButtonDef &b : kJsdcxButtons) {
        if (!b.caption)
            continue;
        QAction *a = button(QLatin1String(b.key));
        if (captions)
            a->setToolTip(QString::fromUtf8(b.caption));
        else
            a->setText(QString::fromUtf8(b.caption));
    }
}

void frmJSDcx::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int toolbar = Toolbar1->sizeHint().height();
    Toolbar1->setGeometry(0, 0, width(), toolbar);
    // Centres the frame horizontally, shifted left by half of 60 twips, and vertically in the area
    // below the toolbar.
    const int left = (width() - Frame1->width() - Twips::toPixels(60, this)) / 2;
    const int top = toolbar + (height() - toolbar - Frame1->height()) / 2;
    Frame1->move(left, top);
    const int d10 = Twips::toPixels(10, this), d30 = Twips::toPixels(30, this);
    // Each sheet is 30 twips larger than the frame both ways. Shape1 starts 10 twips up and left
    // of the frame, and Shape2 and Shape3 each step 30 twips right and up from the one before,
    // giving a fanned stack.
    const QSize sheet = Frame1->size() + QSize(d30, d30);
    Shape1->setGeometry(QRect(QPoint(left - d10, top - d10), sheet));
    Shape2->setGeometry(QRect(Shape1->pos() + QPoint(d30, -d30), sheet));
    Shape3->setGeometry(QRect(Shape2->pos() + QPoint(d30, -d30), sheet));
}

void frmJSDcx::closeEvent(QCloseEvent *event)
{
    // Once cleared, cCurCustFor must be set again before a reused dialog runs Form_Load.
    cCurCustFor.clear();
    m_rows.clear();
    QDialog::closeEvent(event);
}
