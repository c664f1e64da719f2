#pragma once

#include "reports/reportservices.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class KdGrid;
class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class RTPrn;

// The result window of the business ledgers and statements: toolbar with
// the output-format combo at its right, a caption strip (title, query item,
// currency, period, progress), one report grid and the print control
// "RTPrn1". A condition dialog writes `query`, the captions and the combos,
// then selects a query item, which makes the window fill its grid through
// its builder (fillGrid). Print, preview, export and page set-up go through
// PrintReport with the window's print table.
//
// A report derives from it and gives: its buttons (toolButtons), its grid
// layout (setUpGrid), its builder (build), its print table, its rights task,
// its output formats' columns, and optionally a drill-down, a condition
// dialog and stored column widths.
class ReportFrame : public QWidget
{
    Q_OBJECT
public:
    // One toolbar button: key (objectName of its action), caption, tooltip.
    // A key of nullptr is a separator.
    struct ToolButton
    {
        const char *key;
        const char *caption;
        const char *tip;
    };

    ReportFrame(const QString &formName, QWidget *parent = nullptr);
    ~ReportFrame() override;

    // The query the condition dialog writes and the builder reads.
    LedgerQuery query;

    QToolBar *Toolbar1 = nullptr;
    QComboBox *CombOut = nullptr;
    QWidget *Picture1 = nullptr;
    QLabel *LabSum = nullptr;
    QLabel *LabItem = nullptr;
    QComboBox *CombItem = nullptr;
    QLabel *LabExch = nullptr;
    QLabel *LblExch = nullptr;
    QLabel *LabPeriod = nullptr;
    QLabel *LblPeriod = nullptr;
    QLabel *LblCaption = nullptr;
    KdGrid *kdGrid1 = nullptr;
    QWidget *Picture2 = nullptr;

    QAction *button(const QString &key) const;
    bool isBuilding() const { return m_building; }

    // Output formats offered (the condition dialog decides); the first is
    // chosen and applied.
    void setOutputFormats(const QStringList &formats);
    // Format index of the stored widths: 金额式 0, 数量金额式 1, 外币金额式 2, 数量外币式 3.
    static int FormatIndex(const QString &format);

    // Fills the grid from the query and the chosen item (the grid's
    // FillData); the item combo and the drill-down buttons are disabled
    // meanwhile. A failure leaves the headings and shows the message.
    void fillGrid();
    // Chooses entry `index` of CombItem and rebuilds as a user's choice does.
    void chooseItem(int index);

    // The rights task of the report: side flag + its code.
    QString rightsTask() const;
    // The window of a report by form name: the one open, or a new one from
    // the report windows' table (reportwindows.cpp); nullptr when unknown.
    static ReportFrame *open(const QString &formName, QWidget *parent);
    // Lists a report window under its form name (the table's own and stand-ins).
    static void registerWindow(const QString &formName, std::function<ReportFrame *(QWidget *)> factory);

public slots:
    // Captions of the toolbar buttons (again after 文字标签 emptied them).
    void TBReDraw();
    // 1 print, 2 preview, 3 export, 4 page set-up.
    void PrnSet(int printType);
    // Printing of one group (continuous printing): `grid` in place of the
    // window's grid, `itemText` in place of the query item; no set-up dialog.
    void PrnSet(int printType, KdGrid *grid, const QString &itemText);

protected:
    // Buttons, grid, margins and the first output format: a report calls it
    // at the end of its constructor.
    void load();

    // ---- what a report gives
    virtual QList<ToolButton> toolButtons() const;
    // Headings, columns and widths of the empty grid.
    virtual void setUpGrid() = 0;
    // Runs the builder into the sink; false after a failure whose messages
    // are in ctx.messages (the frame shows them).
    virtual bool build(EngineContext &ctx, ReportSink &sink) = 0;
    virtual int printTable() const = 0;
    virtual QString rightsCode() const = 0;          // "060201"
    // Columns an output format hides and the widths it sets (columns not
    // listed keep theirs). Formats the report does not know change nothing.
    virtual void formatColumns(const QString &format, QSet<int> &hidden, QMap<int, int> &widths) const;
    // Export: declares the kinds of the amount columns through PrnGrid;
    // 0, or the print control's error number.
    virtual long declareExportColumns(RTPrn &prn, KdGrid *grid);
    // The print caption record before a print job.
    virtual void fillPrintCaption(const QString &itemText);
    // A toolbar command the frame does not know.
    virtual void command(const QString &key);
    // The query item was chosen: strCX follows it (not in range mode).
    virtual void queryItemChosen();
    // "TB_Query": the condition dialog again.
    virtual void queryAgain() {}
    // Double click on the grid / the detail button.
    virtual void drillDown() {}
    // The grid a build fills and a print job prints: the report grid, or a
    // second grid of the report shown in its place.
    virtual KdGrid *activeGrid() const { return kdGrid1; }
    // After a build, once the frame has made its query item and busy
    // buttons available again: what a report keeps unavailable.
    virtual void afterBuild() {}
    // Buttons disabled while the grid is built.
    virtual QStringList busyButtons() const { return {QStringLiteral("TB_Detail"), QStringLiteral("TB_XX")}; }
    // Stored column widths: the key ("" none) and the default widths.
    virtual QString colWidthKey() const { return {}; }
    virtual void applyDefaultWidths(const QString &format);

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Set while a build runs; a stop button sets m_stopRequested.
    bool m_stopRequested = false;

private:
    void runCommand(const QString &key);
    void outputFormatChosen();
    void popupToolbarMenu(const QPoint &pos);
    void saveColWidths();

    bool m_building = false;
    bool m_closed = false;
    QString m_formatShown;
    QHash<QString, QString> m_captions;
    QHash<QString, QString> m_tips;
};

// The report windows' table, by form name (reportwindows.cpp).
void RegisterReportWindows();
