// A one-line label that takes the width its layout gives it and shortens its text in the
// middle ("6620_2026…143005.csv") where the text is wider; it never widens the layout.
#pragma once

#include <QLabel>

class elidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit elidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString full;
};
