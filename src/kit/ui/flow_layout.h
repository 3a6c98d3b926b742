// A layout that places its widgets in rows, left to right, starting a new row when one is full.
// Its height depends on its width (heightForWidth), so it sits well in a vertical box or scroll area.
#pragma once

#include <QLayout>
#include <vector>

namespace kit::ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing);
    int horizontalSpacing() const { return hSpacing_; }
    void setVerticalSpacing(int spacing);
    int verticalSpacing() const { return vSpacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect (or only measures, when apply is false); answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};

}  // namespace kit::ui
