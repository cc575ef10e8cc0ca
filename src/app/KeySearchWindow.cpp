#include "app/KeySearchWindow.h"

#include "data/SiteImages.h"
#include "data/SiteKeySearch.h"
#include "dialogs/AppException.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace tkm {

namespace {

QString modelText(const SiteKeyMatch& match) {
    if (!match.model.isEmpty())
        return match.model;
    return match.format == ImageFormat::Kbx ? QStringLiteral("KBX") : QStringLiteral("KS700");
}

} // namespace

KeySearchWindow::KeySearchWindow(SiteConnection& database, QWidget* parent)
    : QDialog(parent), connection_(database) {
    setObjectName(QStringLiteral("KeySearchForm"));
    setWindowTitle(QStringLiteral("Найти ключ"));
    resize(640, 360);

    auto* prompt = new QLabel(QStringLiteral("Ключ:"), this);
    keyEdit_ = new QLineEdit(this);
    keyEdit_->setObjectName(QStringLiteral("KeyEdit"));
    keyEdit_->setPlaceholderText(
        QStringLiteral("ROM id или ключ как в таблице ключей; можно приложить ключ к ридеру"));
    prompt->setBuddy(keyEdit_);
    findButton_ = new QPushButton(QStringLiteral("Найти"), this);
    findButton_->setObjectName(QStringLiteral("FindButton"));
    goButton_ = new QPushButton(QStringLiteral("Перейти"), this);
    goButton_->setObjectName(QStringLiteral("GoButton"));
    goButton_->setToolTip(QStringLiteral("Перейти к записи объекта в таблице"));
    // Enter belongs to the key field and the list, never to a default button.
    for (auto* button : {findButton_, goButton_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    QStringList headers{QStringLiteral("№")};
    headers << siteAddressColumns();
    headers << QStringLiteral("Модель") << QStringLiteral("Строка") << QStringLiteral("Квартира");
    results_ = new QTableWidget(0, int(headers.size()), this);
    results_->setObjectName(QStringLiteral("ResultsView"));
    results_->setHorizontalHeaderLabels(headers);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->verticalHeader()->hide();
    results_->horizontalHeader()->setStretchLastSection(true);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("SummaryLabel"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(prompt, 0, 0);
    layout->addWidget(keyEdit_, 0, 1);
    layout->addWidget(findButton_, 0, 2);
    layout->addWidget(results_, 1, 0, 1, 3);
    layout->addWidget(summary_, 2, 0, 1, 2);
    layout->addWidget(goButton_, 2, 2);

    connect(keyEdit_, &QLineEdit::returnPressed, this,
            [this] { guarded(this, [this] { searchTypedKey(); }); });
    connect(findButton_, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { searchTypedKey(); }); });
    connect(results_, &QTableWidget::activated, this,
            [this] { guarded(this, [this] { chooseCurrentLine(); }); });
    connect(goButton_, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { chooseCurrentLine(); }); });
    goButton_->setEnabled(false);
    connect(results_, &QTableWidget::currentCellChanged, this,
            [this](int line) { goButton_->setEnabled(line >= 0); });
}

void KeySearchWindow::searchTypedKey() {
    search(keyEdit_->text().trimmed());
}

void KeySearchWindow::search(const QString& key) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SiteKeySearchResult result;
    try {
        result = findKeyInSites(connection_, key);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    showResult(key, result);
}

void KeySearchWindow::showResult(const QString& key, const SiteKeySearchResult& result) {
    results_->clearContents();
    results_->setRowCount(int(result.matches.size()));
    int line = 0;
    for (const auto& match : result.matches) {
        QStringList texts{match.number.toString()};
        texts << match.address;
        texts << modelText(match) << QString::number(match.row)
              << (match.flat ? QString::number(*match.flat) : QString());
        for (int column = 0; column < texts.size() && column < results_->columnCount(); ++column)
            results_->setItem(line, column, new QTableWidgetItem(texts[column]));
        results_->item(line, 0)->setData(Qt::UserRole, match.recordKey);
        ++line;
    }
    results_->resizeColumnsToContents();
    if (line > 0)
        results_->setCurrentCell(0, 0);
    summary_->setText(
        QStringLiteral("Ключ %1: совпадений %2, объектов просмотрено %3, образов не прочитано %4")
            .arg(key)
            .arg(result.matches.size())
            .arg(result.searched)
            .arg(result.skipped));
}

qint64 KeySearchWindow::recordKeyAt(int line) const {
    const auto* item = results_->item(line, 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void KeySearchWindow::chooseCurrentLine() {
    const qint64 key = recordKeyAt(results_->currentRow());
    if (key != 0)
        emit siteChosen(key);
}

void KeySearchWindow::takeTouchedKey(const QString& romId) {
    if (!isVisible())
        return;
    if (auto* modal = QApplication::activeModalWidget(); modal && modal != this)
        return;
    guarded(this, [&] {
        keyEdit_->setText(romId);
        search(romId);
    });
}

} // namespace tkm
