/*
 * Turns an icon name into pixels of a wanted colour. The name leads to an SVG resource, parsed
 * once and rendered at device size; the drawing then serves as a mask for the colour, and the
 * pixmap is cached. An icon with a fixed colour holds finished pixmaps, while one with a theme
 * role holds an engine that comes back for its colour at each draw. Both caches are plain static
 * hashes that are never emptied, so calls belong on the GUI thread, which QPixmap asks for anyway.
 */
#include "views/common/icons.h"

#include "views/common/extensions.h"
#include "views/common/theme_datas.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must have global
// scope; inside icons it would not link. The static local makes later calls do nothing.
static void initIconAssets() {
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace icons {

namespace {

// There is no default case, so a compiler can warn when an enumerator is added without its file
// name. A value outside the enum gives a null string.
QString fileName(IconName name) {
    switch (name) {
    case IconName::Settings:
        return QStringLiteral("settings");
    case IconName::MoreVert:
        return QStringLiteral("more_vert");
    case IconName::Visibility:
        return QStringLiteral("visibility");
    case IconName::VisibilityOff:
        return QStringLiteral("visibility_off");
    case IconName::ArrowBack:
        return QStringLiteral("arrow_back");
    case IconName::Person:
        return QStringLiteral("person");
    case IconName::Ticket:
        return QStringLiteral("ticket");
    case IconName::Feedback:
        return QStringLiteral("feedback");
    case IconName::Password:
        return QStringLiteral("password");
    case IconName::Exit:
        return QStringLiteral("exit");
    case IconName::Notifications:
        return QStringLiteral("notifications");
    case IconName::Microphone:
        return QStringLiteral("microphone");
    case IconName::Notes:
        return QStringLiteral("notes");
    case IconName::Upload:
        return QStringLiteral("upload");
    case IconName::Chat:
        return QStringLiteral("chat");
    case IconName::Close:
        return QStringLiteral("close");
    case IconName::Pause:
        return QStringLiteral("pause");
    case IconName::Schedule:
        return QStringLiteral("schedule");
    case IconName::Warning:
        return QStringLiteral("warning");
    case IconName::Verified:
        return QStringLiteral("verified");
    case IconName::Restore:
        return QStringLiteral("restore");
    case IconName::MarkRead:
        return QStringLiteral("mark_read");
    case IconName::MarkUnread:
        return QStringLiteral("mark_unread");
    case IconName::Send:
        return QStringLiteral("send");
    case IconName::Delete:
        return QStringLiteral("delete");
    case IconName::Refresh:
        return QStringLiteral("refresh");
    case IconName::PersonAdd:
        return QStringLiteral("person_add");
    case IconName::Search:
        return QStringLiteral("search");
    case IconName::DarkMode:
        return QStringLiteral("dark_mode");
    case IconName::LightMode:
        return QStringLiteral("light_mode");
    case IconName::Save:
        return QStringLiteral("save");
    case IconName::Edit:
        return QStringLiteral("edit");
    case IconName::Privacy:
        return QStringLiteral("privacy");
    case IconName::Copy:
        return QStringLiteral("copy");
    case IconName::ExpandMore:
        return QStringLiteral("expand_more");
    case IconName::ExpandLess:
        return QStringLiteral("expand_less");
    case IconName::Print:
        return QStringLiteral("print");
    case IconName::Fullscreen:
        return QStringLiteral("fullscreen");
    case IconName::UnfoldMore:
        return QStringLiteral("unfold_more");
    case IconName::UnfoldLess:
        return QStringLiteral("unfold_less");
    }
    return QString();
}

// The parsed files, kept for the process: a long list asks for the same few again and again.
QSvgRenderer *renderer(IconName name) {
    static QHash<int, QSvgRenderer *> renderers;
    const auto found = renderers.constFind(int(name));
    if (found != renderers.constEnd())
        return *found;
    // The resources must be registered before the constructor opens the path. A file that fails to
    // load is kept too: it is not tried again and draws nothing, leaving a transparent pixmap.
    initIconAssets();
    auto *svg = new QSvgRenderer(path(name));
    renderers.insert(int(name), svg);
    return svg;
}

qreal ratioOf(const QWidget *context) {
    if (context)
        return context->devicePixelRatioF();
    // Without a screen, as before the application object exists, the ratio falls back to 1.0.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1.0;
}

} // namespace

QString path(IconName name) {
    return QStringLiteral(":/assets/icons/%1.svg").arg(fileName(name));
}

QColor colorOf(ThemeRole role) {
    // Read afresh at each call; a colour kept by a caller does not follow a later switch of theme.
    const AppTheme &theme = ThemeDatas::current();
    switch (role) {
    case ThemeRole::Primary:
        return theme.primaryColor;
    case ThemeRole::Text:
        return theme.secondaryHeaderColor;
    case ThemeRole::MutedText:
        return ColorExtenstion::getOpacity(theme.secondaryHeaderColor, 0.8);
    case ThemeRole::OnPrimary:
        return Qt::white;
    }
    return theme.secondaryHeaderColor;
}

QPixmap pixmap(IconName name, const QColor &color, QSize size, qreal devicePixelRatio) {
    // An empty or negative size becomes 1x1, since a QImage without pixels cannot be painted on.
    // This comes before the key is built, so 0x0 and 1x1 share one entry.
    size = size.expandedTo(QSize(1, 1));
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    static QHash<QString, QPixmap> cache;
    // Opaque black for the enumerator of value 0, at 24x24 and ratio 1.5, gives
    // "0/ff000000/24x24/1.5". Alpha is part of the key, so a faded colour has its own entry.
    const QString key = QStringLiteral("%1/%2/%3x%4/%5")
                            .arg(int(name))
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;

    // Device pixels, rounded to the nearest: 24 at 1.25 gives 30, and 17 at 1.5 gives 26 (from
    // 25.5). The lower bound keeps a small ratio from rounding a side to 0.
    const QSize device(std::max(1, int(std::lround(size.width() * ratio))),
                       std::max(1, int(std::lround(size.height() * ratio))));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint below would colour whatever alpha they
    // happened to have.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer(name)->render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
    // Whatever colour the file was drawn in, what shows is the colour asked for.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn scales the colour by the alpha already there: an edge pixel of alpha 128 stays at
    // 128 under an opaque colour, and untouched pixels stay clear.
    painter.fillRect(image.rect(), color);
    // The painter has to let go of the image before it is moved from.
    painter.end();

    QPixmap result = QPixmap::fromImage(std::move(image));
    // Set before the insert, so that cached copies carry it too: 30 pixels at 1.25 are laid out as
    // 24.
    result.setDevicePixelRatio(ratio);
    cache.insert(key, result);
    return result;
}

QPixmap pixmap(IconName name, ThemeRole role, QSize size, qreal devicePixelRatio) {
    return pixmap(name, colorOf(role), size, devicePixelRatio);
}

QIcon icon(IconName name, const QColor &color, QSize size, const QWidget *context) {
    QIcon result;
    const qreal ratio = ratioOf(context);
    result.addPixmap(pixmap(name, color, size, ratio));
    // At ratio 1.0 the second pixmap would be the same as the first.
    if (ratio != 1.0)
        result.addPixmap(pixmap(name, color, size, 1.0));
    return result;
}

namespace {

// Asks the theme for its colour each time it is drawn, so an icon handed to a button once follows a
// later switch of the theme (the switch repaints every widget).
class ThemeRoleEngine : public QIconEngine {
public:
    ThemeRoleEngine(IconName name, ThemeRole role) : mName(name), mRole(role) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        const QColor colour = colorOf(mRole);
        // The size counts as device pixels here, hence the ratio of 1.0. Only the disabled mode is
        // faded; active and selected look like normal. The qualifier is needed because this method
        // hides the namespace's function of the same name.
        return icons::pixmap(
            mName, mode == QIcon::Disabled ? ColorExtenstion::getOpacity(colour, 0.38) : colour, size, 1.0);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A 24x24 rectangle at ratio 2.0 asks for 48x48 pixels. Setting the ratio detaches this
        // copy, so the cached pixmap keeps its 1.0.
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // QIcon clones the engine when a shared icon is changed; the copy needs just the name and
    // role, as no pixels are held.
    QIconEngine *clone() const override { return new ThemeRoleEngine(mName, mRole); }
    QString key() const override { return QStringLiteral("klvrThemeRole"); }

private:
    IconName mName;
    ThemeRole mRole;
};

} // namespace

QIcon icon(IconName name, ThemeRole role, QSize, const QWidget *) {
    // Size and context go unused because the painter brings both. QIcon takes ownership of the
    // engine.
    return QIcon(new ThemeRoleEngine(name, role));
}

} // namespace icons
