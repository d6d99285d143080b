// Status lamp: a round lamp with a bevelled rim, drawn left of a one-line label.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

class hx6500fp_led : public QWidget
{
    Q_OBJECT
public:
    // An off colour of exactly Qt::magenta stands for the palette's Window colour.
    hx6500fp_led(const QString &text, const QColor &onColor, const QColor &offColor = QColor(Qt::magenta),
                 QWidget *parent = nullptr);
    // On colour by name ("#rrggbb" or an SVG name); null means "#FF0000". Off colour: palette Window.
    explicit hx6500fp_led(const QString &text, const char *onColorName = nullptr, QWidget *parent = nullptr);

    void setValue(int v);
    void setText(const QString &text);
    void setOnColor(const QColor &c);
    void setOffColor(const QColor &c);
    void setAltColor(const QColor &c);
    // Texts the lamp is to have room for whichever it shows, so that a change of text moves
    // neither the lamp nor the widget's width.
    void setReservedTexts(const QStringList &texts);

    int value() const { return val; }
    QString text() const { return label; }
    QColor onColor() const { return onCol; }
    QColor offColor() const { return offCol; }
    QColor altColor() const { return altCol; }
    bool altColorEnabled() const { return altEnabled; }
    // Colour the lamp face is painted in for the current value.
    QColor fillColor() const;

    QSize minimumSizeHint() const override;

public slots:
    void toggleValue();

signals:
    void valueToggled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void init();

    int val = 0;
    QColor onCol;
    QColor offCol;
    QColor altCol = QColor(Qt::black);
    QString label;
    QStringList reserved;
    bool altEnabled = false;
};
