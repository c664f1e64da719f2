/*
 * Builds the frame shared by the analysis result windows: a toolbar made from the Button list, a
 * header band, the result grid kdGrid1 with a hidden KdGrid2 for group printing, and a status band
 * with a progress bar. Each action is found later by its object name, which is the button's key,
 * so TBReDraw, press and popupToolbarMenu all reach actions through button(). Subclasses supply
 * onButton, which every key except help reaches, and printTable. printButton turns the print keys
 * into PrnSet, which fills gPrnCaption from the header labels before PrintReport runs.
 */
#include "analysisui/analysisframe.h"

#include "commonui/msgbox.h"
#include "commonui/toolbuttons.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "print/printreport.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A header or status band whose frame paints its own light grey background; without
// autoFillBackground the palette's Window colour would not be drawn.
QFrame *band(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
    frame->setPalette(palette);
    return frame;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

// Actions are created without text; TBReDraw gives them captions and tips once the whole list
// exists.
AnalysisFrame::AnalysisFrame(const QString &formName, const QVector<Button> &buttons, QWidget *parent)
    : QWidget(parent, Qt::Window), m_buttons(buttons)
{
    setObjectName(formName);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Toolbar1, &QWidget::customContextMenuRequested, this, &AnalysisFrame::popupToolbarMenu);
    CombOut = new QComboBox(this);
    CombOut->setObjectName(QStringLiteral("CombOut"));
    CombOut->setMinimumWidth(90);
    for (const Button &b : m_buttons) {
        const QString key = QLatin1String(b.key);
        // The key tl2 makes no action of its own: it places the output combo in the toolbar at
        // that position, and the widget action it gets carries the key as its name.
        if (key == QLatin1String("tl2")) {
            Toolbar1->addWidget(CombOut)->setObjectName(key);
            continue;
        }
        // An empty key gives a gap with no action, so button() and TBReDraw find nothing for it.
        if (key.isEmpty()) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction *action = Toolbar1->addAction(style()->standardIcon(b.icon), QString());
        action->setObjectName(key);
        if (key == QLatin1String("TB_Print"))
            action->setShortcut(QKeySequence::Print);
        // The key is captured by value. Help is matched regardless of case and goes straight to
        // PressHelpKey, never to the subclass's onButton.
        connect(action, &QAction::triggered, this, [this, key] {
            if (key.compare(QLatin1String("TB_Help"), Qt::CaseInsensitive) == 0)
                PressHelpKey(this);
            else
                onButton(key);
        });
    }
    TBReDraw();

    Picture1 = band(this, "Picture1");
    LabSum = titleLabel(Picture1, "LabSum");
    LblItem = label(Picture1, "LblItem", QString());
    CombItem = new QComboBox(Picture1);
    CombItem->setObjectName(QStringLiteral("CombItem"));
    CombItem->setMinimumWidth(220);
    LabExch = label(Picture1, "LabExch", QStringLiteral("币    种:"));
    LblExch = label(Picture1, "LblExch", QString());
    LabPeriod = label(Picture1, "LabPeriod", QStringLiteral("截止日期:"));
    LblPeriod = label(Picture1, "LblPeriod", QString());
    // The title spans five columns of row 0, and the stretching empty column 2 pushes the currency
    // and date labels to the right edge.
    auto *head = new QGridLayout(Picture1);
    head->setContentsMargins(8, 4, 8, 4);
    head->addWidget(LabSum, 0, 0, 1, 5);
    head->addWidget(LblItem, 1, 0);
    head->addWidget(CombItem, 1, 1);
    head->setColumnStretch(2, 1);
    head->addWidget(LabExch, 1, 3);
    head->addWidget(LblExch, 1, 4);
    head->addWidget(LabPeriod, 2, 3);
    head->addWidget(LblPeriod, 2, 4);

    kdGrid1 = new KdGrid(this);
    kdGrid1->setObjectName(QStringLiteral("kdGrid1"));
    KdGrid2 = new KdGrid(this);
    KdGrid2->setObjectName(QStringLiteral("KdGrid2"));
    // KdGrid2 stays hidden and out of the layout; only TB_LD fills it, with kdGrid1's widths and
    // headings.
    KdGrid2->hide();
    connect(kdGrid1, &KdGrid::CellBackColor, this, &AnalysisFrame::paintHeadings);

    Picture2 = band(this, "Picture2");
    ProgressBar1 = new QProgressBar(Picture2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    auto *status = new QHBoxLayout(Picture2);
    status->setContentsMargins(6, 2, 6, 2);
    status->addWidget(ProgressBar1);
    Picture2->setMinimumHeight(22);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(Picture1);
    // Only the grid stretches, so the toolbar and both bands keep their height when the window
    // grows.
    layout->addWidget(kdGrid1, 1);
    layout->addWidget(Picture2);
    resize(1000, 640);
}

void AnalysisFrame::keyPressEvent(QKeyEvent *event)
{
    if (!CloseOnEscape(this, event))
        QWidget::keyPressEvent(event);
}

QLabel *AnalysisFrame::titleLabel(QWidget *parent, const char *name)
{
    QLabel *title = label(parent, name, QString());
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(14.25);
    font.setBold(true);
    font.setUnderline(true);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    title->setPalette(palette);
    title->setAlignment(Qt::AlignCenter);
    return title;
}

// Renames the header labels so that code looking them up by these object names finds them, and
// sets the date label's caption.
void AnalysisFrame::nameHeaderLabels(const QString &dateCaption)
{
    LabSum->setObjectName(QStringLiteral("Label5"));
    LabExch->setObjectName(QStringLiteral("LblExch"));
    LblExch->setObjectName(QStringLiteral("txtexch"));
    LabPeriod->setObjectName(QStringLiteral("LblRQ"));
    LabPeriod->setText(dateCaption);
    LblPeriod->setObjectName(QStringLiteral("TxtJZRQ"));
}

// Takes the caption and tip for each Button from the list; gaps are skipped because button()
// returns null for an empty key.
void AnalysisFrame::TBReDraw()
{
    for (const Button &b : m_buttons) {
        if (QAction *action = button(QLatin1String(b.key))) {
            action->setText(QString::fromUtf8(b.caption));
            action->setToolTip(QString::fromUtf8(b.tip));
        }
    }
}

// Searches only the toolbar's direct children, by the key as object name; an empty key gives null
// instead of matching an unnamed child.
QAction *AnalysisFrame::button(const QString &key) const
{
    return key.isEmpty() ? nullptr : Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

// Does nothing for an unknown, disabled or hidden button, so it never runs what the user could not
// click.
void AnalysisFrame::press(const QString &key)
{
    QAction *action = button(key);
    if (action && action->isEnabled() && action->isVisible())
        action->trigger();
}

QString AnalysisFrame::dateCaption() const
{
    return QStringLiteral("截止日期：") + LblPeriod->text();
}

// An export first sets up the print control. It counts the columns with a nonzero width (ten
// columns with two hidden gives 8), then passes each column from firstAmountColumn on to PrnGrid.
// A nonzero result is shown as a number and ends the print. Every print type then fills
// gPrnCaption from the header and hands the chosen grid to PrintReport.
void AnalysisFrame::PrnSet(int printType, KdGrid *grid, const QString &item)
{
    KdGrid *printed = grid ? grid : kdGrid1;
    if (printType == PrintExport) {
        RTPrn &prn = *RTPrn::of(this);
        int shown = 0;
        for (int col = 0; col < printed->Cols(); ++col)
            shown += printed->ColWidth(col) != 0;
        long result = prn.InitPrint(-1, QString(), 10, shown);
        // The loop stops at the first column that returns a nonzero result.
        for (int col = firstAmountColumn(); col < printed->Cols() && result == 0; ++col)
            result = PrnGrid(printed, prn, col, QString(), 7, 0);
        if (result != 0) {
            ShowMsg(QString::number(result), MsgStyle::SystemModal);
            return;
        }
    }
    gPrnCaption.Caption = LabSum->text();
    // The print control writes the colon and the currency's label itself.
    gPrnCaption.ItemName1 = LblItem->text();
    // A non-empty item replaces the combo's current text in the printed heading.
    gPrnCaption.ItemStr1 = item.isEmpty() ? CombItem->currentText() : item;
    gPrnCaption.Exch = LblExch->text();
    gPrnCaption.sDate = dateCaption();
    // The fifth argument is 0 only when the hidden KdGrid2 is printed.
    PrintReport(this, printed, printTable(), printType, grid && grid == KdGrid2 ? 0 : 1, 0);
}

// Brings the window forward, then shows the parent widget's MnuTB menu at the click; without a
// parent or that menu nothing happens. The MnuTBXZ entry is checked while the print button shows a
// caption.
void AnalysisFrame::popupToolbarMenu(const QPoint &pos)
{
    raise();
    activateWindow();
    QWidget *main = parentWidget();
    QMenu *menu = main ? main->findChild<QMenu *>(QStringLiteral("MnuTB")) : nullptr;
    if (!menu)
        return;
    if (auto *entry = main->findChild<QAction *>(QStringLiteral("MnuTBXZ")))
        entry->setChecked(!button(QStringLiteral("TB_Print"))->text().isEmpty());
    menu->popup(Toolbar1->mapToGlobal(pos));
}

// Column 4's width decides the direction. With 9 columns the loop covers 4 and 6: when these are
// shown they get width 0, and 3 and 5 become 2000 wide; otherwise all four become 1000. The last
// column is never changed.
void AnalysisFrame::toggleRatios()
{
    const bool shown = kdGrid1->ColWidth(4) != 0;
    for (int col = 4; col < kdGrid1->Cols() - 1; col += 2) {
        kdGrid1->SetColWidth(col, shown ? 0 : 1000);
        kdGrid1->SetColWidth(col - 1, shown ? 2000 : 1000);
    }
}

void AnalysisFrame::paintHeadings(int row, int, const QString &, QColor &color)
{
    if (row == 0 || row == 1)
        color = Qt::white;
}

// TB_Out exports only with at least three rows, that is, one data row under the two heading rows.
// TB_LD copies the column widths and both heading rows into KdGrid2 for PrnByGroup. Any other key
// returns false so the subclass handles it.
bool AnalysisFrame::printButton(const QString &key)
{
    if (key == QLatin1String("TB_Print")) {
        PrnSet(PrintPrint);
    } else if (key == QLatin1String("TB_View")) {
        PrnSet(PrintPreview);
    } else if (key == QLatin1String("TB_Out")) {
        if (kdGrid1->Rows() >= 3)
            PrnSet(PrintExport);
    } else if (key == QLatin1String("TB_LD")) {
        KdGrid2->SetCols(kdGrid1->Cols());
        KdGrid2->SetRows(2);
        for (int col = 0; col < kdGrid1->Cols(); ++col) {
            KdGrid2->SetColWidth(col, kdGrid1->ColWidth(col));
            for (int row = 0; row < 2; ++row)
                KdGrid2->SetTextMatrix(row, col, kdGrid1->CellText(row, col));
        }
        PrnByGroup(this, kdGrid1, KdGrid2, 0, {}, QString());
    } else {
        return false;
    }
    return true;
}

void AnalysisFrame::setPeriod(const QString &text)
{
    LblPeriod->setText(text);
}

void AnalysisFrame::setItemLabel(const QString &text)
{
    LblItem->setText(text);
}

// The query object's name goes into both fixed columns of heading row 0.
void AnalysisFrame::setHeadingObject(const QString &name)
{
    kdGrid1->SetCellText(0, 0, name);
    kdGrid1->SetCellText(0, 1, name);
}
