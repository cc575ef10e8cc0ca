#pragma once
// The site card laid out as a paginated document: printed on any paged device (a printer, a
// PDF writer) or written to a PDF file. Needs a QGuiApplication for the fonts.

#include <QPageLayout>
#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace tkm {

struct SiteCard;

std::unique_ptr<QTextDocument> siteCardDocument(const SiteCard& card);

// A4 upright with margins of 15 mm.
QPageLayout siteCardPageLayout();

// Lays the card out on the device's pages, numbered at the foot.
void printSiteCard(const SiteCard& card, QPagedPaintDevice& device);

// Writes the card as a PDF to `path`, whole or not at all (a temporary file is renamed into
// place). Raises AppError naming the file when it cannot be written.
void writeSiteCardPdf(const SiteCard& card, const QString& path,
                      const QPageLayout& layout = siteCardPageLayout());

} // namespace tkm
