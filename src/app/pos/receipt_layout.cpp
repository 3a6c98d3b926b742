/*
 * Lays out receipt content in two passes and writes it as a PDF. First each block reports a
 * natural width. Then layout at a given width stores what paint needs (line positions, child
 * offsets, widths) and returns a height in points. Paint then draws at a top-left point, scaling
 * points to device dots with kDots, so it must follow a layout. Composite blocks (box, column,
 * row) lay out and paint their children in turn. writePdf lays out every top-level block against
 * one QPdfWriter, then sizes the page or breaks pages, paints, and appends an update carrying
 * title and author.
 */
#include "app/pos/receipt_layout.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace receipt_layout {

namespace {

// Converts a rectangle from points to device dots. At 1200 dpi, kDots is 1200/72 ≈ 16.67, so a
// rectangle 3 points wide becomes 50 dots.
QRectF dots(const QRectF& points) {
    return {points.x() * kDots, points.y() * kDots, points.width() * kDots, points.height() * kDots};
}

// Scale is 1 for natural measuring and below 1 when a ShrinkToFit text is reduced. Size and letter
// spacing both use it, so a shrunk line keeps its proportions.
QFont fontOf(const Context& context, const TextStyle& style, double scale) {
    QFont font(style.face.family);
    font.setWeight(QFont::Weight(style.face.weight));
    font.setPointSizeF(style.size * scale);
    // The faces we ship and nothing else: a missing glyph is not borrowed from a system font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    font.setHintingPreference(QFont::PreferNoHinting);
    // Letter spacing in points becomes dots (×kDots × scale) and is divided by
    // context.spacingUnit, the dots one QFont unit adds on this device. Qt's device-scaled unit
    // then yields exactly the wanted dots: 0.5 pt is 8.33 dots, and if the unit measures 16.67
    // dots, QFont is given 0.5.
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * scale * kDots / context.spacingUnit);
    return font;
}

// ---------------------------------------------------------------------------------------------

class TextBlock final : public Block {
public:
    // CRLF pairs are replaced before lone LFs, so a Windows break becomes one separator rather
    // than two.
    TextBlock(QString text, TextStyle style, Align align, Wrap wrap)
        : text_(std::move(text)), style_(std::move(style)), align_(align), wrap_(wrap) {
        // A line break in the data (an address over two lines) stays one; QTextLayout breaks only here.
        text_.replace(u"\r\n"_qs, QString(QChar::LineSeparator)).replace(u'\n', QChar::LineSeparator);
    }

    // Measured once at scale 1 and cached. Later calls return the first answer whatever context
    // they pass.
    double naturalWidth(const Context& context) override {
        if (!natural_) natural_ = measureOneLine(context, 1);
        return *natural_;
    }

    // For ShrinkToFit the scale is width/natural, used only when the natural width exceeds the
    // width. A 120 pt line in 100 pt gets scale 0.833, so a 9 pt font becomes 7.5 pt; the scale is
    // never above 1. Lines are stacked by their own heights, and the total comes back in points.
    double layout(const Context& context, double width) override {
        width_ = width;
        double scale = 1;
        if (wrap_ == Wrap::ShrinkToFit) {
            const double natural = naturalWidth(context);
            if (natural > width && natural > 0) scale = std::max(0.0, width) / natural;
        }
        font_ = fontOf(context, style_, scale);
        // The trailing spacing is left out of each line's used width, so centred and right-aligned
        // lines sit by their visible glyphs.
        const double trailing = trailingSpacing(scale);
        layout_ = std::make_shared<QTextLayout>(text_, font_, context.device);
        QTextOption option;
        option.setWrapMode(wrap_ == Wrap::Lines ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout_->setTextOption(option);
        // Caching keeps the shaped glyphs for the later draw in paint.
        layout_->setCacheEnabled(true);
        const double widthDots = std::max(0.0, width) * kDots;
        double y = 0;
        layout_->beginLayout();
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            // A 1e9-dot width gives OneLine and ShrinkToFit lines practically unlimited room, so
            // they never wrap, even past the block width.
            line.setLineWidth(wrap_ == Wrap::Lines ? widthDots : 1e9);
            const double used = std::max(0.0, line.naturalTextWidth() - trailing);
            double x = 0;
            // Example: a width of 100 pt is 1666.7 dots; a used width of 1000 dots centres at x =
            // 333.3 dots. A line wider than the block gets a negative x and starts left of it.
            if (align_ == Align::Center) x = (widthDots - used) / 2;
            if (align_ == Align::Right) x = widthDots - used;
            line.setPosition(QPointF(x, y));
            y += line.height();
        }
        layout_->endLayout();
        // An empty text still takes one line's height of its font, so an empty field keeps its
        // vertical space.
        if (text_.isEmpty()) y = QFontMetricsF(font_, context.device).height();
        return y / kDots;
    }

