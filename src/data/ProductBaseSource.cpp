/*
 * Opens a Jet or SQLite file behind the SourceDatabase and SourceTable interfaces, so callers read
 * either engine's tables the same way. openSourceDatabase probes the file and builds a JetSource,
 * which reads through a fenced jet::Database, or a SqliteSource, which opens the file read-only on
 * its own named connection. Each table builds its column list once, in its constructor, and then
 * hands out rows through next(), converting each value to a QVariant. Failed reads become AppError
 * naming the file and table instead of an early end of rows.
 */
#include "data/ProductBaseSource.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"
#include "jet/JetReaderProcess.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tkm {

namespace {

// Maps a Jet column to the program's column type. Only Binary and Text keep the column's size, and
// a long integer becomes AutoNumber only when the column carries that flag. Other, and any kind
// not listed, falls through to Unknown.
ColumnType typeOfJetColumn(const jet::Column& column) {
    using K = jet::ColumnKind;
    switch (column.kind) {
    case K::Boolean:
        return {ColumnKind::Boolean, 0};
    case K::Byte:
        return {ColumnKind::Byte, 0};
    case K::Integer:
        return {ColumnKind::SmallInt, 0};
    case K::LongInteger:
        return {column.autoNumber ? ColumnKind::AutoNumber : ColumnKind::Integer, 0};
    case K::Money:
        return {ColumnKind::Money, 0};
    case K::Single:
        return {ColumnKind::Single, 0};
    case K::Double:
    case K::Numeric:
        return {ColumnKind::Double, 0};
    case K::DateTime:
        return {ColumnKind::Date, 0};
    case K::Binary:
        return {ColumnKind::Binary, column.size};
    case K::Text:
        return {ColumnKind::Text, column.size};
    case K::LongBinary:
        return {ColumnKind::LongBinary, 0};
    case K::Memo:
        return {ColumnKind::Memo, 0};
    case K::Guid:
        return {ColumnKind::Guid, 0};
    case K::Other:
        break;
    }
    return {ColumnKind::Unknown, 0};
}

// Converts one Jet value by the alternative it holds: empty becomes a null QVariant, integers
// widen to qint64, strings become QString and byte vectors become QByteArray. The column kind
// matters only for the text of Date columns. For example, "2024-03-01 00:00:00" loses its last
// nine characters, while "2024-03-01 08:15:00" is kept whole.
QVariant toVariant(const jet::Value& value, ColumnKind kind) {
    struct Visitor {
        ColumnKind kind;
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(bool v) const { return v; }
        QVariant operator()(int64_t v) const { return static_cast<qint64>(v); }
        QVariant operator()(double v) const { return v; }
        QVariant operator()(const std::string& v) const {
            QString text = QString::fromStdString(v);
            // A date without a time of day is shown and kept as the date alone.
            if (kind == ColumnKind::Date && text.endsWith(QLatin1String(" 00:00:00")))
                text.chop(9);
            return text;
        }
        QVariant operator()(const std::vector<uint8_t>& v) const {
            return QByteArray(reinterpret_cast<const char*>(v.data()),
                              static_cast<qsizetype>(v.size()));
        }
    };
    return std::visit(Visitor{kind}, value);
}

class JetSourceTable : public SourceTable {
  public:
    // Builds the column list once from the Jet table and copies the autoNumber and primaryKey
    // flags as the reader reports them.
    explicit JetSourceTable(std::unique_ptr<jet::Table> table) : table_(std::move(table)) {
        for (const auto& column : table_->columns())
            columns_ << SourceColumn{QString::fromStdString(column.name), typeOfJetColumn(column),
                                     column.autoNumber, column.primaryKey};
    }
    const QList<SourceColumn>& columns() const override { return columns_; }
    bool next(QVariantList& row) override {
        if (!table_->next(values_))
            return false;
        // values_ is reused from row to row. Value i is converted with column i's kind, so values
        // are matched to columns by position.
        row.resize(columns_.size());
        for (qsizetype i = 0; i < columns_.size(); ++i)
            row[i] = toVariant(values_[static_cast<std::size_t>(i)], columns_[i].type.kind);
        return true;
    }

  private:
    std::unique_ptr<jet::Table> table_;
    QList<SourceColumn> columns_;
    std::vector<jet::Value> values_;
};

class JetSource : public SourceDatabase {
  public:
    JetSource(const QString& path, const std::function<void()>& wait)
        : db_(jet::openFencedDatabase(QFile::encodeName(path).toStdString(), {}, wait)) {
        // The table list is read once here, and table() resolves names against this cached list.
        for (const auto& name : db_->tables())
            tables_ << QString::fromStdString(name);
    }
    QStringList tables() const override { return tables_; }
    std::unique_ptr<SourceTable> table(const QString& name) override {
        // When several listed names match ignoring case, the last one is used. When none matches,
        // the requested name goes to the reader as given.
        QString exact = name;
        for (const auto& table : tables_)
            if (table.compare(name, Qt::CaseInsensitive) == 0)
                exact = table;
        // The engine's own tables are not listed but may be read by their exact name.
        try {
            return std::make_unique<JetSourceTable>(db_->table(exact.toStdString()));
        } catch (const jet::MissingTable& missing) {
            // The reader's missing-table error is rethrown as MissingSourceTable with the same
            // text, so callers catch one type for both engines.
            throw MissingSourceTable(missing.what());
        }
    }

