/*
 * Turns an exception that ended a background job into one log line with the job's label and the
 * exception's type.
 */
#include "base/common/detached.h"

#include "base/common/logging.h"

#include <QString>

#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {

QString typeName(const std::type_info *type) {
    if (!type)
        return QStringLiteral("unknown exception");
#if defined(__GNUG__)
    int status = 0;
    // The demangled name is allocated with malloc, so free releases it. If demangling fails, the
    // raw name is used.
    std::unique_ptr<char, void (*)(void *)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && readable)
        return QString::fromLatin1(readable.get());
#endif
    return QString::fromLatin1(type->name());
}

} // namespace

namespace detached_detail {

void logFailure(const char *what, std::exception_ptr error) {
    QString kind;
    try {
        // Throwing it again gives access to its type: a std::exception reference still yields the
        // derived type, such as std::runtime_error. The pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        kind = typeName(&typeid(e));
    } catch (...) {
#if defined(__GNUG__)
        kind = typeName(abi::__cxa_current_exception_type());
#else
        kind = QStringLiteral("unknown exception");
#endif
    }
    qCWarning(klvrDev).noquote() << "A background job failed:" << what << "ended with" << kind;
}

} // namespace detached_detail