    // Draws the QTextLayout kept by the last layout. The point position is scaled by kDots because
    // the painter works in device dots. Nothing is drawn before a layout or for empty text.
    void paint(QPainter& painter, QPointF at) const override {
        if (!layout_ || text_.isEmpty()) return;
        painter.setPen(style_.color);
        layout_->draw(&painter, at * kDots);
    }

private:
    // Qt adds the spacing after the last character too; it is not part of the visible text.
    double trailingSpacing(double scale) const {
        return text_.isEmpty() ? 0 : style_.letterSpacing * scale * kDots;
    }

    // Shapes the text as one unwrapped line and returns its width in points, minus the trailing
    // spacing. It returns 0 when no line is created.
    double measureOneLine(const Context& context, double scale) const {
        const QFont font = fontOf(context, style_, scale);
        QTextLayout measure(text_, font, context.device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        measure.setTextOption(option);
        measure.beginLayout();
        QTextLine line = measure.createLine();
        double width = 0;
        if (line.isValid()) {
            line.setLineWidth(1e9);
            width = line.naturalTextWidth();
        }
        measure.endLayout();
        return std::max(0.0, width - trailingSpacing(scale)) / kDots;
    }

    QString text_;
    TextStyle style_;
    Align align_;
    Wrap wrap_;
    // Cached natural width in points; unset until naturalWidth is first called.
    std::optional<double> natural_;
    QFont font_;
    // The layout of the last layout call, with its font in font_. paint relies on both.
    std::shared_ptr<QTextLayout> layout_;
};

// Fixed vertical space. Its natural width of 0 means it takes no room in a row or a hugging box.
class GapBlock final : public Block {
public:
    explicit GapBlock(double height) : height_(height) {}
    double naturalWidth(const Context&) override { return 0; }
    double layout(const Context&, double width) override {
        width_ = width;
        return height_;
    }
    void paint(QPainter&, QPointF) const override {}

private:
    double height_;
};

class RuleBlock final : public Block {
public:
    explicit RuleBlock(RuleStyle style) : style_(std::move(style)) {}
    double naturalWidth(const Context&) override { return 0; }
    // Height is above + max(lineBox, thickness) + below. Example: thickness 1, lineBox 6, above 2,
    // below 2 gives 10 points, with the line drawn 2 + (6−1)/2 = 4.5 points below the top.
    double layout(const Context&, double width) override {
        width_ = width;
        return style_.above + box() + style_.below;
    }
    void paint(QPainter& painter, QPointF at) const override {
        const double y = at.y() + style_.above + (box() - style_.thickness) / 2;
        if (style_.dash <= 0) {
            painter.fillRect(dots(QRectF(at.x(), y, width_, style_.thickness)), style_.color);
            return;
        }
        // Each step is a dash plus a non-negative gap, and the last dash is clipped at the right
        // edge. Width 11, dash 3, gap 2 gives dashes at 0, 5 and 10, the last 1 point long.
        const double step = style_.dash + std::max(0.0, style_.dashGap);
        for (double x = 0; x < width_; x += step)
            painter.fillRect(dots(QRectF(at.x() + x, y, std::min(style_.dash, width_ - x), style_.thickness)), style_.color);
    }

private:
    double box() const { return std::max(style_.lineBox, style_.thickness); }
    RuleStyle style_;
};

class ImageBlock final : public Block {
public:
    ImageBlock(QImage picture, double height) : picture_(std::move(picture)), height_(height) {}
    // Natural width keeps the aspect at the block height: a 400×200 picture at 30 pt high is 60 pt
    // wide. A null or zero-height picture gives 0.
    double naturalWidth(const Context&) override {
        if (picture_.isNull() || picture_.height() == 0) return 0;
        return height_ * picture_.width() / picture_.height();
    }
    // A picture wider than the width is shrunk to it with the aspect kept, then centred in width ×
    // height_. The block is always height_ tall. Example: natural 60 pt in 40 pt gives w 40, h 20
    // and target (0, 5, 40, 20).
    double layout(const Context& context, double width) override {
        width_ = width;
        target_ = {};
        if (picture_.isNull()) return height_;
        double w = naturalWidth(context), h = height_;
        if (w > width && w > 0) {
            h = h * width / w;
            w = width;
        }
        target_ = QRectF((width - w) / 2, (height_ - h) / 2, w, h);
        // Enough pixels for print (600 dpi) and no more: a large upload would swell the PDF.
        const QSize enough(std::max(1, int(std::ceil(w * 600 / 72))), std::max(1, int(std::ceil(h * 600 / 72))));
        // Only a picture more than 1.5× the needed pixel width is scaled; 40 pt needs
        // ceil(40×600/72) = 334 px. The scaled picture replaces the stored one, so later layouts
        // start from those pixels.
        if (picture_.width() > enough.width() * 1.5)
            picture_ = picture_.scaled(enough, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return height_;
    }
    void paint(QPainter& painter, QPointF at) const override {
        // target_ stays empty for a null picture and for zero width.
        if (picture_.isNull() || target_.isEmpty()) return;
        painter.drawImage(dots(target_.translated(at)), picture_);
    }

private:
    QImage picture_;
    double height_;
    QRectF target_;
};

class BoxBlock final : public Block {
public:
    BoxBlock(BlockPtr child, BoxStyle style) : child_(std::move(child)), style_(std::move(style)) {}

