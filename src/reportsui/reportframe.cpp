/*
 * ReportFrame is a report window: a command toolbar with an output-format combo, a title strip
 * with the query-item combo, a KdGrid, and a lower strip. load must run after construction to
 * build the toolbar and grid, set the print margins and apply the first format's column widths.
 * Each query-item choice rebuilds through fillGrid, which runs build into a GridSink while
 * m_building blocks re-entry, drill-down and closing. Column widths are stored per colWidthKey and
 * output format: read when a format is chosen, saved when it changes and when the window closes.
 * open reuses a live window of the same name or creates one from the factories given to
 * registerWindow.
 */
#include "reportsui/reportframe.h"

#include "common/sessioncontext.h"
#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "commonui/toolbuttons.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/rtprn.h"
#include "print/printreport.h"
#include "reports/queryitems.h"
#include "reportsui/reportgrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Window factories keyed by lower-case form name, created on first use.
QHash<QString, std::function<ReportFrame *(QWidget *)>> &windowTable()
{
    static QHash<QString, std::function<ReportFrame *(QWidget *)>> table;
    return table;
}

// Entries with null pointers become separators in load.
const QList<ReportFrame::ToolButton> kCommonButtons = {
    {"PrintSetup", "设置", "设置"}, {"TB_Print", "打印", "打印"}, {"TB_View", "预览", "预览"},
    {"TB_Out", "输出", "输出"},     {nullptr, nullptr, nullptr},  {"TB_Query", "查询", "查询"},
    {nullptr, nullptr, nullptr},    {"TB_Help", "帮助", "帮助"}, {"TB_Exit", "退出", "退出"}};

} // namespace

ReportFrame::ReportFrame(const QString &formName, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(formName);
    // The window deletes itself when closed, which is why fillGrid watches itself through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Toolbar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Toolbar1, &QWidget::customContextMenuRequested, this, &ReportFrame::popupToolbarMenu);

    CombOut = new QComboBox(this);
    CombOut->setObjectName(QStringLiteral("CombOut"));
    CombOut->addItem(QStringLiteral("金额式"));
    CombOut->setMinimumContentsLength(6);
    connect(CombOut, &QComboBox::currentIndexChanged, this, [this] { outputFormatChosen(); });

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    LabSum = new QLabel(QStringLiteral("余额表"), Picture1);
    LabSum->setObjectName(QStringLiteral("LabSum"));
    QFont title = LabSum->font();
    title.setPointSizeF(14.25);
    title.setBold(true);
    title.setUnderline(true);
    LabSum->setFont(title);
    LabSum->setAlignment(Qt::AlignCenter);
    LabItem = new QLabel(QStringLiteral("查询项目"), Picture1);
    LabItem->setObjectName(QStringLiteral("LabItem"));
    CombItem = new QComboBox(Picture1);
    CombItem->setObjectName(QStringLiteral("CombItem"));
    CombItem->setMinimumContentsLength(24);
    LabItem->setBuddy(CombItem);
    // Index -1 from clearing or resetting the combo starts no build.
    connect(CombItem, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            queryItemChosen();
    });
    LabExch = new QLabel(QStringLiteral("币    种:"), Picture1);
    LabExch->setObjectName(QStringLiteral("LabExch"));
    LblExch = new QLabel(QStringLiteral("人民币"), Picture1);
    LblExch->setObjectName(QStringLiteral("LblExch"));
    LabPeriod = new QLabel(QStringLiteral("期    间:"), Picture1);
    LabPeriod->setObjectName(QStringLiteral("LabPeriod"));
    LblPeriod = new QLabel(QStringLiteral("1998.01-1998.12"), Picture1);
    LblPeriod->setObjectName(QStringLiteral("LblPeriod"));
    LblCaption = new QLabel(Picture1);
    LblCaption->setObjectName(QStringLiteral("LblCaption"));
    LblCaption->setStyleSheet(QStringLiteral("color: blue"));

    auto *strip = new QGridLayout(Picture1);
    strip->setContentsMargins(6, 2, 6, 2);
    strip->addWidget(LabSum, 0, 0, 1, 6);
    strip->addWidget(LabItem, 1, 0);
    strip->addWidget(CombItem, 1, 1);
    strip->setColumnStretch(2, 1);
    strip->addWidget(LabExch, 1, 3);
    strip->addWidget(LblExch, 1, 4);
    strip->addWidget(LblCaption, 2, 0, 1, 3);
    strip->addWidget(LabPeriod, 2, 3);
    strip->addWidget(LblPeriod, 2, 4);

    kdGrid1 = new KdGrid(this);
    kdGrid1->setObjectName(QStringLiteral("kdGrid1"));
    // Rows 0 and 1 are painted white.
    connect(kdGrid1, &KdGrid::CellBackColor, this, [](int row, int, const QString &, QColor &color) {
        if (row < 2)
            color = QColor(255, 255, 255);
    });
    // Columns 0 and 1 keep the grid's own flag; from column 2, once the current format names
    // hidden columns or widths, a hidden column gets flag 0 and the rest -1.
    connect(kdGrid1, &KdGrid::ColVisible, this, [this](int col, int &flag) {
        QSet<int> hidden;
        QMap<int, int> widths;
        formatColumns(CombOut->currentText(), hidden, widths);
        if (col >= 2 && (!hidden.isEmpty() || !widths.isEmpty()))
            flag = hidden.contains(col) ? 0 : -1;
    });
    connect(kdGrid1, &KdGrid::RequestData, this, [this] { fillGrid(); });
    connect(kdGrid1, &KdGrid::DblClick, this, [this] {
        if (!m_building)
            drillDown();
    });
    // Enter on a row drills down as a double click does.
    connect(kdGrid1, &KdGrid::KeyDown, this, [this](int &code, int shift) {
        // The code is set to 0 so the grid does not handle Enter itself as well.
        if (shift == 0 && code == KeyCode::Return && !m_building) {
            code = 0;
            drillDown();
        }
    });

    Picture2 = new QWidget(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    new QHBoxLayout(Picture2);
    Picture2->layout()->setContentsMargins(6, 0, 6, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Toolbar1);
    layout->addWidget(Picture1);
    layout->addWidget(kdGrid1, 1);
    layout->addWidget(Picture2);
    // Ctrl+P prints whichever control has the focus.
    auto *print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(print, &QShortcut::activated, this, [this] { runCommand(QStringLiteral("TB_Print")); });

    // Wide enough for a balance table's amount columns, within a small screen.
    resize(1000, 600);
}

