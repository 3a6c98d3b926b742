// A small block layout for the receipt PDFs: texts, gaps, rules, images, boxes, columns and rows,
// measured first and then painted, on pages of a given width and either a fixed or an unbounded
// height (the one page is as tall as its content). Lengths are PDF points; the PDF is drawn at
// 1200 dpi with QPdfWriter.
//
// Building and writing run in a worker: nothing here touches the UI thread's state, except
// registerFont, which must run on the UI thread before any layout uses the face.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace receipt_layout {

// Device dots per point of the PDF.
inline constexpr double kDpi = 1200;
inline constexpr double kDots = kDpi / 72.0;

struct Face {
    QString family{};
    int weight = QFont::Normal;
};

struct TextStyle {
    Face face{};
    double size = 9;           // points
    double letterSpacing = 0;  // points added after every character
    QColor color = Qt::black;
};

enum class Align { Left, Center, Right };
enum class Wrap {
    Lines,       // wraps at word boundaries (anywhere inside a word that is too long)
    OneLine,     // one line at its natural width
    ShrinkToFit  // one line, made smaller (never larger) to fit the width
};

// What measuring needs: the device whose resolution the text is shaped for.
struct Context {
    QPaintDevice* device = nullptr;
    double spacingUnit = 1;  // device dots that one unit of QFont's absolute letter spacing adds
};

class Block {
public:
    virtual ~Block() = default;
    // The width the block takes when nothing wraps.
    virtual double naturalWidth(const Context& context) = 0;
    // Lays the block out at this width and answers its height; keeps what paint needs.
    virtual double layout(const Context& context, double width) = 0;
    // Paints what the last layout measured, its top-left corner at `at` (points).
    virtual void paint(QPainter& painter, QPointF at) const = 0;
    // The width of the last layout.
    double width() const { return width_; }

protected:
    double width_ = 0;
};
using BlockPtr = std::shared_ptr<Block>;

BlockPtr text(QString text, TextStyle style, Align align = Align::Left, Wrap wrap = Wrap::Lines);
BlockPtr gap(double height);

struct RuleStyle {
    double thickness = 1;
    QColor color = Qt::black;
    double dash = 0;       // 0: solid; else dashes (or dots) of this length
    double dashGap = 0;    // the gap between two dashes
    double lineBox = 0;    // the height the line sits in the middle of (at least its thickness)
    double above = 0;
    double below = 0;
};
BlockPtr rule(RuleStyle style);

// A picture scaled to fit (never distorted) into the width and this height, centred; the block is
// that high. A null image gives an empty block of that height.
BlockPtr image(QImage picture, double height);

struct BoxStyle {
    QMarginsF padding{};  // inside the border
    QMarginsF margin{};   // outside the box
    QColor fill{};        // invalid: none
    double border = 0;   // thickness; 0: none
    QColor borderColor = Qt::black;
    double radius = 0;
    // The box as wide as its content (a centred badge) instead of the width given.
    bool hug = false;
    Align align = Align::Left;  // where a hugging box sits in the width
};
BlockPtr box(BlockPtr child, BoxStyle style);

BlockPtr column(std::vector<BlockPtr> children);

struct RowItem {
    BlockPtr block{};
    double flex = 0;    // a share of the width left over; 0: the block's natural width
    double fixed = -1;  // a width of its own (points); wins over flex
};
enum class CrossAlign { Top, Center };
BlockPtr row(std::vector<RowItem> items, double spacing = 0, CrossAlign cross = CrossAlign::Center);

struct Page {
    double width = 0;                    // whole points (QPdfWriter writes whole points)
    std::optional<double> height;        // none: as tall as the content
    QMarginsF margins{};
};

struct DocumentInfo {
    QString title;
    QString author;
};

// Lays the blocks out one under the other in the page's width and writes the PDF. A fixed page
// height starts a new page before a block that does not fit.
QByteArray writePdf(const std::vector<BlockPtr>& blocks, const Page& page, const DocumentInfo& info);

// The page width in whole points of a width in millimetres.
int pointsOfMm(double mm);

// Registers a TrueType or OpenType face from its bytes for this run and answers its family name.
// UI thread only. Throws std::runtime_error for data that is no font.
QString registerFont(const QByteArray& data);

// The PDF with an appended update whose Info dictionary carries this title and author (and the
// producer and creation date of the original). QPdfWriter has no author field of its own.
QByteArray withDocumentInfo(const QByteArray& pdf, const QString& title, const QString& author);

}  // namespace receipt_layout
