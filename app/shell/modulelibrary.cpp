/*
 * Loads the module's shared library and makes facades through the factory function it exports.
 * createFacade gives null until load() has succeeded.
 */
#include "modulelibrary.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString defaultModulePath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/libtavik.so");
    // QELMAR_MODULE_PATH is the build's path, used when no libtavik.so sits beside the program.
    return QFileInfo::exists(beside) ? beside : QStringLiteral(QELMAR_MODULE_PATH);
}

} // namespace

ModuleLibrary::ModuleLibrary(const QString &path)
    : m_library(path.isEmpty() ? defaultModulePath() : path)
{
}

bool ModuleLibrary::load()
{
    if (!m_library.load())
        return false;
    m_create = reinterpret_cast<CreateProductFacadeFunction>(m_library.resolve(kCreateProductFacadeSymbol));
    return m_create != nullptr;
}

std::unique_ptr<ProductFacade> ModuleLibrary::createFacade()
{
    return std::unique_ptr<ProductFacade>(m_create ? m_create() : nullptr);
}