    // Natural width is the child's plus padding, twice the border and both margins.
    double naturalWidth(const Context& context) override { return child_->naturalWidth(context) + chrome(); }

    // Example: width 200, margins 10/10, child natural 50, padding 4/4, border 1. The outer width
    // would be 180; hug makes it min(180, 50+10) = 60, and the child is laid out at 50. A hugging
    // box never grows past the room left by the margins.
    double layout(const Context& context, double width) override {
        width_ = width;
        outerWidth_ = width - style_.margin.left() - style_.margin.right();
        if (style_.hug) outerWidth_ = std::min(outerWidth_, child_->naturalWidth(context) + inner());
        const double childWidth = std::max(0.0, outerWidth_ - inner());
        outerHeight_ = child_->layout(context, childWidth) + style_.padding.top() + style_.padding.bottom() + 2 * style_.border;
        return style_.margin.top() + outerHeight_ + style_.margin.bottom();
    }

    // Alignment moves the box only when it is narrower than the room between the margins, which
    // happens when it hugs.
    void paint(QPainter& painter, QPointF at) const override {
        const double room = width_ - style_.margin.left() - style_.margin.right();
        double left = style_.margin.left();
        if (style_.align == Align::Center) left += (room - outerWidth_) / 2;
        if (style_.align == Align::Right) left += room - outerWidth_;
        const QRectF outer(at.x() + left, at.y() + style_.margin.top(), outerWidth_, outerHeight_);
        // save/restore keeps the antialiasing hint, pen and brush from reaching later blocks on
        // the same painter.
        if (style_.fill.isValid() || style_.border > 0) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            if (style_.fill.isValid()) {
                QPainterPath path;
                path.addRoundedRect(dots(outer), style_.radius * kDots, style_.radius * kDots);
                painter.fillPath(path, style_.fill);
            }
            if (style_.border > 0) {
                const double half = style_.border / 2;
                QPen pen(style_.borderColor, style_.border * kDots);
                pen.setJoinStyle(Qt::MiterJoin);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                // The stroke is centred on a rectangle inset by half its thickness, so it stays
                // inside the outer box. Its radius shrinks by the same half so the curve follows
                // the fill's corner.
                const double r = std::max(0.0, style_.radius - half) * kDots;
                painter.drawRoundedRect(dots(outer.adjusted(half, half, -half, -half)), r, r);
            }
            painter.restore();
        }
        const double edge = style_.border;
        // The child starts inside the border and padding, matching the width that layout
        // subtracted.
        child_->paint(painter, QPointF(outer.x() + edge + style_.padding.left(), outer.y() + edge + style_.padding.top()));
    }

private:
    double inner() const { return style_.padding.left() + style_.padding.right() + 2 * style_.border; }
    double chrome() const { return inner() + style_.margin.left() + style_.margin.right(); }

