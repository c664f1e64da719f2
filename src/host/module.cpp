// The module's entry point for a host that loads the library.
#include "host/clsproductfacade.h"

extern "C" Q_DECL_EXPORT ProductFacade *CreateProductFacade()
{
    return new clsProductFacade;
}
