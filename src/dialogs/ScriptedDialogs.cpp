/*
 * Records each request in asked, in call order, and answers it from one of two queues. Message
 * boxes take their answers from the button queue. File, input and printer requests share one text
 * queue, so a test must queue their answers in the order those three kinds are asked.
 */
#include "dialogs/ScriptedDialogs.h"

#include <QPrinter>

namespace tkm {

DialogButton ScriptedDialogs::message(QWidget*, const MessageRequest& request) {
    asked.push_back({Asked::Kind::Message, request, {}, {}});
    if (!buttons_.empty()) {
        const auto button = buttons_.front();
        buttons_.pop_front();
        return button;
    }
    // With no queued answer the request is counted, then gets Ok when offered, else No when
    // offered, else Cancel even when Cancel is not offered: Yes|No gives No.
    ++unanswered;
    if (request.buttons & ButtonOk)
        return ButtonOk;
    return (request.buttons & ButtonNo) ? ButtonNo : ButtonCancel;
}

std::optional<QString> ScriptedDialogs::nextText() {
    if (texts_.empty()) {
        ++unanswered;
        return std::nullopt;
    }
    const TextAnswer answer = texts_.front();
    texts_.pop_front();
    // A queued "cancelled" answer returns nothing but does not count as unanswered.
    if (!answer.given)
        return std::nullopt;
    return answer.text;
}

std::optional<QString> ScriptedDialogs::fileName(QWidget*, const FileRequest& request) {
    asked.push_back({Asked::Kind::File, {}, request, {}});
    return nextText();
}

std::optional<QString> ScriptedDialogs::input(QWidget*, const InputRequest& request) {
    asked.push_back({Asked::Kind::Input, {}, {}, request});
    return nextText();
}

bool ScriptedDialogs::choosePrinter(QWidget*, QPrinter& printer) {
    asked.push_back({Asked::Kind::Printer, {}, {}, {}});
    const auto path = nextText();
    if (!path)
        return false;
    // A path answer turns the printer into a PDF writer to that file.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*path);
    return true;
}

std::vector<MessageRequest> ScriptedDialogs::messages() const {
    std::vector<MessageRequest> result;
    for (const auto& entry : asked)
        if (entry.kind == Asked::Kind::Message)
            result.push_back(entry.message);
    return result;
}

// Empties the queues too, so answers left unused are dropped along with the records.
void ScriptedDialogs::clear() {
    asked.clear();
    beeps = 0;
    unanswered = 0;
    buttons_.clear();
    texts_.clear();
}

} // namespace tkm
