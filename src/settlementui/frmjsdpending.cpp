// Placeholders of the settlement form's write-off actions until the
// write-off half lands: the grid keeps its empty rows and the actions say
// they are not there yet.
#include "settlementui/frmjsd.h"

#include "commonui/msgbox.h"
#include "platform/controls/supergrid.h"

struct JsdWriteOff
{
};

void JsdWriteOffDeleter::operator()(JsdWriteOff *writeOff) const
{
    delete writeOff;
}

std::unique_ptr<JsdWriteOff, JsdWriteOffDeleter> frmJSD::makeWriteOff()
{
    return std::unique_ptr<JsdWriteOff, JsdWriteOffDeleter>(new JsdWriteOff);
}

namespace {
void notYet()
{
    ShowMsg(QStringLiteral("此功能尚未提供。"), MsgStyle::Information);
}
} // namespace

void frmJSD::InitHxGrid()
{
    sGrid->SetCols(19);
    sGrid->SetRows(11);
}

void frmJSD::LoadVouch(const QString &) {}
void frmJSD::DeleteBlankRow() {}
void frmJSD::SumGrid() {}
void frmJSD::HxClick() { notYet(); }
void frmJSD::SameHxClick() { notYet(); }
void frmJSD::DiffHxClick() { notYet(); }
void frmJSD::SaveWriteOff() { notYet(); }
void frmJSD::CancelWriteOff()
{
    iState = Browse;
    ReloadCurrent();
}
void frmJSD::AutoWriteOff() { notYet(); }
void frmJSD::ToPreClick() { notYet(); }
void frmJSD::AskHxFilter() { notYet(); }
void frmJSD::HlSetClick() { notYet(); }
void frmJSD::CloseWriteOff() {}
QString frmJSD::GetSumPrePayText() { return {}; }
