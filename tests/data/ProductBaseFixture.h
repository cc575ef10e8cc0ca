#pragma once
// Product bases of the older product in their SQLite form, built for tests and benchmarks.

#include <QString>
#include <QVariant>

#include <vector>

namespace tkm::test {

struct BaseSite {
    QVariant image;    // the confdata memo (text) or null
    qint64 street = 1; // codes into the lookup tables
    qint64 model = 1;
    QVariant house = 12; // any value; the import takes it as text
};

struct BaseOptions {
    QString omitTable; // a table left out of the base, to see the import fail
};

// Writes a base at `path` with the sites and lookup tables holding keys 1 and 2
// ("Street 1", "Street 2", "Model 1", ...).
void writeProductBase(const QString& path, const std::vector<BaseSite>& sites,
                      const BaseOptions& options = {});

// The 16384-digit text of an image whose byte i is (i * 7) & 0xFF, in lower case.
QString hexImageText();

} // namespace tkm::test