    BlockPtr child_;
    BoxStyle style_;
    double outerWidth_ = 0;
    double outerHeight_ = 0;
};

class ColumnBlock final : public Block {
public:
    // Stacks children top to bottom at the full width. Its natural width is the widest child's.
    explicit ColumnBlock(std::vector<BlockPtr> children) : children_(std::move(children)) {}

    double naturalWidth(const Context& context) override {
        double widest = 0;
        for (const auto& child : children_) widest = std::max(widest, child->naturalWidth(context));
        return widest;
    }

    // Each child's top is recorded before adding its height, so paint needs no second measuring.
    double layout(const Context& context, double width) override {
        width_ = width;
        tops_.clear();
        double y = 0;
        for (const auto& child : children_) {
            tops_.push_back(y);
            y += child->layout(context, width);
        }
        return y;
    }

    void paint(QPainter& painter, QPointF at) const override {
        // The tops_ bound means paint before any layout draws nothing.
        for (size_t i = 0; i < children_.size() && i < tops_.size(); ++i)
            children_[i]->paint(painter, at + QPointF(0, tops_[i]));
    }

private:
    std::vector<BlockPtr> children_;
    std::vector<double> tops_;
};

class RowBlock final : public Block {
public:
    RowBlock(std::vector<RowItem> items, double spacing, CrossAlign cross)
        : items_(std::move(items)), spacing_(spacing), cross_(cross) {}

    double naturalWidth(const Context& context) override {
        // Fixed items count at their fixed width and the rest, flex ones included, at their
        // natural width, plus the spacing between neighbours.
        double sum = items_.empty() ? 0 : spacing_ * double(items_.size() - 1);
        for (auto& item : items_) sum += item.fixed >= 0 ? item.fixed : item.block->naturalWidth(context);
        return sum;
    }

    // Fixed and natural items are sized in order first; flex items then share what is left.
    // Example: width 100, spacing 4, items fixed 20, natural 30, flex 1. That leaves 100−8−20−30 =
    // 42 for the flex item. An earlier natural item takes room before a later one, which gets at
    // most what remains.
    double layout(const Context& context, double width) override {
        width_ = width;
        const size_t n = items_.size();
        widths_.assign(n, 0);
        double left = width - (n ? spacing_ * double(n - 1) : 0);
        double flexTotal = 0;
        for (size_t i = 0; i < n; ++i) {
            const RowItem& item = items_[i];
            if (item.fixed >= 0) {
                widths_[i] = item.fixed;
            } else if (item.flex > 0) {
                flexTotal += item.flex;
                continue;
            } else {
                widths_[i] = std::min(item.block->naturalWidth(context), std::max(0.0, left));
            }
            left -= widths_[i];
        }
        for (size_t i = 0; i < n; ++i)
            if (items_[i].fixed < 0 && items_[i].flex > 0) widths_[i] = std::max(0.0, left) * items_[i].flex / flexTotal;

        heights_.assign(n, 0);
        height_ = 0;
        // Each child is laid out at its own width; the row is as tall as its tallest child.
        for (size_t i = 0; i < n; ++i) {
            heights_[i] = items_[i].block->layout(context, widths_[i]);
            height_ = std::max(height_, heights_[i]);
        }
        return height_;
    }

