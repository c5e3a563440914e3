#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

class ApiServices;
class DioServices;
class FormScreen;
class LocalDatas;
class PdfGenBloc;
class QLabel;
class QStackedWidget;

// The first page of the print settings' sample document, scaled down to fit its space.
class PdfUiScreen : public QWidget {
    Q_OBJECT
public:
    explicit PdfUiScreen(QList<QImage> pages, QWidget *parent = nullptr);
    const QList<QImage> pages;
    QLabel *pageView() const { return mView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *mView;
};

// The "Print Settings" tab: the form on the left, a line, and the preview of the saved settings on
// the right (a progress indicator until a preview has been made).
class PrintSettingsScreen : public QWidget {
    Q_OBJECT
public:
    PrintSettingsScreen(ApiServices &api, DioServices &dio, const LocalDatas &local,
                        QWidget *parent = nullptr);

    PdfGenBloc *bloc() const { return mBloc; }
    FormScreen *form() const { return mForm; }
    // The preview shown, or null while the indicator is.
    PdfUiScreen *preview() const { return mPreview; }

private:
    void rebuildPreview();

    PdfGenBloc *mBloc;
    FormScreen *mForm;
    QStackedWidget *mRight;
    QWidget *mLoader;
    PdfUiScreen *mPreview = nullptr;
};
