/*
 * Shows the accounting calendar as a read-only grid: a header row, then twelve rows, one per
 * period, with the period number and its start and end dates. The constructor builds and sizes the
 * grid and the window. It then fills the dates from the session's general-ledger object when one
 * exists, and puts the current cell on the first start date. fill can refill the dates later from
 * any calendar.
 */
#include "toolsui/frmkjyl.h"

#include "common/dates.h"
#include "common/sessioncontext.h"
#include "kit/zzpubfun.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Data rows sit below the single fixed header row, so grid row r shows period index r - 1.
constexpr int kPeriods = 12;
constexpr int kCentre = 4;

} // namespace

frmKJYL::frmKJYL(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmKJYL"));
    setWindowTitle(QStringLiteral("会计日历"));

    m_grid = new FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("MsGrid1"));
    m_grid->SetCols(3);
    m_grid->SetRows(kPeriods + 1);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    // At least the designed widths, and wide enough for a whole date.
    const int dateWidth = Twips::fromPixels(m_grid->fontMetrics().horizontalAdvance(QStringLiteral("2026.12.31")) + 16,
                                            m_grid);
    // The date columns take whichever is wider: the designed 1080 or the measured text of a full
    // date plus 16 pixels, converted to grid units. For example, a 70-pixel date gives 86 pixels
    // before conversion.
    const int widths[] = {600, std::max(1080, dateWidth), std::max(1080, dateWidth)};
    const char *captions[] = {"期间", "开始日期", "结束日期"};
    for (int col = 0; col < 3; ++col) {
        m_grid->SetColWidth(col, widths[col]);
        m_grid->SetColAlignment(col, kCentre);
        m_grid->SetFixedAlignment(col, kCentre);
        m_grid->SetTextMatrix(0, col, QString::fromUtf8(captions[col]));
    }
    m_grid->SetRowHeight(0, 400);
    // Zero-padded to two digits, so row 3 shows "03" and row 12 shows "12".
    for (int row = 1; row <= kPeriods; ++row)
        m_grid->SetTextMatrix(row, 0, QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0')));

    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("Command1"));
    quit->setDefault(true);
    quit->setAutoDefault(true);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    // The window width converts the three column widths back to pixels and adds 48 for margins and
    // frame; the height stays fixed at 420.
    resize(Twips::toPixels(widths[0] + widths[1] + widths[2], m_grid) + 48, 420);

    // Without a general-ledger object the date columns stay blank until fill is called.
    if (goPubFun)
        fill(goPubFun->Periods());
    m_grid->SetRow(1);
    m_grid->SetCol(1);
    m_grid->setFocus();
}

void frmKJYL::fill(const ZzPeriods &periods)
{
    for (int row = 1; row <= kPeriods; ++row) {
        // The second argument 0 feeds the start-date column and 1 the end-date column.
        m_grid->SetTextMatrix(row, 1, ShownDateText(periods.PeriodDate(row - 1, 0)));
        m_grid->SetTextMatrix(row, 2, ShownDateText(periods.PeriodDate(row - 1, 1)));
    }
}
