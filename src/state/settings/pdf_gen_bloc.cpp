/*
 * Turns the form's values into a page frame, writes it as a PDF, rasterises that on a pool thread
 * and emits the images. Problems on the way, such as a logo that does not decode or a missing
 * profile, are raised as exceptions and end in the handler of onEvent, which logs them. The
 * handwriting face is kept in statics shared by all blocs and is loaded again only when its asset
 * path changes.
 */
#include "state/settings/pdf_gen_bloc.h"

#include "base/common/logging.h"
#include "base/common/picture_reader.h"
#include "services/common/local_datas.h"
#include "services/print/pdf_raster.h"
#include "services/print/print_helper.h"

#include <QFile>
#include <QFontDatabase>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <stdexcept>

using namespace pdf_layout;

namespace {

qreal sizeOr15(std::optional<double> size) {
    // The limits themselves are allowed: 6 and 72 are kept, while 5.5, 73 or no size give 15. NaN
    // needs the finite test, because both comparisons are false for it.
    if (!size || !std::isfinite(*size) || *size < 6 || *size > 72)
        return 15;
    return *size;
}

// The handwriting face, registered once; none when the asset cannot be read.
std::optional<QFont> handwriting() {
    // Never destroyed: a font must not outlive the font database at exit.
    static std::optional<QFont> &face = *new std::optional<QFont>;
    static QString loadedFrom;
    if (loadedFrom == PdfGenBloc::handwritingAsset())
        return face;
    // The path is noted before the attempt, so an asset that fails is not read again for every
    // preview; the reset keeps a face from an earlier path from being returned for this one.
    loadedFrom = PdfGenBloc::handwritingAsset();
    face.reset();
    QFile file(loadedFrom);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(klvrDev) << "handwriting face not loaded:" << file.errorString();
        return face;
    }
    // The id is negative when the data is no usable font; it then has no families to ask for, and
    // the empty list below covers both cases.
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCDebug(klvrDev) << "handwriting face not loaded: not a font";
        return face;
    }
    face = QFont(families.first());
    return face;
}

} // namespace

PdfGenBloc::PdfGenBloc(const LocalDatas &local, QObject *parent)
    : Bloc(LoadingState{}, parent), mLocal(local) {}

// The reference is writable: assigning another path makes the next handwriting() call load from
// there.
QString &PdfGenBloc::handwritingAsset() {
    static QString path = QStringLiteral(":/fonts/Handlee_regular.ttf");
    return path;
}

QString PdfGenBloc::sampleText() {
    return QStringLiteral(
        "Lorem Ipsum is simply dummy text of the printing and typesetting industry. Lorem Ipsum has been "
        "the industry's standard dummy text ever since the 1500s, when an unknown printer took a galley "
        "of type and scrambled it to make a type specimen book. It has survived not only five centuries, "
        "but also the leap into electronic typesetting, remaining essentially unchanged. It was "
        "popularised in the 1960s with the release of Letraset sheets containing Lorem Ipsum passages, "
        "and more recently with desktop publishing software like Aldus PageMaker including versions of "
        "Lorem Ipsum.\nWhy do we use it?\nIt is a long established fact that a reader will be distracted "
        "by the readable content of a page when looking at its layout. The point of using Lorem Ipsum is "
        "that it has a more-or-less normal distribution of letters, as opposed to using 'Content here, "
        "content here', making it look like readable English. Many desktop publishing packages and web "
        "page editors now use Lorem Ipsum as their default model text, and a search for 'lorem ipsum' "
        "will uncover many web sites still in their infancy. Various versions have evolved over the "
        "years, sometimes by accident, sometimes on purpose (injected humour and the like).");
}

// Needs a profile and raises without one. A stored signature is used unchanged, and an empty one
// counts as not set. The built text keeps its four lines whatever the profile lacks, since a
// missing field becomes empty text and the commas and line breaks stay.
QString PdfGenBloc::signatureText(const LocalDatas &local) {
    if (!local.userInfo)
        throw std::runtime_error("no signed-in profile");
    const UserInfo &profile = *local.userInfo;
    if (profile.provider_signature && !profile.provider_signature->isEmpty())
        return *profile.provider_signature;
    return QStringLiteral("Regards,\n") + profile.title.value_or(QString()) +
           profile.f_name.value_or(QString()) + QStringLiteral(",\n") +
           profile.specialty_name.value_or(QString()) + QStringLiteral(",\n") +
           profile.practice_name.value_or(QString());
}

