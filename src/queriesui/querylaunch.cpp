/*
 * Builds the condition dialog for a query kind and runs it modally; any kind other than 0 or 1
 * opens the settlement dialog.
 */
#include "queriesui/querylaunch.h"

#include "platform/modalseam.h"
#include "queriesui/frmfinddj.h"
#include "queriesui/frmfindfp.h"
#include "queriesui/frmfindjsd.h"

#include <memory>

void ShowQueryConditions(int kind, QWidget *parent)
{
    std::unique_ptr<QDialog> dialog;
    if (kind == 0)
        dialog = std::make_unique<FrmFindFP>(parent);
    else if (kind == 1)
        dialog = std::make_unique<FrmFindDJ>(parent);
    else
        dialog = std::make_unique<FrmFindJSD>(parent);
    ModalSeam::execDialog(dialog.get());
}
