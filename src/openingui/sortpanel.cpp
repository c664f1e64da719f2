/*
 * A panel with a grid listing the sortable columns: caption in column 0, a hidden field name in
 * column 1 and the sort mark in column 2. The marks are loaded from the user's settings when the
 * panel is built and change by double click or Space. Confirming stores the marks in settings,
 * hides the panel and emits the order clause built from them; 取消 only hides it.
 */
#include "openingui/sortpanel.h"

#include "common/sessioncontext.h"
#include "opening/openingsort.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Column holding the mark; only this column reacts to a double click.
constexpr int kMarkCol = 2;

QString settingsKey()
{
    return QStringLiteral("kd_VouchBegin/SortMarks");
}

} // namespace

SortPanel::SortPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture2"));
    setFrameShape(QFrame::StyledPanel);
    auto *label = new QLabel(QStringLiteral("请设置排序项目:"), this);
    grdPX = new FlexGrid(this);
    grdPX->setObjectName(QStringLiteral("grdPX"));
    grdPX->SetCols(3);
    grdPX->SetFixedRows(0);
    grdPX->SetFixedCols(0);
    grdPX->SetSelectionMode(1);
    grdPX->SetColWidth(0, 1400);
    // Width 0 hides the field name while keeping it in the row.
    grdPX->SetColWidth(1, 0);
    grdPX->SetColWidth(2, 500);
    grdPX->setMinimumHeight(300);
    connect(grdPX, &FlexGrid::DblClick, this, &SortPanel::stepMark);
    // Space steps the mark as a double click does.
    connect(grdPX, &FlexGrid::KeyDown, this, [this](int &code, int shift) {
        if (code == KeyCode::Space && shift == 0) {
            code = 0;
            // Space steps the mark of the current row.
            stepMark(grdPX->Row(), kMarkCol);
        }
    });
    Command2 = new QPushButton(QStringLiteral("确定"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setDefault(true);
    Command1 = new QPushButton(QStringLiteral("取消"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command2, &QPushButton::clicked, this, &SortPanel::confirm);
    connect(Command1, &QPushButton::clicked, this, &QWidget::hide);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(grdPX, 1);
    layout->addLayout(buttons);
    setFixedWidth(260);
    setTabOrder(grdPX, Command2);
    setTabOrder(Command2, Command1);
    load();
}

// Esc in the panel is its 取消, not the list's 退出.
void SortPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Command1->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

QString SortPanel::storedMarks()
{
    return QSettings(QStringLiteral("Qelmar"), gAppInfo.cTitle).value(settingsKey()).toString();
}

void SortPanel::load()
{
    // MarksFromText must give at least one mark per caption, as marks.at(i) is read for each row.
    const QStringList marks = OpeningSort::MarksFromText(storedMarks());
    const QStringList &captions = OpeningSort::Captions();
    grdPX->SetRows(int(captions.size()));
    for (int i = 0; i < captions.size(); ++i) {
        grdPX->SetTextMatrix(i, 0, captions.at(i));
        grdPX->SetTextMatrix(i, 1, OpeningSort::Fields().at(i));
        grdPX->SetTextMatrix(i, kMarkCol, marks.at(i));
    }
    grdPX->SetRow(0);
    grdPX->SetCol(0);
}

QStringList SortPanel::marks() const
{
    QStringList marks;
    for (int row = 0; row < grdPX->Rows(); ++row)
        marks << grdPX->TextMatrix(row, kMarkCol);
    return marks;
}

void SortPanel::stepMark(int row, int col)
{
    // Clicks outside the mark column, outside the rows or on a row without a caption change
    // nothing.
    if (col != kMarkCol || row < 0 || row >= grdPX->Rows() || grdPX->TextMatrix(row, 0).isEmpty())
        return;
    grdPX->SetTextMatrix(row, kMarkCol, OpeningSort::NextMark(grdPX->TextMatrix(row, kMarkCol)));
}

void SortPanel::confirm()
{
    const QStringList current = marks();
    // Stored before emitting, so the next opening shows the confirmed marks.
    QSettings(QStringLiteral("Qelmar"), gAppInfo.cTitle).setValue(settingsKey(), OpeningSort::TextFromMarks(current));
    hide();
    emit confirmed(OpeningSort::OrderClause(current));
}
