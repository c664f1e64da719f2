#pragma once

#include "host/productfacade.h"

#include <QLibrary>
#include <QString>
#include <memory>

// The module's shared library, loaded at run time.
class ModuleLibrary
{
public:
    // `path` empty: beside the program, else where the build put it.
    explicit ModuleLibrary(const QString &path);

    bool load();
    QString errorString() const { return m_library.errorString(); }
    // A new facade of the module; null before load().
    std::unique_ptr<ProductFacade> createFacade();

private:
    QLibrary m_library;
    CreateProductFacadeFunction m_create = nullptr;
};
