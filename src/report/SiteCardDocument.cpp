/*
 * Turns a SiteCard into HTML and lays it out in a QTextDocument, which can then be printed on a
 * paged device or written out as a PDF. cardHtml stacks the title, address, device and settings as
 * caption-and-value tables, then adds the bordered flats-and-keys table. Every card text passes
 * through toHtmlEscaped, so a key id or address containing < or & cannot break the markup.
 */
#include "report/SiteCardDocument.h"

#include "core/Errors.h"
#include "report/SiteCard.h"

#include <QFont>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace tkm {

namespace {

QString cell(const QString& text, const char* tag = "td") {
    // Only the text is escaped, not the tag; callers pass literal tag names.
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text.toHtmlEscaped());
}

QString linesTable(const std::vector<CardLine>& lines) {
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    for (const auto& [caption, value] : lines)
        html += QStringLiteral("<tr><td width=\"40%\">") + caption.toHtmlEscaped() +
                QStringLiteral(":</td>") + cell(value, "td") + QStringLiteral("</tr>");
    return html + QStringLiteral("</table>");
}

QString cardHtml(const SiteCard& card) {
    // The model line always appears; the version line appears only when the card has a version.
    std::vector<CardLine> device{{QStringLiteral("Модель"), card.model}};
    if (!card.programVersion.isEmpty())
        device.emplace_back(QStringLiteral("Версия программы"), card.programVersion);

    QString html = QStringLiteral("<html><body>");
    html += cell(card.title, "h2");
    html += linesTable(card.address);
    html += cell(QStringLiteral("Устройство"), "h3") + linesTable(device);
    html += cell(QStringLiteral("Основные настройки"), "h3") + linesTable(card.settings);
    html += cell(card.tableTitle, "h3");
    // The header row is a <thead>, so each page of a long table repeats it.
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                           "width=\"100%\" style=\"border-collapse: collapse\"><thead><tr>");
    for (const auto& column : card.columns)
        html += cell(column, "th");
    html += QStringLiteral("</tr></thead>");
    for (const auto& row : card.rows) {
        html += QStringLiteral("<tr>");
        for (const auto& text : row)
            html += cell(text);
        html += QStringLiteral("</tr>");
    }
    // An empty table gets one row spanning every column, so the header never stands alone.
    if (card.rows.empty())
        html += QStringLiteral("<tr><td colspan=\"%1\">нет</td></tr>").arg(card.columns.size());
    return html + QStringLiteral("</table></body></html>");
}

} // namespace

std::unique_ptr<QTextDocument> siteCardDocument(const SiteCard& card) {
    auto document = std::make_unique<QTextDocument>();
    // A face with Cyrillic letters on every Linux desktop; font matching falls back to another
    // face that has them where it is missing.
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    font.setStyleHint(QFont::SansSerif);
    document->setDefaultFont(font);
    // Sets the document title to the card's title.
    document->setMetaInformation(QTextDocument::DocumentTitle, card.title);
    document->setHtml(cardHtml(card));
    return document;
}

QPageLayout siteCardPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

void printSiteCard(const SiteCard& card, QPagedPaintDevice& device) {
    siteCardDocument(card)->print(&device);
}

void writeSiteCardPdf(const SiteCard& card, const QString& path, const QPageLayout& layout) {
    QSaveFile file(path);
    // Both failure points raise the same message, with the file's current error text.
    auto failed = [&] {
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                           .arg(path, file.errorString())
                           .toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        failed();
    {
        // The writer lives in its own scope so that it is destroyed, and the PDF finished, before
        // commit puts the file in place.
        QPdfWriter writer(&file);
        writer.setTitle(card.title);
        writer.setCreator(QStringLiteral("АРМ Сервиса"));
        writer.setPageLayout(layout);
        printSiteCard(card, writer);
    }
    if (!file.commit())
        failed();
}

} // namespace tkm
