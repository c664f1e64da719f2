#pragma once

#include "kit/kddatabase.h"
#include "platform/controls/reportstore.h"

#include <QWidget>

#include <functional>

class FlexGrid;

// The custom-report designer control: one report, a query over one of the
// account's views with its columns and a title section, shown as a grid;
// printed, previewed and exported through the print control; its data and
// title section designed in dialogs; saved, saved as and deleted. The title
// section is edited in the scratch table DynTemplet of TemplateDb.
class UserReport : public QWidget
{
    Q_OBJECT
public:
    explicit UserReport(QWidget *parent = nullptr);

    KdDatabase Connection;
    KdDatabase TemplateDb;
    QString TemplateFile;          // TemplateDb's file, for the print heading
    int ReportID = -1;             // the report to open
    int ClassID = 0;               // the class of a new report
    QString ReportKey;             // "" for a new report
    QString SysFlag;
    QString LoginText;
    bool LoginFlag = false;
    QStringList Sources;           // the views a report may read
    // The caption of a view or a column name the designer lists; empty
    // where none is known (the name is listed then).
    std::function<QString(const QString &name)> CaptionOf;

    // Prepares the report from the values set; false when it cannot be shown.
    bool Init();
    // "Print", "Preview", "print to file" or "Save as".
    void Command(const QString &verb);
    // 0 the data section, 1 the title section.
    void Design(int section);
    // Saves the report under its key; false when nothing was saved.
    bool Save(const QString &key);
    // Deletes the open report after the user's yes; true when deleted.
    bool Delete(bool ask);

    const ReportStore::Report &report() const { return m_report; }
    FlexGrid *grid() const { return m_grid; }

    // The scratch layout table, made afresh (dropped first when it exists).
    static void CreateTemplet(KdDatabase &db);

signals:
    void captionChanged(const QString &caption);
    void deleted();

private:
    void fillGrid();
    void loadTemplet();
    void readTemplet();
    void writePrintTitle();
    bool saveAs();

    ReportStore::Report m_report;
    FlexGrid *m_grid = nullptr;
};
