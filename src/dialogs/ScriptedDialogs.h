#pragma once
// Dialogs for tests: records every request and answers from a queue. When the queue is empty,
// a message gets its "safe" answer (Ok if offered, else No, else Cancel), file and input
// requests get "cancelled", and the request counts as unanswered.

#include "dialogs/Dialogs.h"

#include <deque>
#include <vector>

namespace tkm {

class ScriptedDialogs final : public Dialogs {
  public:
    struct Asked {
        enum class Kind { Message, File, Input, Printer } kind;
        MessageRequest message;
        FileRequest file;
        InputRequest input;
    };

    // Queues the answer to the next message box.
    void answer(DialogButton button) { buttons_.push_back(button); }
    // Queues the answer to the next file, input or printer request (nothing = cancelled); a
    // printer request answered with a path prints to that PDF file.
    void answerText(const std::optional<QString>& text) {
        texts_.push_back({text.has_value(), text.value_or(QString())});
    }

    DialogButton message(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> fileName(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> input(QWidget* parent, const InputRequest& request) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;
    void beep() override { ++beeps; }

    // Only the message boxes, in order.
    std::vector<MessageRequest> messages() const;
    void clear();

    std::vector<Asked> asked;
    int beeps = 0;
    int unanswered = 0;

  private:
    std::optional<QString> nextText();

    std::deque<DialogButton> buttons_;
    struct TextAnswer {
        bool given;
        QString text;
    };
    std::deque<TextAnswer> texts_;
};

} // namespace tkm
