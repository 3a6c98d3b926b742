/*
 * Draws icons as single glyphs of one icon font whose glyphs are read straight from the file's
 * bytes, never matched by family. Loading goes through loadIconFont or, lazily, ensureIconFont,
 * and both fill one process-wide IconFace. iconRawFont then builds faces from those bytes at whole
 * pixel sizes, cached per size on the GUI thread. Each QIcon wraps a GlyphEngine that calls
 * paintIcon at paint time, and paintIcon takes a raw font sized to the box and centres the glyph
 * in it. Names map to codepoints through a table that is searched in order.
 */
#include "kit/ui/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QGlyphRun>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QThread>

namespace kit::ui {

namespace {

// One row of the name table; its name is compared exactly, case included, with what a caller
// passes.
struct Named {
    QLatin1StringView name;
    Icon icon;
};

// Material names of the table above, for icons named by data.
const Named namedIcons[] = {
    {QLatin1StringView("account_balance"), Icon::AccountBalance},
    {QLatin1StringView("account_balance_wallet"), Icon::AccountBalanceWallet},
    {QLatin1StringView("add"), Icon::Add},
    {QLatin1StringView("add_box"), Icon::AddBox},
    {QLatin1StringView("arrow_back"), Icon::ArrowBack},
    {QLatin1StringView("assignment_return"), Icon::AssignmentReturn},
    {QLatin1StringView("backspace"), Icon::Backspace},
    {QLatin1StringView("block"), Icon::Block},
    {QLatin1StringView("broken_image"), Icon::BrokenImage},
    {QLatin1StringView("calendar_today"), Icon::CalendarToday},
    {QLatin1StringView("cancel"), Icon::Cancel},
    {QLatin1StringView("category"), Icon::Category},
    {QLatin1StringView("chat"), Icon::Chat},
    {QLatin1StringView("check"), Icon::Check},
    {QLatin1StringView("check_circle"), Icon::CheckCircle},
    {QLatin1StringView("chevron_right"), Icon::ChevronRight},
    {QLatin1StringView("close"), Icon::Close},
    {QLatin1StringView("cloud_done"), Icon::CloudDone},
    {QLatin1StringView("cloud_upload"), Icon::CloudUpload},
    {QLatin1StringView("dashboard"), Icon::Dashboard},
    {QLatin1StringView("delete"), Icon::Delete},
    {QLatin1StringView("edit"), Icon::Edit},
    {QLatin1StringView("edit_calendar"), Icon::EditCalendar},
    {QLatin1StringView("error"), Icon::Error},
    {QLatin1StringView("error_outline"), Icon::ErrorOutline},
    {QLatin1StringView("expand_less"), Icon::ExpandLess},
    {QLatin1StringView("expand_more"), Icon::ExpandMore},
    {QLatin1StringView("fact_check"), Icon::FactCheck},
    {QLatin1StringView("fingerprint"), Icon::Fingerprint},
    {QLatin1StringView("history"), Icon::History},
    {QLatin1StringView("home"), Icon::Home},
    {QLatin1StringView("image"), Icon::Image},
    {QLatin1StringView("inbox"), Icon::Inbox},
    {QLatin1StringView("info"), Icon::Info},
    {QLatin1StringView("inventory_2"), Icon::Inventory2},
    {QLatin1StringView("keyboard_arrow_up"), Icon::KeyboardArrowUp},
    {QLatin1StringView("local_shipping"), Icon::LocalShipping},
    {QLatin1StringView("lock"), Icon::Lock},
    {QLatin1StringView("lock_clock"), Icon::LockClock},
    {QLatin1StringView("lock_open"), Icon::LockOpen},
    {QLatin1StringView("logout"), Icon::Logout},
    {QLatin1StringView("menu"), Icon::Menu},
    {QLatin1StringView("more_horiz"), Icon::MoreHoriz},
    {QLatin1StringView("more_vert"), Icon::MoreVert},
    {QLatin1StringView("north_east"), Icon::NorthEast},
    {QLatin1StringView("notifications"), Icon::Notifications},
    {QLatin1StringView("open_in_new"), Icon::OpenInNew},
    {QLatin1StringView("payments"), Icon::Payments},
    {QLatin1StringView("pending_actions"), Icon::PendingActions},
    {QLatin1StringView("people"), Icon::People},
    {QLatin1StringView("person"), Icon::Person},
    {QLatin1StringView("person_add"), Icon::PersonAdd},
    {QLatin1StringView("phone"), Icon::Phone},
    {QLatin1StringView("pin"), Icon::Pin},
    {QLatin1StringView("place"), Icon::Place},
    {QLatin1StringView("point_of_sale"), Icon::PointOfSale},
    {QLatin1StringView("print"), Icon::Print},
    {QLatin1StringView("qr_code"), Icon::QrCode},
    {QLatin1StringView("qr_code_scanner"), Icon::QrCodeScanner},
    {QLatin1StringView("receipt"), Icon::Receipt},
    {QLatin1StringView("receipt_long"), Icon::ReceiptLong},
    {QLatin1StringView("refresh"), Icon::Refresh},
    {QLatin1StringView("remove"), Icon::Remove},
    {QLatin1StringView("remove_shopping_cart"), Icon::RemoveShoppingCart},
    {QLatin1StringView("report_problem"), Icon::ReportProblem},
    {QLatin1StringView("savings"), Icon::Savings},
    {QLatin1StringView("schedule"), Icon::Schedule},
    {QLatin1StringView("search"), Icon::Search},
    {QLatin1StringView("settings"), Icon::Settings},
    {QLatin1StringView("share"), Icon::Share},
    {QLatin1StringView("shopping_cart"), Icon::ShoppingCart},
    {QLatin1StringView("south_west"), Icon::SouthWest},
    {QLatin1StringView("store"), Icon::Store},
    {QLatin1StringView("storefront"), Icon::Storefront},
    {QLatin1StringView("straighten"), Icon::Straighten},
    {QLatin1StringView("support_agent"), Icon::SupportAgent},
    {QLatin1StringView("swap_horiz"), Icon::SwapHoriz},
    {QLatin1StringView("system_update"), Icon::SystemUpdate},
    {QLatin1StringView("tune"), Icon::Tune},
    {QLatin1StringView("visibility"), Icon::Visibility},
    {QLatin1StringView("visibility_off"), Icon::VisibilityOff},
    {QLatin1StringView("warning"), Icon::Warning},
    {QLatin1StringView("wifi_off"), Icon::WifiOff},
};

// The loaded file, and its faces at the sizes asked for so far. A font registered with the font
// database would be matched by family, and fontconfig prefers the system's compressed copy of this
// family to our file (decompressing it at first use): the glyphs are taken from the file instead.
struct IconFace {
    // The font file's bytes, kept so that a raw font can be built at each new size.
    QByteArray data;
    // Set only after a successful load; an empty family is the test every helper uses for "not
    // loaded yet".
    QString family;
    QHash<int, QRawFont> bySize;  // the GUI thread's: a raw font stays on the thread that made it
};

// A function-local static, so the face is built on first use rather than at static initialisation.
IconFace& iconFace() {
    static IconFace face;
    return face;
}

// Set on the first bundle attempt, so the bundled file is looked for once, not again on every
// later paint.
bool triedBundle = false;

// Paints one glyph; an icon engine per icon keeps it sharp at every size and scale.
class GlyphEngine final : public QIconEngine {
public:
    // Codepoint, colour and natural size are fixed at creation, and clone copies all three.
    GlyphEngine(char32_t codepoint, QColor colour, int size) : codepoint_(codepoint), colour_(colour), size_(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = colour_;
        // Disabled icons keep their hue at 38% of their own opacity: an opaque colour drawn
        // disabled gets alpha 0.38.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.38f);
        paintIcon(*painter, QRectF(rect), codepoint_, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // size is in device pixels already.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Asked for no size (a control not laid out yet): nothing to paint on.
        if (size.isEmpty()) return QPixmap();
        // The pixmap is sized in device pixels and painted at that full size; only the ratio set
        // afterwards makes it lay out smaller, e.g. a 48×48 pixmap at scale 2 lays out as 24×24.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            // The painter is scoped so it ends before the pixmap gets its ratio and is returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The result is square because the glyph fills an em box: a 32×24 request yields 24×24.
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }
    // Only the natural size is listed, though the engine paints at whatever size it is asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(size_, size_)}; }
    QIconEngine* clone() const override { return new GlyphEngine(codepoint_, colour_, size_); }
    QString key() const override { return QStringLiteral("kit_glyph"); }

private:
    char32_t codepoint_;
    QColor colour_;
    int size_;
};

}  // namespace

bool loadIconFont(const QString& path) {
    IconFace& face = iconFace();
    // Once a family is known, any later call returns true without reading its path.
    if (!face.family.isEmpty()) return true;
    QFile file(path);
    // An unreadable file gives empty bytes, which the probe below rejects like any other data that
    // is not a font.
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The probe only checks that the bytes form a font with a family name; its size plays no
    // further part.
    const QRawFont probe(data, 24, QFont::PreferNoHinting);
    if (!probe.isValid() || probe.familyName().isEmpty()) {
        qWarning("kit::ui: cannot load the icon font %s", qPrintable(path));
        return false;
    }
    face.data = data;
    face.family = probe.familyName();
    // The faces go while the application, and the font engines behind them, still stand.
    if (QCoreApplication::instance()) qAddPostRoutine([] { iconFace().bySize.clear(); });
    return true;
}

bool ensureIconFont() {
    if (!iconFace().family.isEmpty()) return true;
    if (triedBundle) return false;
    triedBundle = true;
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts/") +
                         QLatin1StringView(iconFontFileName);
    // A missing file fails here without a warning; an existing file that does not load warns
    // through loadIconFont.
    return QFile::exists(path) && loadIconFont(path);
}

QString iconFontFamily() { return iconFace().family; }

QRawFont iconRawFont(qreal pixelSize) {
    if (!ensureIconFont()) return {};
    IconFace& face = iconFace();
    // Sizes round to whole pixels with a floor of 1: 23.6 becomes 24 and 0.3 becomes 1, so the
    // cache holds one face per integer size.
    const int size = std::max(1, qRound(pixelSize));
    // Without an application object every call is treated as off the GUI thread.
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // Other threads get a new, uncached face on each call, because a cached face stays on the GUI
    // thread.
    if (!guiThread) return QRawFont(face.data, size, QFont::PreferNoHinting);
    auto found = face.bySize.constFind(size);
    // Faces are only added, one per size asked for, until the post routine clears the table.
    if (found == face.bySize.constEnd()) found = face.bySize.insert(size, QRawFont(face.data, size, QFont::PreferNoHinting));
    return *found;
}

QStringList iconNames() {
    QStringList names;
    for (const auto& entry : namedIcons) names.append(entry.name);
    return names;
}

char32_t iconCodepoint(QStringView name) {
    for (const auto& entry : namedIcons) {
        // The first entry whose name matches exactly wins.
        if (entry.name == name) return char32_t(entry.icon);
    }
    return 0;
}

QIcon icon(Icon which, const QColor& colour, int size) { return icon(char32_t(which), colour, size); }

QIcon icon(char32_t codepoint, const QColor& colour, int size) {
    // 0 is what iconCodepoint gives for a name the table lacks, so an unknown name ends here as a
    // null icon.
    if (codepoint == 0) return {};
    // Its result is not checked: the icon is built anyway, and because paintIcon asks for the font
    // again at each paint, a font loaded later still shows.
    ensureIconFont();
    return QIcon(new GlyphEngine(codepoint, colour, size));
}

QIcon icon(const QString& name, const QColor& colour, int size) {
    return icon(iconCodepoint(name), colour, size);
}

QPixmap iconPixmap(Icon which, const QColor& colour, int size, qreal devicePixelRatio) {
    return iconPixmap(char32_t(which), colour, size, devicePixelRatio);
}

QPixmap iconPixmap(char32_t codepoint, const QColor& colour, int size, qreal devicePixelRatio) {
    // A temporary QIcon is built so the pixmap is drawn by the same engine path as any other use
    // of the icon.
    return icon(codepoint, colour, size).pixmap(QSize(size, size), devicePixelRatio);
}

void paintIcon(QPainter& painter, const QRectF& box, Icon which, const QColor& colour) {
    paintIcon(painter, box, char32_t(which), colour);
}

void paintIcon(QPainter& painter, const QRectF& box, char32_t codepoint, const QColor& colour) {
    // A codepoint of 0 or an empty box draws nothing.
    if (codepoint == 0 || box.isEmpty()) return;
    // The face size is the box's smaller side, so a 40×24 box draws a 24-pixel glyph.
    const QRawFont font = iconRawFont(std::min(box.width(), box.height()));
    if (!font.isValid()) return;
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&codepoint, 1));
    // Nothing is drawn when the font gives no glyph index for the codepoint.
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(font);
    // Only the first glyph is kept, placed at the run's origin; the point passed to drawGlyphRun
    // below moves it into the box.
    run.setGlyphIndexes(glyphs.first(1));
    run.setPositions({QPointF(0, 0)});
    // Centre the glyph's em box: the font's glyphs fill it.
    const qreal advance = font.advancesForGlyphIndexes(run.glyphIndexes()).value(0).x();
    // Horizontal centring: the glyph starts half its advance to the left of the box's centre.
    const qreal x = box.center().x() - advance / 2;
    // The baseline is placed so the band from ascent to descent is centred: for a 24×24 box at the
    // origin, an ascent of 20 and a descent of 4 give 12 − 12 + 20 = 20.
    const qreal y = box.center().y() - (font.ascent() + font.descent()) / 2 + font.ascent();
    // Save and restore leave the caller's pen and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour);
    painter.drawGlyphRun(QPointF(x, y), run);
    painter.restore();
}

}  // namespace kit::ui
