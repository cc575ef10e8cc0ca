#pragma once
// NewImageDialog ("Новая конфигурация"): the device whose fresh configuration a site record
// without one receives: a door controller KBX, a call panel of one of the models with its
// firmware's program code, or a KS700 panel. The image layer builds the image.

#include "image/ImageGeometry.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tkm {

class NewImageDialog : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TNewImageForm")
  public:
    explicit NewImageDialog(QWidget* parent = nullptr);

    QComboBox& deviceList() { return *device_; }
    QLineEdit& programCodeEdit() { return *programCode_; }
    QPushButton& okButton() { return *ok_; }

    // The fresh image of the chosen device. Raises AppError for a call panel's program code
    // that is not five characters.
    ByteImage image() const;

  private slots:
    // A call panel offers its usual firmware; the other devices have no program code.
    void updateProgramCode();

  private:
    QComboBox* device_ = nullptr;
    QLineEdit* programCode_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace tkm
