#pragma once
// ImageHistoryWindow ("История"): the versions of one record's image, oldest first, with the
// time, workstation, user, action and size of each; what changed from a chosen version to the
// current image or to another version, as lines and as the flats and keys tables with the
// changed cells highlighted; and "Восстановить", which asks first.
//
// The window only shows: the versions come from the data layer's history, the differences from
// the image layer's comparison, and a restore is done by whoever opened the window.

#include "data/ImageHistory.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tkm {

class Dialogs;
struct ImageComparison;
struct EditorContents;

class ImageHistoryWindow : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "THistoryForm")
  public:
    // Restores the image of a version into the record.
    using Restore = std::function<void(qint64 version)>;

    ImageHistoryWindow(SiteConnection& database, Dialogs& dialogs, ImageLocation location,
                       Restore restore, QWidget* parent = nullptr);
    ~ImageHistoryWindow() override;

    QTableWidget& versionsView() { return *versions_; }
    QComboBox& compareWith() { return *compareWith_; }
    QLabel& comparisonStatus() { return *status_; }
    QTabWidget& diffPages() { return *pages_; }
    QListWidget& changesList() { return *changes_; }
    QTableWidget& flatsView() { return *flats_; }
    QTableWidget& keysView() { return *keys_; }
    QPushButton& restoreButton() { return *restore_; }

    // The versions as the data layer lists them now.
    const QList<ImageVersion>& versions() const { return entries_; }
    // Reads the versions again and selects the newest.
    void reload();
    // Selects the version at `row` of the list (its comparison follows).
    void selectVersion(int row);

  private slots:
    void showComparison();
    void restoreSelected();

  private:
    void fillCompareList();
    void clearComparison(const QString& status);
    QByteArray imageOf(qint64 version);
    void showTables(const EditorContents& after, const ImageComparison& comparison);

    SiteConnection& data_;
    Dialogs& dialogs_;
    ImageLocation location_;
    Restore restoreVersion_;
    QList<ImageVersion> entries_;

    QTableWidget* versions_ = nullptr;
    QComboBox* compareWith_ = nullptr;
    QLabel* status_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QListWidget* changes_ = nullptr;
    QTableWidget* flats_ = nullptr;
    QTableWidget* keys_ = nullptr;
    QPushButton* restore_ = nullptr;
};

} // namespace tkm
