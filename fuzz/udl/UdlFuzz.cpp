// The data-link file is read from the working folder: any bytes must give a link or an
// AppError, never a crash.

#include "core/Errors.h"
#include "data/DataLink.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto link = tkm::ParseDataLink(tkm::DecodeDataLinkBytes(bytes), QStringLiteral("/w"));
        if (link.dataSource.isEmpty())
            __builtin_trap(); // a link always names its database
    } catch (const tkm::AppError&) {
    }
    return 0;
}
