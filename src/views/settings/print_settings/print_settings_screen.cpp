/*
 * Puts the form and its preview side by side with a one-pixel line between them, both halves
 * stretching equally. The form and the screen share one bloc: what the form asks of it comes back
 * here as a state change. On such a change the old preview page is dropped, and the right-hand
 * stack shows either a new page built from the state's images or the progress indicator.
 */
#include "views/settings/print_settings/print_settings_screen.h"

#include "state/settings/pdf_gen_bloc.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/settings/print_settings/form_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

PdfUiScreen::PdfUiScreen(QList<QImage> pages, QWidget *parent)
    : QWidget(parent), pages(std::move(pages)), mView(new QLabel(this)) {
    setObjectName(QStringLiteral("pdfUiScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    mView->setObjectName(QStringLiteral("previewPage"));
    mView->setAlignment(Qt::AlignCenter);
    // With its normal policy the label would ask for the size of its pixmap, and a page once drawn
    // large would keep the window from being made smaller again.
    mView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(mView);
}

void PdfUiScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (pages.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    QPixmap page = QPixmap::fromImage(pages.first());
    // Room is counted in device pixels. A label of 400 x 500 at a ratio of 2 has room for 800 x
    // 1000, so a page of 1600 x 2000 is scaled to that and drawn at 400 x 500. A smaller page is
    // not enlarged.
    const QSize room = mView->size() * dpr;
    if (page.width() > room.width() || page.height() > room.height())
        page = page.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    page.setDevicePixelRatio(dpr);
    mView->setPixmap(page);
}

PrintSettingsScreen::PrintSettingsScreen(ApiServices &api, DioServices &dio, const LocalDatas &local,
                                         QWidget *parent)
    : QWidget(parent), mBloc(new PdfGenBloc(local, this)) {
    setObjectName(QStringLiteral("printSettingsScreen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    mForm = new FormScreen(mBloc, api, local, dio, this);
    row->addWidget(mForm, 1);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("printSettingsLine"));
    theme_roles::setRole(line, "divider");
    line->setFixedWidth(1);
    line->setFrameShape(QFrame::VLine);
    row->addWidget(line);
    mRight = new QStackedWidget(this);
    mLoader = new QWidget(mRight);
    auto *loaderLayout = new QVBoxLayout(mLoader);
    loaderLayout->addWidget(new LoaderWidget(8, mLoader), 0, Qt::AlignCenter);
    mRight->addWidget(mLoader);
    row->addWidget(mRight, 1);
    connect(mBloc, &BlocBase::stateChanged, this, &PrintSettingsScreen::rebuildPreview);
}

void PrintSettingsScreen::rebuildPreview() {
    const auto *loaded = std::get_if<PdfGenBloc::LoadedState>(&mBloc->state());
    if (mPreview) {
        mRight->removeWidget(mPreview);
        mPreview->deleteLater();
        mPreview = nullptr;
    }
    if (!loaded || loaded->pages.isEmpty()) {
        mRight->setCurrentWidget(mLoader);
        return;
    }
    mPreview = new PdfUiScreen(loaded->pages, mRight);
    mRight->addWidget(mPreview);
    mRight->setCurrentWidget(mPreview);
}