  private:
    std::unique_ptr<jet::Database> db_;
    QStringList tables_;
};

class SqliteSourceTable : public SourceTable {
  public:
    // Reads the column list through tableColumns, then starts one SELECT * whose result values
    // next() takes by the same positions. Either failure goes through unreadable, which names this
    // file and table.
    SqliteSourceTable(const QSqlDatabase& db, const QString& path, const QString& table)
        : query_(db), path_(path), table_(table) {
        try {
            for (const auto& info : tableColumns(db, table))
                columns_ << SourceColumn{info.name, info.type,
                                         info.type.kind == ColumnKind::AutoNumber, info.primaryKey};
        } catch (const DatabaseError& error) {
            unreadable(QString::fromUtf8(error.what()));
        }
        // Set before exec so that it applies to this query; rows are read once, in order.
        query_.setForwardOnly(true);
        if (!query_.exec(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table)))
            unreadable(query_.lastError().text());
    }
    const QList<SourceColumn>& columns() const override { return columns_; }
    bool next(QVariantList& row) override {
        if (!query_.next()) {
            // The engine ends a read that fails as if the table had ended.
            if (query_.lastError().type() != QSqlError::NoError)
                unreadable(query_.lastError().text());
            return false;
        }
        row.resize(columns_.size());
        for (qsizetype i = 0; i < columns_.size(); ++i)
            row[i] = query_.value(static_cast<int>(i));
        return true;
    }

  private:
    // Always throws through raiseAppError, so callers need nothing after the call.
    [[noreturn]] void unreadable(const QString& reason) const {
        raiseAppError(QStringLiteral("Файл \"%1\" повреждён или не читается (таблица %2: %3)")
                          .arg(path_, table_, reason));
    }

    QSqlQuery query_;
    QString path_, table_;
    QList<SourceColumn> columns_;
};

class SqliteSource : public SourceDatabase {
  public:
    // Each instance registers its own QSqlDatabase connection under a name taken from a
    // process-wide atomic counter (source-0, source-1, …), so several sources can be open at once.
    // The file is opened read-only.
    explicit SqliteSource(const QString& path) : path_(path) {
        static QAtomicInteger<int> counter;
        name_ = QStringLiteral("source-%1").arg(counter.fetchAndAddRelaxed(1));
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(path);
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db_.open()) {
            // The error text is saved before the handle is dropped. The handle must be released
            // before removeDatabase, because Qt treats a connection that a live QSqlDatabase still
            // refers to as in use.
            const QString text = db_.lastError().text();
            db_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            raiseAppError(QStringLiteral("Не удалось открыть базу \"%1\": %2").arg(path, text));
        }
    }
    // Closes and releases its own handle before removing the named connection, in the same order
    // as the failed-open path.
    ~SqliteSource() override {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QStringList tables() const override {
        try {
            // Queries sqlite_schema again on each call. A DatabaseError is turned into an AppError
            // that names the file.
            return tableNames(db_);
        } catch (const DatabaseError& error) {
            raiseAppError(
                QStringLiteral("Файл \"%1\" повреждён или не читается (список таблиц: %2)")
                    .arg(path_, QString::fromUtf8(error.what())));
        }
    }
    std::unique_ptr<SourceTable> table(const QString& name) override {
        // Matches against a fresh table list ignoring case and opens the table under its stored
        // spelling. Unlike the Jet source, a name that is not listed is never tried.
        for (const auto& table : tables())
            if (table.compare(name, Qt::CaseInsensitive) == 0)
                return std::make_unique<SqliteSourceTable>(db_, path_, table);
        throw MissingSourceTable(QStringLiteral("В базе нет таблицы %1").arg(name).toStdString());
    }

  private:
    QString path_;
    QString name_;
    QSqlDatabase db_;
};

} // namespace

// Linear search: the first column whose name matches ignoring case wins.
int SourceTable::columnIndex(const QString& name) const {
    const auto& all = columns();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

std::unique_ptr<SourceDatabase> openSourceDatabase(const QString& path,
                                                   const std::function<void()>& wait) {
    // The reader is chosen by the probed kind of the file. Missing, Unreadable and Other each end
    // in raiseAppError, so only Jet and Sqlite return, and only the Jet reader receives `wait`.
    switch (probeDatabaseFile(path)) {
    case DatabaseFileKind::Missing:
        raiseAppError(QStringLiteral("Файл \"%1\" не найден").arg(path));
    case DatabaseFileKind::Unreadable:
        raiseAppError(
            QStringLiteral("Нет доступа к файлу \"%1\": %2").arg(path, unreadableReason(path)));
    case DatabaseFileKind::Jet:
        return std::make_unique<JetSource>(path, wait);
    case DatabaseFileKind::Sqlite:
        return std::make_unique<SqliteSource>(path);
    case DatabaseFileKind::Other:
        break;
    }
    raiseAppError(QStringLiteral("Файл \"%1\" не является базой данных").arg(path));
}

} // namespace tkm
