#pragma once

#include "services/print/pdf_font_provider.h"
#include "services/print/pdf_layout.h"
#include "state/common/bloc.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class LocalDatas;

struct PdfGenBlocTypes {
    // The form's values, as it loaded or saved them.
    struct PdfGenPDF {
        QByteArray headerLogo;
        std::optional<QByteArray> footerLogo;
        std::optional<QString> headerAlignment;
        std::optional<QString> footerAlignment;
        std::optional<QString> companyName;
        std::optional<QString> practiceName;
        std::optional<QString> footerContent;
        std::optional<double> companyFontSize;
        std::optional<double> practiceFontSize;
        std::optional<double> footerFontSize;
        QString companyFontStyle;
        QString practiceFontStyle;
        QString footerFontStyle;
    };
    struct LoadingState {};
    struct LoadedState {
        // One image per page of the sample document, at one pixel per point.
        QList<QImage> pages;
    };
    using PdfGenEvent = std::variant<PdfGenPDF>;
    using PdfGenState = std::variant<LoadingState, LoadedState>;
};

// Makes the preview of the print settings: the first page of a sample document in the printed
// note's frame, with the header and footer drawn from the form's values.
class PdfGenBloc : public Bloc<PdfGenBlocTypes::PdfGenEvent, PdfGenBlocTypes::PdfGenState> {
    Q_OBJECT
public:
    using PdfGenPDF = PdfGenBlocTypes::PdfGenPDF;
    using LoadingState = PdfGenBlocTypes::LoadingState;
    using LoadedState = PdfGenBlocTypes::LoadedState;

    explicit PdfGenBloc(const LocalDatas &local, QObject *parent = nullptr);

    // The sample document, closed with the signature of the profile in `local`; raises when the
    // logo bytes are no image or nobody is signed in.
    [[nodiscard]] static QCoro::Task<pdf_layout::Frame> printPage(PdfGenPDF values, const LocalDatas &local);
    [[nodiscard]] static QCoro::Task<PdfFont> getPdfFont(QString styleName);
    // The placeholder text of the body: the common "Lorem Ipsum" explanation, 1,206 characters.
    static QString sampleText();
    // The closing text: the provider's signature when set, else the "Regards," lines.
    static QString signatureText(const LocalDatas &local);
    // Where the handwriting face of the company line is read from (an application asset).
    static QString &handwritingAsset();

protected:
    [[nodiscard]] QCoro::Task<> onEvent(PdfGenBlocTypes::PdfGenEvent event) override;

private:
    const LocalDatas &mLocal;
};
