/*
 * Keeps one replaceable voucher maker in a function-local static: setMaker replaces it,
 * useVoucherWindow installs MakeVoucherNowUi, and MakeVoucherNow calls it only when set, returning
 * 0 either way.
 */
#include "documentsui/makevouchernow.h"

#include "vouchersui/makevoucherui.h"

namespace {

VoucherMaking::Maker &maker()
{
    static VoucherMaking::Maker registered;
    return registered;
}

} // namespace

namespace VoucherMaking {

void setMaker(Maker m)
{
    maker() = std::move(m);
}

void useVoucherWindow()
{
    setMaker([](const QString &procStyle, const QString &cancelNo) { MakeVoucherNowUi(procStyle, cancelNo); });
}

bool available()
{
    return bool(maker());
}

} // namespace VoucherMaking

int MakeVoucherNow(const QString &procStyle, const QString &cancelNo)
{
    if (maker())
        maker()(procStyle, cancelNo);
    return 0;
}
