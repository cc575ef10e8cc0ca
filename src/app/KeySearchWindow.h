#pragma once
// KeySearchWindow ("KeySearchForm", "Найти ключ"): which sites hold a key. The engineer types
// the key, or touches it to the reader while the window is open; the list shows every site
// whose image holds it, with its address, model, keys-table row and flat. Choosing a line
// (double click, Enter or "Перейти") asks for that record to be focused in the grid.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tkm {

class SiteConnection;
struct SiteKeySearchResult;

class KeySearchWindow : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TKeySearchForm")
  public:
    explicit KeySearchWindow(SiteConnection& database, QWidget* parent = nullptr);

    QLineEdit& keyEdit() { return *keyEdit_; }
    QPushButton& findButton() { return *findButton_; }
    QPushButton& goButton() { return *goButton_; }
    QTableWidget& results() { return *results_; }
    QLabel& summary() { return *summary_; }

    // Searches the sites for `key` and lists what was found.
    void search(const QString& key);
    // The record key of a line of the list.
    qint64 recordKeyAt(int line) const;

  public slots:
    // A key touched to the reader: searched while this window is open and no other window
    // holds the input (the configuration editor takes touched keys itself).
    void takeTouchedKey(const QString& romId);

  signals:
    // The engineer chose the site of this record.
    void siteChosen(qint64 recordKey);

  private slots:
    void searchTypedKey();
    void chooseCurrentLine();

  private:
    void showResult(const QString& key, const SiteKeySearchResult& result);

    SiteConnection& connection_;
    QLineEdit* keyEdit_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* goButton_ = nullptr;
    QTableWidget* results_ = nullptr;
    QLabel* summary_ = nullptr;
};

} // namespace tkm
