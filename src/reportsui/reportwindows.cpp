/*
 * Fills the report windows' table that ReportFrame::open consults, pairing each form name with a
 * factory that creates its window under the given parent.
 */
#include "reportsui/balancetablewindow.h"
#include "reportsui/detailledgerwindow.h"
#include "reportsui/generalledgerwindow.h"
#include "reportsui/statementwindow.h"
#include "reportsui/subjectledgerwindows.h"
#include "reportsui/reportframe.h"

// The report windows by form name, one line each.
void RegisterReportWindows()
{
    // The static flag makes later calls return at once, so each form name is registered a single
    // time however often this runs.
    static bool done = false;
    if (done)
        return;
    done = true;
    ReportFrame::registerWindow(QStringLiteral("FrmYSZZCX"), [](QWidget *parent) -> ReportFrame * {
        return new FrmYSZZCX(parent);
    });
    ReportFrame::registerWindow(QStringLiteral("FrmYSMXCX"), [](QWidget *parent) -> ReportFrame * {
        return new FrmYSMXCX(parent);
    });
    ReportFrame::registerWindow(QStringLiteral("FrmYSAYZZ"), [](QWidget *parent) -> ReportFrame * {
        return new FrmYSAYZZ(parent);
    });
    ReportFrame::registerWindow(QStringLiteral("FrmYSDZD2"), [](QWidget *parent) -> ReportFrame * {
        return new FrmYSDZD2(parent);
    });
    ReportFrame::registerWindow(QStringLiteral("FrmYEKMCX"), [](QWidget *parent) -> ReportFrame * {
        return new FrmYEKMCX(parent);
    });
    ReportFrame::registerWindow(QStringLiteral("FrmYEKMMXZ"), [](QWidget *parent) -> ReportFrame * {
        return new FrmYEKMMXZ(parent);
    });
}