    // Children go left to right, each advanced by its width plus spacing. With CrossAlign::Center,
    // each is offset by half its difference from the row height.
    void paint(QPainter& painter, QPointF at) const override {
        double x = at.x();
        for (size_t i = 0; i < items_.size() && i < widths_.size(); ++i) {
            const double y = cross_ == CrossAlign::Center ? (height_ - heights_[i]) / 2 : 0;
            items_[i].block->paint(painter, QPointF(x, at.y() + y));
            x += widths_[i] + spacing_;
        }
    }

private:
    std::vector<RowItem> items_;
    double spacing_;
    CrossAlign cross_;
    std::vector<double> widths_, heights_;
    double height_ = 0;
};

// Device dots that one unit of QFont's absolute letter spacing adds on this device (Qt scales the
// unit by the device's resolution).
double spacingUnitOf(QPaintDevice* device) {
    // Spacing 100 is added after each of the two characters, so the width difference over 200 is
    // the dots per unit. With no measurable difference it falls back to 1.
    QFont plain;
    plain.setPointSizeF(10);
    QFont spaced = plain;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 100);
    const double extra = QFontMetricsF(spaced, device).horizontalAdvance(u"ii"_qs) -
                         QFontMetricsF(plain, device).horizontalAdvance(u"ii"_qs);
    return extra > 0 ? extra / 200 : 1;
}

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal.
QByteArray pdfText(const QString& text) {
    // Each UTF-16 code unit is written high byte first after the byte-order mark, then
    // hex-encoded: "A" becomes <FEFF0041>.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return '<' + utf16.toHex().toUpper() + '>';
}

}  // namespace

// Factories keep the block classes private; each returns a new block through a shared pointer.
BlockPtr text(QString text, TextStyle style, Align align, Wrap wrap) {
    return std::make_shared<TextBlock>(std::move(text), std::move(style), align, wrap);
}
BlockPtr gap(double height) { return std::make_shared<GapBlock>(height); }
BlockPtr rule(RuleStyle style) { return std::make_shared<RuleBlock>(std::move(style)); }
BlockPtr image(QImage picture, double height) { return std::make_shared<ImageBlock>(std::move(picture), height); }
BlockPtr box(BlockPtr child, BoxStyle style) { return std::make_shared<BoxBlock>(std::move(child), std::move(style)); }
BlockPtr column(std::vector<BlockPtr> children) { return std::make_shared<ColumnBlock>(std::move(children)); }
BlockPtr row(std::vector<RowItem> items, double spacing, CrossAlign cross) {
    return std::make_shared<RowBlock>(std::move(items), spacing, cross);
}

// 80 mm is 80×72/25.4 = 226.77, rounded to 227 points.
int pointsOfMm(double mm) { return int(std::lround(mm * 72 / 25.4)); }

// The writer's own margins are zero; page margins are applied by offsetting each block, so content
// is laid out at the page width minus the left and right margins.
QByteArray writePdf(const std::vector<BlockPtr>& blocks, const Page& page, const DocumentInfo& info) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(int(kDpi));
    writer.setTitle(info.title);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

    // The context is made after setResolution, so all measuring happens at 1200 dpi on this
    // writer.
    const Context context{&writer, spacingUnitOf(&writer)};
    const double width = std::max(0.0, page.width - page.margins.left() - page.margins.right());
    std::vector<double> heights;
    heights.reserve(blocks.size());
    double content = 0;
    for (const auto& block : blocks) {
        heights.push_back(block->layout(context, width));
        content += heights.back();
    }
    const double pageHeight =
        page.height ? *page.height : std::ceil(content + page.margins.top() + page.margins.bottom() - 1e-6);
    const QSize size(std::max(1, int(std::lround(page.width))), std::max(1, int(std::ceil(pageHeight - 1e-6))));
    // QPageSize takes the size in whole points; ExactMatch keeps it from being snapped to a
    // standard size.
    if (!writer.setPageSize(QPageSize(size, QString(), QPageSize::ExactMatch)))
        throw std::runtime_error("The receipt page size was refused.");

    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("The receipt PDF could not be started.");
    const double bottom = size.height() - page.margins.bottom();
    double y = page.margins.top();
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A new page starts only for a fixed height, when the block would pass the bottom and the
        // page already holds something. A block taller than the page is still painted, alone, on
        // its page.
        if (page.height && y + heights[i] > bottom + 1e-6 && y > page.margins.top()) {
            writer.newPage();
            y = page.margins.top();
        }
        blocks[i]->paint(painter, QPointF(page.margins.left(), y));
        y += heights[i];
    }
    if (!painter.end()) throw std::runtime_error("The receipt PDF could not be written.");
    // The writer's bytes pass through withDocumentInfo so the title and author end up in the Info
    // dictionary.
    return withDocumentInfo(buffer.data(), info.title, info.author);
}

