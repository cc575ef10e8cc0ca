#pragma once
// One statement on a PostgreSQL connection, sent without waiting for it, so that the window
// stays alive while the server works: libpq's asynchronous calls on the connection the Qt
// driver opened. '?' placeholders become $1, $2, ...; values travel as parameters (blobs in
// binary form, numbers and dates as text the server reads back exactly), never inside the
// statement text.

#include "data/SiteEngine.h"

typedef struct pg_conn PGconn;

namespace tkm {

class PostgresCommand {
  public:
    struct Outcome {
        qint64 rowsChanged = 0;
        // The first row of the result in the server's text form (a RETURNING clause).
        QStringList firstRow;
    };

    explicit PostgresCommand(PGconn* connection) : connection_(connection) {}

    // Runs `statement`; `idle` is called whenever the server has not answered for a moment.
    // Raises DatabaseError with the server's message.
    Outcome run(const QString& statement, const QVariantList& values, const IdleCallback& idle);

    // The statement with each '?' outside quotes numbered ("$1", "$2", ...).
    static QString numberedPlaceholders(const QString& statement);
    // A value in the text form the server reads back exactly.
    static QByteArray textForm(const QVariant& value);

  private:
    PGconn* connection_;
};

} // namespace tkm
