// Loading the configuration image into the editor.

#include "core/Errors.h"
#include "data/WorkTableStore.h"
#include "dialogs/Dialogs.h"
#include "editor/ControlBinding.h"
#include "editor/DeviceEditor.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "editor/WorkTables.h"
#include "image/ImageCodec.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace tkm {

namespace {

void makeReadOnly(WorkTable& table, std::initializer_list<const char*> columns) {
    for (const char* name : columns)
        table.setColumnReadOnly(table.columnOf(QString::fromUtf8(name)), true);
}

// Rebuilds the work tables of a layout with flats, all in one transaction.
template <typename Flats>
void fillWorkTables(SiteConnection& data, RoomsShape shape, const Flats& flats,
                    const std::vector<KeyRow>& keys) {
    WorkTablesTransaction transaction(data);
    resetWorkTables(data);
    createRoomsTable(data, shape);
    fillRoomsTable(data, flats);
    fillKeysTable(data, keys);
    transaction.commit();
}

} // namespace

void DeviceEditor::loadAndShow() {
    load();
    restoreSize();
    exec();
    saveSize();
    if (isVisible())
        hide();
}

void DeviceEditor::load() {
    // The image is decoded first: an image that cannot be edited leaves the editor as it was.
    // Each layout then binds its settings, shows the load's warnings and rebuilds the work
    // tables in one transaction.
    const EditorContents contents = loadImage(state_.image, state_.programVersion);
    resetEditor();
    switch (contents.format()) {
    case ImageFormat::Kbx:
        loadKbx(contents);
        break;
    case ImageFormat::CallPanel:
        loadCallPanel(contents);
        break;
    case ImageFormat::Ks700:
        loadKs700(contents);
        break;
    case ImageFormat::Unknown:
        throw AppError("Неизвестный формат");
    }
    keyCount_ = contents.keyCount;
    for (EditorGrid* grid : {roomsGrid_, keysGrid_, additionKeysGrid_})
        grid->selectRow(0);
    statusPanel_->setText(QString::fromStdString(contents.keyCountText()));
}

void DeviceEditor::resetEditor() {
    loadedFormat_ = ImageFormat::Unknown;
    for (QWidget* panel : {panelMK510_, panelKBX_, panelKS700_})
        panel->setVisible(false);
    for (WorkTable* table : {tableRooms_.get(), tableKeys_.get(), tableAdditionKeys_.get()})
        table->close();
    for (EditorGrid* grid : {roomsGrid_, keysGrid_, additionKeysGrid_})
        grid->removeColumns();
    keyCount_ = 0;
    statusPanel_->clear();
    keyStatus_->clear();
    pages_->setTabVisible(RoomsPage, true);
    pages_->setTabVisible(AdditionPage, false);
    pages_->setCurrentIndex(PropertiesPage);
}

void DeviceEditor::showWarnings(const EditorContents& contents) {
    for (const auto& warning : contents.warnings)
        dialogs_.message(this, {QString::fromStdString(warning.title),
                                QString::fromStdString(warning.text), DialogIcon::None, ButtonOk});
}

void DeviceEditor::showKeyColumns() {
    keysGrid_->showColumns(tableKeys_.get());
    // Room for a whole ROM code, the longest key text.
    keysGrid_->ensureColumnFits(0, QStringLiteral("0000000000000000"));
    keysGrid_->setClearableColumn(0);
}

void DeviceEditor::openTable(WorkTable& table, EditorGrid& grid) {
    UpdatesSuspended suspended(&grid);
    table.open();
}

void DeviceEditor::loadKbx(const EditorContents& contents) {
    const auto& edit = std::get<KbxEdit>(contents.edit);
    panelKBX_->setVisible(true);
    pages_->setTabVisible(RoomsPage, false);
    setWindowTitle(QString::fromStdString(contents.caption));
    state_.kbxCopy = state_.image;
    loadedFormat_ = ImageFormat::Kbx;
    showSettings(panelKBX_, edit.settings, kbxControls());
    showWarnings(contents);

    WorkTablesTransaction transaction(data_);
    resetWorkTables(data_);
    fillKeysTable(data_, edit.keys);
    transaction.commit();
    openTable(*tableKeys_, *keysGrid_);
    openTable(*tableAdditionKeys_, *additionKeysGrid_);
    showKeyColumns();
    for (int column = 1; column < tableKeys_->columnCount(); ++column)
        keysGrid_->setColumnHidden(column, true);
}

void DeviceEditor::loadCallPanel(const EditorContents& contents) {
    const auto& edit = std::get<CallPanelEdit>(contents.edit);
    panelMK510_->setVisible(true);
    state_.callPanelCopy = state_.image;
    state_.flatCount = static_cast<int>(edit.flats.size());
    loadedFormat_ = ImageFormat::CallPanel;
    setWindowTitle(QString::fromStdString(contents.caption));
    showSettings(panelMK510_, edit.settings, callPanelControls());
    findChild<QLineEdit*>(QStringLiteral("RegNumber"))->setReadOnly(edit.regNumberReadOnly);
    identifyProgramCode(QString::fromStdString(edit.settings.programCode));
    findChild<QLabel*>(QStringLiteral("cxLabel8"))
        ->setText(QString::fromStdString(edit.firstFlatLabel));
    showWarnings(contents);

    fillWorkTables(data_, RoomsShape::CallPanel, edit.flats, edit.keys);
    openTable(*tableRooms_, *roomsGrid_);
    makeReadOnly(*tableRooms_,
                 {"№", "Код вызова квартиры", "Номер коммутатора", "Выход коммутатора"});
    roomsGrid_->showColumns(tableRooms_.get());

    openTable(*tableKeys_, *keysGrid_);
    openTable(*tableAdditionKeys_, *additionKeysGrid_);
    makeReadOnly(*tableKeys_, {"№"});
    showKeyColumns();
}

void DeviceEditor::loadKs700(const EditorContents& contents) {
    const auto& edit = std::get<Ks700Edit>(contents.edit);
    panelKS700_->setVisible(true);
    state_.ks700Copy = state_.image;
    loadedFormat_ = ImageFormat::Ks700;
    setWindowTitle(QString::fromStdString(contents.caption));
    showSettings(panelKS700_, edit.settings, ks700Controls());
    findChild<QLineEdit*>(QStringLiteral("cxMaskEditSerialNumber"))
        ->setReadOnly(edit.serialNumberReadOnly);
    showWarnings(contents);

    fillWorkTables(data_, RoomsShape::Ks700, edit.flats, edit.keys);
    openTable(*tableRooms_, *roomsGrid_);
    makeReadOnly(*tableRooms_, {"№"});
    roomsGrid_->showColumns(tableRooms_.get());

    openTable(*tableKeys_, *keysGrid_);
    openTable(*tableAdditionKeys_, *additionKeysGrid_);
    showKeyColumns();
    keysGrid_->setColumnHidden(2, true);
}

} // namespace tkm