QCoro::Task<PdfFont> PdfGenBloc::getPdfFont(QString styleName) {
    qCDebug(klvrDev) << "pdf font style:" << styleName;
    // The qualification matters: the bare name would find this member and call it again without
    // end.
    co_return co_await common_print_settings_screen::getPdfFont(styleName);
}

// The values are taken by copy because the coroutine may suspend while fonts are fetched, and the
// caller's object may be gone by then. `local` is only referenced and must outlive the task.
QCoro::Task<Frame> PdfGenBloc::printPage(PdfGenPDF values, const LocalDatas &local) {
    const PdfFont company = co_await getPdfFont(values.companyFontStyle);
    const PdfFont practice = co_await getPdfFont(values.practiceFontStyle);
    const PdfFont footer = co_await getPdfFont(values.footerFontStyle);

    const QImage headerLogo = picture_reader::read(values.headerLogo, PrintHelper::logoPixels);
    if (headerLogo.isNull())
        throw std::runtime_error("the header logo is not an image");
    // Stays null when the form has no footer logo, which is allowed; bytes that are present but do
    // not decode raise, as they do for the header logo, which is required.
    QImage footerLogo;
    if (values.footerLogo) {
        footerLogo = picture_reader::read(*values.footerLogo, PrintHelper::logoPixels);
        if (footerLogo.isNull())
            throw std::runtime_error("the footer logo is not an image");
    }

    PrintHelper::HeaderParts header;
    header.logo = headerLogo;
    header.alignment = values.headerAlignment.value_or(QString());
    header.companyName = values.companyName.value_or(QString());
    QFont companyFont = company.at(sizeOr15(values.companyFontSize));
    // The handwriting face replaces the chosen company style but takes the form's size; the chosen
    // style is used only when the face cannot be loaded. The size is at least 6, as setPointSizeF
    // needs a positive value.
    if (const std::optional<QFont> hand = handwriting()) {
        companyFont = *hand;
        companyFont.setPointSizeF(sizeOr15(values.companyFontSize));
    }
    header.companyFont = companyFont;
    header.practiceName = values.practiceName.value_or(QString());
    header.practiceFont = practice.at(sizeOr15(values.practiceFontSize));

    PrintHelper::FooterParts foot;
    foot.logo = footerLogo;
    foot.alignment = values.footerAlignment.value_or(QString());
    foot.content = values.footerContent.value_or(QString());
    foot.font = footer.at(sizeOr15(values.footerFontSize));

    Frame frame;
    frame.header = PrintHelper::headerElement(header);
    frame.footer = PrintHelper::footerElement(foot);
    // signatureText raises here when nobody is signed in, so no frame is made without a profile.
    frame.body = {column(
        {text(sampleText(), defaultFont(15)), spacing(0, 15), text(signatureText(local), defaultFont(15))})};
    co_return frame;
}

QCoro::Task<> PdfGenBloc::onEvent(PdfGenBlocTypes::PdfGenEvent event) {
    // Tested after each wait: once it has expired, neither emitState nor a member may be touched.
    const std::weak_ptr<void> alive = aliveToken();
    emitState(LoadingState{});
    try {
        const Frame frame = co_await printPage(std::get<PdfGenPDF>(std::move(event)), mLocal);
        if (alive.expired())
            co_return;
        const QByteArray pdf = writePdf(frame);
        if (pdf.isEmpty())
            throw std::runtime_error("the sample document could not be written");
        // Rasterising runs on the thread pool so that the event loop stays free. The task holds
        // its own copy of `pdf`, and the bloc may go while it runs, hence the second test below.
        QFuture<QList<QImage>> pages = QtConcurrent::run(&pdf_raster::renderAll, pdf, -1);
        QList<QImage> images = co_await pages;
        if (alive.expired())
            co_return;
        // Raising here means LoadedState carries at least one page whenever it is emitted.
        if (images.isEmpty())
            throw std::runtime_error("the sample document could not be rasterised");
        emitState(LoadedState{std::move(images)});
    } catch (const std::exception &e) {
        // The preview keeps its progress indicator until a later request succeeds.
        qCInfo(klvrDev) << "print settings preview not made:" << e.what();
    }
}
