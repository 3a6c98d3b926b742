/*
 * Provides three input helpers. AffixField is a QLineEdit with prefix and suffix labels inside its
 * text area, whose text margins make room for them. NumberFilter is a validator that strips
 * everything but digits (and dots when decimals are allowed) and always accepts what remains. The
 * pos_fields functions set a numeric keyboard hint, parse a non-negative number and wrap a field
 * under a caption. The affixes are placed again on each resize, show and style, font or palette
 * change.
 */
#include "app/widgets/pos_fields.h"

#include "app/widgets/ui.h"
#include "kit/ui/labels.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kAffixGap = 6;

QLabel* affixLabel(QWidget* parent) {
    auto* label = kit::ui::plainLabel(QString(), parent);
    // Clicks pass through the affix to the field; the label stays hidden until a non-empty text is
    // set.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

}  // namespace

AffixField::AffixField(QWidget* parent) : QLineEdit(parent), prefix_(affixLabel(this)), suffix_(affixLabel(this)) {}

void AffixField::setPrefix(const QString& prefix) {
    prefix_->setText(prefix);
    prefix_->setVisible(!prefix.isEmpty());
    placeAffixes();
}

void AffixField::setSuffix(const QString& suffix) {
    suffix_->setText(suffix);
    suffix_->setVisible(!suffix.isEmpty());
    placeAffixes();
}

QString AffixField::prefix() const { return prefix_->text(); }
QString AffixField::suffix() const { return suffix_->text(); }

void AffixField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeAffixes();
}

void AffixField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        placeAffixes();
}

void AffixField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    placeAffixes();
}

void AffixField::placeAffixes() {
    // The area the text is drawn in, inside the frame and the padding of the theme's fields.
    setTextMargins(0, 0, 0, 0);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QColor ink = ui::secondaryTextColor();
    int left = 0;
    int right = 0;
    for (QLabel* label : {prefix_, suffix_}) {
        if (label->text().isEmpty()) continue;
        label->setFont(font());
        // The affix uses the field's own pixel size, at least 1, in the secondary colour.
        ui::setTextStyle(label, std::max(1, fontInfo().pixelSize()), QFont::Normal, ink);
        const QSize size = label->sizeHint();
        const int y = area.top() + (area.height() - size.height()) / 2;
        if (label == prefix_) {
            label->setGeometry(area.left(), y, size.width(), size.height());
            // Example: a 20 px wide prefix gives a left text margin of 26.
            left = size.width() + kAffixGap;
        } else {
            // QRect::right is one pixel short of the edge, hence + 1 to put the suffix flush
            // right.
            label->setGeometry(area.right() + 1 - size.width(), y, size.width(), size.height());
            right = size.width() + kAffixGap;
        }
    }
    setTextMargins(left, 0, right, 0);
}

NumberFilter::NumberFilter(bool decimals, QObject* parent) : QValidator(parent), decimals_(decimals) {}

// Characters are removed, never rejected, and the result is always Acceptable; several dots can
// survive, which parseNumber later refuses.
QValidator::State NumberFilter::validate(QString& input, int& pos) const {
    QString kept;
    kept.reserve(input.size());
    int cursor = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        const bool keep = (c >= u'0' && c <= u'9') || (decimals_ && c == u'.');
        if (keep) kept += c;
        else if (i < pos) --cursor;
    }
    input = kept;
    pos = std::max(0, cursor);
    return Acceptable;
}

namespace pos_fields {

void setNumericKeyboard(QLineEdit* field, bool decimals) {
    field->setInputMethodHints(decimals ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
}

std::optional<double> parseNumber(const QString& text) {
    // More than one dot, or any character other than a digit or dot, gives none, as do "" and ".".
    if (text.count(u'.') > 1) return std::nullopt;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || c == u'.')) return std::nullopt;
    if (text.isEmpty() || text == u".") return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Values that fail conversion, are not finite or are negative also give none; "12.50" gives
    // 12.5.
    if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

// Returns a new unparented box holding the caption over the field; the caller takes ownership.
QWidget* labelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = kit::ui::plainLabel(label, box);
    ui::setTextStyle(caption, 13, QFont::Medium, ui::secondaryTextColor());
    // The buddy lets a mnemonic in the caption move focus to the field.
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    field->setAccessibleName(label);
    // Focus given to the box goes to the field.
    box->setFocusProxy(field);
    return box;
}

}  // namespace pos_fields
