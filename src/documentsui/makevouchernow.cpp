#include "documentsui/makevouchernow.h"

#include "vouchersui/makevoucherui.h"

namespace {

VoucherMaking::Maker &maker()
{
    // Voucher making's own window unless another maker is registered.
    static VoucherMaking::Maker registered = [](const QString &procStyle, const QString &cancelNo) {
        MakeVoucherNowUi(procStyle, cancelNo);
    };
    return registered;
}

} // namespace

namespace VoucherMaking {

void setMaker(Maker m)
{
    maker() = std::move(m);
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
