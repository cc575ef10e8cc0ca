#pragma once
// The window's dialogs: Qt message boxes, file dialogs, input boxes and the print dialog.

#include "dialogs/Dialogs.h"

namespace tkm {

class QtDialogs final : public Dialogs {
  public:
    DialogButton message(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> fileName(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> input(QWidget* parent, const InputRequest& request) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    void beep() override;
};

} // namespace tkm