ReportFrame::~ReportFrame() = default;

void ReportFrame::load()
{
    for (const ToolButton &b : toolButtons()) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        // Each action is named by its key so button() can find it, and TBReDraw restores captions
        // and tips from the two maps.
        const QString key = QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(QString());
        action->setObjectName(key);
        m_captions.insert(key, QString::fromUtf8(b.caption));
        m_tips.insert(key, QString::fromUtf8(b.tip));
        connect(action, &QAction::triggered, this, [this, key] { runCommand(key); });
    }
    // The expanding spacer pushes CombOut to the toolbar's right end.
    auto *spacer = new QWidget(Toolbar1);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Toolbar1->addWidget(spacer);
    Toolbar1->addWidget(CombOut);
    TBReDraw();
    setUpGrid();
    PrnMarginCls().MarginInit(this, printTable());
    // Index 0 is usually current already, so no signal comes; outputFormatChosen is called
    // directly to load the widths.
    CombOut->setCurrentIndex(0);
    outputFormatChosen();
}

QList<ReportFrame::ToolButton> ReportFrame::toolButtons() const
{
    return kCommonButtons;
}

QAction *ReportFrame::button(const QString &key) const
{
    return Toolbar1->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void ReportFrame::TBReDraw()
{
    for (auto it = m_captions.cbegin(); it != m_captions.cend(); ++it) {
        if (QAction *action = button(it.key())) {
            action->setText(it.value());
            action->setToolTip(m_tips.value(it.key()));
        }
    }
}

QString ReportFrame::rightsTask() const
{
    return gSession.cFlag + rightsCode();
}

int ReportFrame::FormatIndex(const QString &format)
{
    static const QStringList order{QStringLiteral("金额式"), QStringLiteral("数量金额式"),
                                   QStringLiteral("外币金额式"), QStringLiteral("数量外币式")};
    const int index = int(order.indexOf(format));
    // Unknown formats share index 0 with "金额式"; "数量外币式" gives 3.
    return index < 0 ? 0 : index;
}

void ReportFrame::setOutputFormats(const QStringList &formats)
{
    CombOut->blockSignals(true);
    CombOut->clear();
    CombOut->addItems(formats);
    // Index -1 first so setting 0 always emits and outputFormatChosen runs for the new list.
    CombOut->setCurrentIndex(-1);
    CombOut->blockSignals(false);
    CombOut->setCurrentIndex(0);
}

void ReportFrame::formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const
{
    // No hidden columns or widths, so ColVisible leaves flags as they are and applyDefaultWidths
    // changes nothing.
    Q_UNUSED(format)
    Q_UNUSED(hidden)
    Q_UNUSED(widths)
}

void ReportFrame::applyDefaultWidths(const QString &format)
{
    QSet<int> hidden;
    QMap<int, int> widths;
    formatColumns(format, hidden, widths);
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        kdGrid1->SetColWidth(it.key(), it.value());
}

void ReportFrame::outputFormatChosen()
{
    const QString format = CombOut->currentText();
    if (format.isEmpty())
        return;
    const QString key = colWidthKey();
    // The previous format's widths are saved before switching, so each format keeps its own;
    // nothing is saved on the first choice or when the same format is chosen again.
    if (!key.isEmpty() && !m_formatShown.isEmpty() && m_formatShown != format)
        saveColWidths();
    m_formatShown = format;
    if (!key.isEmpty()) {
        try {
            EngineContext ctx = SessionEngineContext();
            const QMap<int, int> stored = ReadColWidths(ctx, key, FormatIndex(format));
            // Stored widths win; an empty or failed read falls back to the defaults.
            if (!stored.isEmpty()) {
                for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                    kdGrid1->SetColWidth(it.key(), it.value());
                return;
            }
        } catch (const std::exception &) {
            // no stored widths: the defaults
        }
    }
    applyDefaultWidths(format);
}

void ReportFrame::saveColWidths()
{
    const QString key = colWidthKey();
    // Nothing is saved without a key, columns or a shown format.
    if (key.isEmpty() || kdGrid1->Cols() == 0 || m_formatShown.isEmpty())
        return;
    QVector<int> widths;
    for (int col = 0; col < kdGrid1->Cols(); ++col)
        widths << kdGrid1->ColWidth(col);
    try {
        EngineContext ctx = SessionEngineContext();
        SaveColWidths(ctx, key, FormatIndex(m_formatShown), widths);
    } catch (const std::exception &) {
        // widths are a convenience: a failed save changes nothing else
    }
}

void ReportFrame::queryItemChosen()
{
    const QString entry = CombItem->currentText();
    // Without bCXFW the chosen entry's code becomes strCX; with it, the code goes to chosenItem,
    // and the first entry (index 0) leaves chosenItem empty.
    if (!query.bCXFW)
        query.strCX = GetItemCode(entry);
    query.chosenItem = query.bCXFW && CombItem->currentIndex() > 0 ? GetItemCode(entry) : QString();
    fillGrid();
}

void ReportFrame::chooseItem(int index)
{
    // Choosing the current index again emits no signal, so the rebuild is called directly.
    if (CombItem->currentIndex() == index)
        queryItemChosen();
    else
        CombItem->setCurrentIndex(index);
}

void ReportFrame::fillGrid()
{
    // A build already running ignores nested requests, such as a signal fired during the build.
    if (m_building)
        return;
    QPointer<ReportFrame> self(this);
    m_building = true;
    m_stopRequested = false;
    // The item combo and busy buttons stay disabled while building so no second query can start.
    CombItem->setEnabled(false);
    const QStringList busy = busyButtons();
    for (const QString &key : busy) {
        if (QAction *b = button(key))
            b->setEnabled(false);
    }
    EngineContext ctx = SessionEngineContext();
    {
        // The sink lives only in this block, so it is gone before controls are enabled again;
        // m_stopRequested lets closeEvent ask the build to stop.
        GridSink sink(activeGrid(), LblCaption, &m_stopRequested);
        try {
            build(ctx, sink);
        } catch (const std::exception &error) {
            // A failed build drops the sink's partial output, and its error is shown as a warning
            // with the build's other messages.
            sink.discard();
            ctx.messages.add(QString::fromUtf8(error.what()), MsgStyle::Warning);
        }
    }
    // If the window was deleted during the build, none of its members are touched.
    if (!self)
        return;
    LblCaption->clear();
    CombItem->setEnabled(true);
    for (const QString &key : busy) {
        if (QAction *b = button(key))
            b->setEnabled(true);
    }
    m_building = false;
    activeGrid()->WidenWindowToShowColumns();
    afterBuild();
    ShowMessages(ctx.messages);
}

void ReportFrame::fillPrintCaption(const QString &itemText)
{
    // The global print caption comes from the strip's labels; a non-empty itemText replaces the
    // combo's text.
    gPrnCaption.Caption = LabSum->text();
    gPrnCaption.ItemName1 = LabItem->text() + QStringLiteral("：");
    gPrnCaption.ItemStr1 = itemText.isEmpty() ? CombItem->currentText() : itemText;
    gPrnCaption.Exch = QStringLiteral("币种：") + LblExch->text();
    gPrnCaption.sDate = QStringLiteral("期间：") + LblPeriod->text();
}

long ReportFrame::declareExportColumns(RTPrn &prn, KdGrid *grid)
{
    Q_UNUSED(prn)
    Q_UNUSED(grid)
    return 0;
}

void ReportFrame::PrnSet(int printType)
{
    PrnSet(printType, activeGrid(), QString());
}

void ReportFrame::PrnSet(int printType, KdGrid *grid, const QString &itemText)
{
    if (!grid)
        grid = kdGrid1;
    fillPrintCaption(itemText);
    if (printType == PrintExport) {
        RTPrn &prn = *RTPrn::of(this);
        // Only columns with a width count: 8 columns, two of them at width 0, give 6.
        int shown = 0;
        for (int col = 0; col < grid->Cols(); ++col)
            shown += grid->ColWidth(col) != 0;
        long result = prn.InitPrint(-1, QString(), 10, shown);
        if (result == 0)
            result = declareExportColumns(prn, grid);
        // A non-zero code from InitPrint or the column declarations is shown, the caption cleared
        // and the export abandoned.
        if (result != 0) {
            ShowMsg(QString::number(result), MsgStyle::SystemModal);
            ClearPrnCaption();
            return;
        }
    }
    PrintReport(this, grid, printTable(), printType, itemText.isEmpty() ? 1 : 0);
}

void ReportFrame::command(const QString &key)
{
    Q_UNUSED(key)
}

void ReportFrame::runCommand(const QString &key)
{
    // Toolbar commands run with their failures shown, never ending the window.
    try {
        if (key == QLatin1String("PrintSetup")) {
            PrnSet(PrintPageSetup);
        } else if (key == QLatin1String("TB_Print")) {
            PrnSet(PrintPrint);
        } else if (key == QLatin1String("TB_View")) {
            PrnSet(PrintPreview);
        } else if (key == QLatin1String("TB_Out")) {
            // With fewer than 3 rows nothing is exported.
            if (activeGrid()->Rows() >= 3)
                PrnSet(PrintExport);
        } else if (key == QLatin1String("TB_Query")) {
            queryAgain();
        } else if (key == QLatin1String("TB_Help")) {
            PressHelpKey(this);
        } else if (key == QLatin1String("TB_Exit")) {
            close();
        } else {
            // Keys not listed go to command, which does nothing here.
            command(key);
        }
    } catch (const std::exception &error) {
        ShowMsg(QString::fromUtf8(error.what()), MsgStyle::Warning);
    }
}

void ReportFrame::popupToolbarMenu(const QPoint &pos)
{
    QAction *first = Toolbar1->actions().value(0);
    // Whether the first action shows text tells the menu if captions are shown.
    PopupToolbarMenu(this, Toolbar1, pos, first && !first->text().isEmpty());
}

void ReportFrame::keyPressEvent(QKeyEvent *event)
{
    if (!CloseOnEscape(this, event))
        QWidget::keyPressEvent(event);
}

void ReportFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus goes to the grid so Enter drills down at once.
    kdGrid1->setFocus();
}

