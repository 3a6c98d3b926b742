// Icons drawn from the Material Icons font (copied into data/assets/fonts at build time). The
// glyphs come from that file itself, never from a system font of the same family.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRawFont>
#include <QString>

class QPainter;
class QRectF;

namespace kit::ui {

// The codepoints of the icons the screens use.
enum class Icon : char32_t {
    AccountBalance = 0xe84f,
    AccountBalanceWallet = 0xe850,
    Add = 0xe145,
    AddBox = 0xe146,
    ArrowBack = 0xe5c4,
    AssignmentReturn = 0xe860,
    Backspace = 0xe14a,
    Block = 0xe14b,
    BrokenImage = 0xe3ad,
    CalendarToday = 0xe935,
    Cancel = 0xe5c9,
    Category = 0xe574,
    Chat = 0xe0b7,
    Check = 0xe5ca,
    CheckCircle = 0xe86c,
    ChevronRight = 0xe5cc,
    Close = 0xe5cd,
    CloudDone = 0xe2bf,
    CloudUpload = 0xe2c3,
    Dashboard = 0xe871,
    Delete = 0xe872,
    Edit = 0xe3c9,
    EditCalendar = 0xe742,
    Error = 0xe000,
    ErrorOutline = 0xe001,
    ExpandLess = 0xe5ce,
    ExpandMore = 0xe5cf,
    FactCheck = 0xf0c5,
    Fingerprint = 0xe90d,
    History = 0xe889,
    Home = 0xe88a,
    Image = 0xe3f4,
    Inbox = 0xe156,
    Info = 0xe88e,
    Inventory2 = 0xe1a1,
    KeyboardArrowUp = 0xe316,
    LocalShipping = 0xe558,
    Lock = 0xe897,
    LockClock = 0xef57,
    LockOpen = 0xe898,
    Logout = 0xe9ba,
    Menu = 0xe5d2,
    MoreHoriz = 0xe5d3,
    MoreVert = 0xe5d4,
    NorthEast = 0xf1e1,
    Notifications = 0xe7f4,
    OpenInNew = 0xe89e,
    Payments = 0xef63,
    PendingActions = 0xf1bb,
    People = 0xe7fb,
    Person = 0xe7fd,
    PersonAdd = 0xe7fe,
    Phone = 0xe0cd,
    Pin = 0xf045,
    Place = 0xe55f,
    PointOfSale = 0xf17e,
    Print = 0xe8ad,
    QrCode = 0xef6b,
    QrCodeScanner = 0xf206,
    Receipt = 0xe8b0,
    ReceiptLong = 0xef6e,
    Refresh = 0xe5d5,
    Remove = 0xe15b,
    RemoveShoppingCart = 0xe928,
    ReportProblem = 0xe8b2,
    Savings = 0xe2eb,
    Schedule = 0xe8b5,
    Search = 0xe8b6,
    Settings = 0xe8b8,
    Share = 0xe80d,
    ShoppingCart = 0xe8cc,
    SouthWest = 0xf1e5,
    Store = 0xe8d1,
    Storefront = 0xea12,
    Straighten = 0xe41c,
    SupportAgent = 0xf0e2,
    SwapHoriz = 0xe8d4,
    SystemUpdate = 0xe62a,
    Tune = 0xe429,
    Visibility = 0xe8f4,
    VisibilityOff = 0xe8f5,
    Warning = 0xe002,
    WifiOff = 0xe648,
};

// The font's file name inside the bundle's assets/fonts folder.
inline constexpr const char* iconFontFileName = "MaterialIcons-Regular.ttf";

// Loads the icon font from a file; true when it is usable afterwards (also when it was loaded before).
bool loadIconFont(const QString& path);
// Loads the font from <program folder>/data/assets/fonts unless it is loaded; the icon helpers call it.
bool ensureIconFont();
// The font's family, empty while it is not loaded.
QString iconFontFamily();
// The loaded file at a pixel size (rounded to whole pixels), the face every icon is drawn with;
// invalid while no font is loaded.
QRawFont iconRawFont(qreal pixelSize);

// The codepoint of a Material icon name ("search", "arrow_back"), 0 when the table lacks it.
char32_t iconCodepoint(QStringView name);
// The names the table knows.
QStringList iconNames();

// An icon in one colour, sharp at any size and device pixel ratio; disabled icons are faded.
// `size` is the icon's natural size. An unknown name gives a null icon.
QIcon icon(Icon which, const QColor& colour, int size = 24);
QIcon icon(char32_t codepoint, const QColor& colour, int size = 24);
QIcon icon(const QString& name, const QColor& colour, int size = 24);

QPixmap iconPixmap(Icon which, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
QPixmap iconPixmap(char32_t codepoint, const QColor& colour, int size, qreal devicePixelRatio = 1.0);

// Paints the glyph centred in box, as large as the box's smaller side.
void paintIcon(QPainter& painter, const QRectF& box, Icon which, const QColor& colour);
void paintIcon(QPainter& painter, const QRectF& box, char32_t codepoint, const QColor& colour);

}  // namespace kit::ui
