#include "services/print/note_document.h"
#include "base/common/bidi_text.h"

#include "base/notes/rich_text.h"
#include "services/print/pdf_font_provider.h"
#include "services/print/print_helper.h"

#include <QTextDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace pdf_layout;

namespace note_document {

namespace {

// Points of room above each section heading but the first.
constexpr qreal headingGap = 10;

// The runs of letters of a text, lower-cased: "Dr. " and "dr." both read as {"dr"}.
QStringList letterRuns(QStringView text) {
    QStringList runs;
    QString run;
    for (const QChar c : text) {
        if (c.isLetter()) {
            run += c.toLower();
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs << run;
    return runs;
}

} // namespace

QString titledName(const QString &title, const QString &name) {
    // Many stored names already begin with the title; writing it again would print "Dr.Dr. ...".
    const QStringList titleRuns = letterRuns(title);
    const QStringList nameRuns = letterRuns(name);
    if (!titleRuns.isEmpty() && nameRuns.size() >= titleRuns.size() &&
        std::equal(titleRuns.begin(), titleRuns.end(), nameRuns.begin()))
        return name;
    return title + name;
}

QString closingText(const UserInfo &profile) {
    return QStringLiteral("Regards,\n") +
           bidi_text::isolated(
               titledName(profile.title.value_or(QString()), profile.provider_name.value_or(QString()))) +
           QStringLiteral(",\n") + profile.specialty_name.value_or(QString()) + QStringLiteral(",\n") +
           profile.practice_name.value_or(QString());
}

ElementPtr sectionContent(const QString &html) {
    const QString trimmed = html.trimmed();
    auto document = std::make_shared<rich_text::SafeTextDocument>();
    document->setDefaultFont(defaultFont(12));
    QString withBreaks = trimmed;
    withBreaks.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    rich_text::importHtml(*document, withBreaks);
    const QString imported = rich_text::plainText(*document).trimmed();
    const QString bare = rich_text::stripHtmlTags(trimmed);
    if (imported.isEmpty() && !bare.isEmpty())
        document->setPlainText(bare);
    return richText(std::move(document));
}

namespace {

// The sections' content elements, made on a worker thread: importing the HTML of a long note
// would hold the interface thread for a while. Their text documents come back to the calling
// thread.
[[nodiscard]] QCoro::Task<QList<ElementPtr>> sectionContents(QStringList contents) {
    QFuture<QList<ElementPtr>> made = QtConcurrent::run([contents] {
        QList<ElementPtr> out;
        QList<QTextDocument *> documents;
        for (const QString &content : contents) {
            out.append(sectionContent(content));
            out.last()->documents(documents);
        }
        // Without a thread until the caller takes them: an object can only be pulled to a thread
        // when it has none.
        for (QTextDocument *document : std::as_const(documents))
            document->moveToThread(nullptr);
        return out;
    });
    QList<ElementPtr> elements = co_await made;
    QList<QTextDocument *> documents;
    for (const ElementPtr &element : std::as_const(elements))
        element->documents(documents);
    for (QTextDocument *document : std::as_const(documents))
        document->moveToThread(QThread::currentThread());
    co_return elements;
}

} // namespace

[[nodiscard]] QCoro::Task<QList<ElementPtr>> body(Input input) {
    if (!input.profile)
        throw BuildError("no signed-in profile");
    // Both faces fetched at once.
    QCoro::Task<PdfFont> blackFace =
        PdfFontProvider::instance().face(QStringLiteral("RobotoCondensed-Black"));
    QCoro::Task<PdfFont> mediumFace =
        PdfFontProvider::instance().face(QStringLiteral("RobotoCondensed-Medium"));
    const PdfFont black = co_await blackFace;
    const PdfFont medium = co_await mediumFace;

    const QList<Soap::NameContent> sections = input.soap.getAsList(input.titles);
    QStringList contents;
    for (const Soap::NameContent &section : sections)
        contents << section.content.trimmed();
    const QList<ElementPtr> converted = co_await sectionContents(contents);

    QList<ElementPtr> out;
    out.append(row({{text(bidi_text::isolated(input.patientName), medium.at(15))},
                    {spacing(10, 0)},
                    {text(input.soap.displayVisitDt.value_or(QString()), medium.at(15))}}));
    out.append(spacing(0, 15));
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // A heading stands apart from the section above it, and its page holds at least the first
        // line of its section: it never reads as the last line of the block before.
        if (i > 0)
            out.append(keepWithNext(spacing(0, headingGap)));
        out.append(keepWithNext(text(sections[i].name, black.at(12))));
        if (!contents[i].isEmpty())
            out.append(keepWithNext(divider()));
        out.append(converted[i]);
    }
    out.append(keepWithPrevious(text(closingText(*input.profile), medium.at(15))));
    co_return out;
}

[[nodiscard]] QCoro::Task<Frame> printPagetoDoc(ApiServices &api, DioServices &dio, Input input) {
    Frame frame;
    // The settings once for the header and the footer; then the two and the body at once, each
    // fetching what it lacks.
    const ApiResult<PdfPreference> stored = co_await PrintHelper::storedSettings(api);
    frame.messages = stored.messages;
    const std::optional<PdfPreference> settings = stored.value;
    QCoro::Task<ElementPtr> header = PrintHelper::getHeader(dio, settings);
    QCoro::Task<ElementPtr> footer = PrintHelper::getFooter(dio, settings);
    QCoro::Task<QList<ElementPtr>> made = body(std::move(input));
    frame.header = co_await header;
    frame.footer = co_await footer;
    frame.body = co_await made;
    co_return frame;
}

} // namespace note_document