void ReportFrame::closeEvent(QCloseEvent *event)
{
    // Closing while building only asks the build to stop; a later close goes through.
    if (m_building) {
        // the build ends first; the window closes when the user asks again
        m_stopRequested = true;
        event->ignore();
        return;
    }
    // m_closed makes the saves and TaskEnd run once, even if closeEvent comes again, and makes
    // open skip this window.
    if (!m_closed) {
        m_closed = true;
        saveColWidths();
        try {
            PrnMarginCls().MarginSave(this, printTable());
        } catch (const std::exception &) {
        }
        TaskEnd(rightsTask());
    }
    QWidget::closeEvent(event);
}

ReportFrame *ReportFrame::open(const QString &formName, QWidget *parent)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<ReportFrame *>(w);
        // Names compare case-insensitively, matching the table's lower-case keys.
        if (frame && !frame->m_closed && frame->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return frame;
    }
    // Registration runs on every call that finds no window; an unknown name gives nullptr.
    RegisterReportWindows();
    const auto factory = windowTable().constFind(formName.toLower());
    return factory == windowTable().constEnd() ? nullptr : (*factory)(parent);
}

void ReportFrame::registerWindow(const QString &formName, std::function<ReportFrame *(QWidget *)> factory)
{
    // An empty factory removes the name's registration.
    if (factory)
        windowTable().insert(formName.toLower(), std::move(factory));
    else
        windowTable().remove(formName.toLower());
}