QString registerFont(const QByteArray& data) {
    // A negative id means the data was not accepted; the first family of the added face is
    // returned.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) throw std::runtime_error("The font data could not be read.");
    return families.first();
}

// Appends an incremental update and leaves the original bytes untouched. It adds one new object
// numbered the old /Size, a one-entry xref section, and a trailer whose /Prev points at the old
// cross-reference. Example: /Size 12 gives object 12 and a new /Size 13.
QByteArray withDocumentInfo(const QByteArray& pdf, const QString& title, const QString& author) {
    // The last trailer names the catalogue, the object count and where its cross-reference starts.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    // lastIndexOf picks the final trailer, so a file already updated is extended from its latest
    // state.
    const qsizetype startAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < trailerAt) throw std::runtime_error("The PDF has no trailer.");
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, startAt - trailerAt));
    const QString tail = QString::fromLatin1(pdf.mid(startAt));
    static const QRegularExpression sizeKey(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootKey(QStringLiteral("/Root\\s+(\\d+\\s+\\d+)\\s+R"));
    static const QRegularExpression infoKey(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    static const QRegularExpression startKey(QStringLiteral("startxref\\s+(\\d+)"));
    const auto size = sizeKey.match(trailer), root = rootKey.match(trailer), start = startKey.match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !start.hasMatch()) throw std::runtime_error("The PDF trailer cannot be read.");

    // Keep what the writer said of itself and when; only these two plain entries are copied.
    QByteArray kept;
    if (const auto info = infoKey.match(trailer); info.hasMatch()) {
        // The leading newline keeps "2 0 obj" from matching inside "12 0 obj".
        const QByteArray head = '\n' + info.captured(1).toLatin1() + " 0 obj";
        const qsizetype objectAt = pdf.indexOf(head);
        const qsizetype endAt = objectAt < 0 ? -1 : pdf.indexOf("endobj", objectAt);
        if (endAt > 0) {
            const QString object = QString::fromLatin1(pdf.mid(objectAt, endAt - objectAt));
            static const QRegularExpression date(QStringLiteral("/CreationDate\\s*\\((D:[0-9A-Za-z+'\\-]*)\\)"));
            if (const auto m = date.match(object); m.hasMatch()) kept += "/CreationDate (" + m.captured(1).toLatin1() + ")\n";
        }
    }

    const int number = size.captured(1).toInt();
    QByteArray update = pdf;
    // The object must start on a line of its own; its offset is taken after the newline so the
    // xref points at "N 0 obj".
    if (!update.endsWith('\n')) update += '\n';
    const qsizetype objectOffset = update.size();
    update += QByteArray::number(number) + " 0 obj\n<<\n/Title " + pdfText(title) + "\n/Author " + pdfText(author) +
              "\n/Producer " + pdfText(u"Qt "_qs + QString::fromLatin1(qVersion())) + '\n' + kept + ">>\nendobj\n";
    const qsizetype xrefOffset = update.size();
    // The entry is a 10-digit zero-padded offset, generation 00000 and the in-use flag, ending in
    // space and newline as PDF cross-reference entries require.
    update += "xref\n" + QByteArray::number(number) + " 1\n" +
              QByteArray::number(objectOffset).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<\n/Size " + QByteArray::number(number + 1) + "\n/Root " + root.captured(1).toLatin1() +
              " R\n/Info " + QByteArray::number(number) + " 0 R\n/Prev " + start.captured(1).toLatin1() + "\n>>\n";
    update += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return update;
}

}  // namespace receipt_layout
